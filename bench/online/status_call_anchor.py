"""The status call from Python's xmlrpc.client, for bench_online_calls.

Makes CALLS getUserDataStatus calls over one persistent HTTP/1.1 connection,
on a session the benchmark's client already logged in (its X-PS-App and
X-PS-Session headers are given), after a few warm-up calls, and prints the
wall time of each call in seconds, one a line. Exits non-zero on a fault or
an HTTP error.

  status_call_anchor.py URL APP_HEADER SESSION_TOKEN CALLS
"""

import sys
import time
import xmlrpc.client

WARM_UP = 20


class SessionTransport(xmlrpc.client.Transport):
    def __init__(self, app, token):
        super().__init__()
        self.app = app
        self.token = token

    def send_headers(self, connection, headers):
        super().send_headers(connection, headers)
        connection.putheader("X-PS-App", self.app)
        connection.putheader("X-PS-Session", self.token)


def main(argv):
    if len(argv) != 5:
        sys.stderr.write(__doc__)
        return 2
    url, app, token, calls = argv[1], argv[2], argv[3], int(argv[4])
    proxy = xmlrpc.client.ServerProxy(url, transport=SessionTransport(app, token), allow_none=True,
                                      use_builtin_types=True)
    call = proxy.orvex.getUserDataStatus
    for _ in range(WARM_UP):
        call(None)
    times = []
    for _ in range(calls):
        t0 = time.perf_counter()
        reply = call(None)
        times.append(time.perf_counter() - t0)
        if not isinstance(reply, dict):
            raise SystemExit("status_call_anchor: the reply is not a struct: %r" % (reply,))
    sys.stdout.write("".join("%.9f\n" % t for t in times))
    return 0


if __name__ == "__main__":
    sys.exit(main(sys.argv))
