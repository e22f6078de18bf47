#!/usr/bin/env python3
"""Benchmark of the local game service, printed in Google Benchmark's JSON
(what tools/bench/run-benchmarks.sh reads, pairing <Name>/ours with
<Name>/anchor:<lib>) or CSV form:

  ServiceRpc/t1, ServiceRpc/t4  orvex.getUserDataStatus over persistent
                                connections from 1 and 4 client threads
                                (us per call), against a bare http.server
                                handler that answers a fixed body of the
                                same size (anchor:http.server)
  ServiceWrites/s200            200 logged-in sessions at once, each on its
                                own connection and client address, making
                                10 calls (two thirds writes: customize and
                                the reward flag; one third getUserDataStatus);
                                us per call over the whole run's wall time,
                                against the same 2,000 calls to the bare
                                handler (anchor:http.server)
  RendezvousA0                  0xA0 round trips on the match server (us)

Both servers run as processes of their own; the time columns hold the wall
time per operation. Usage: bench_service.py --sample SAMPLE [--calls N]
[--benchmark_format=json|csv] [--benchmark_out=FILE
[--benchmark_out_format=json|csv]]; with --benchmark_out the rows are also
written to FILE (JSON unless told otherwise), as a Google Benchmark binary
writes them.
"""

import argparse
import http.client
import http.server
import json
import os
import shutil
import signal
import socket
import statistics
import struct
import subprocess
import sys
import tempfile
import threading
import time
import xmlrpc.client

HERE = os.path.dirname(os.path.abspath(__file__))
PD = [{"pc": 1028001, "sc": 0, "pl": 1}]
CALL = xmlrpc.client.dumps((None,), "orvex.getUserDataStatus", allow_none=True).encode()


def start(cmd):
    proc = subprocess.Popen(cmd, stdout=subprocess.PIPE, stderr=subprocess.DEVNULL, stdin=subprocess.DEVNULL)
    line = proc.stdout.readline()
    if not line:
        proc.kill()
        raise SystemExit("bench_service: the server did not start: %s" % " ".join(cmd))
    return proc, json.loads(line)


def stop(proc):
    os.kill(proc.pid, signal.SIGTERM)
    try:
        proc.wait(5)
    except subprocess.TimeoutExpired:
        proc.kill()
        proc.wait()


def anchor_server(body_size):
    """A bare http.server answering every POST with a fixed body."""
    body = b"x" * body_size

    class Handler(http.server.BaseHTTPRequestHandler):
        protocol_version = "HTTP/1.1"
        disable_nagle_algorithm = True  # as the service's handler

        def log_message(self, *a):
            pass

        def do_POST(self):
            self.rfile.read(int(self.headers.get("Content-Length", 0)))
            self.send_response(200)
            self.send_header("Content-Type", "text/xml; charset=utf-8")
            self.send_header("Content-Length", str(len(body)))
            self.end_headers()
            self.wfile.write(body)

    http.server.ThreadingHTTPServer.request_queue_size = 128  # as the service's
    server = http.server.ThreadingHTTPServer(("127.0.0.1", 0), Handler)
    server.daemon_threads = True
    signal.signal(signal.SIGTERM, lambda *a: os._exit(0))
    print(json.dumps({"http": server.server_address[1], "pid": os.getpid()}), flush=True)
    server.serve_forever()


class Session:
    def __init__(self, port, login, source=None):
        self.conn = http.client.HTTPConnection("127.0.0.1", port, timeout=60,
                                               source_address=(source, 0) if source else None)
        self.headers = {"X-PS-App": "orvex/1/1", "Content-Type": "text/xml; charset=utf-8"}
        if login:
            status, _, hdrs = self.post("/ps-register", b"")
            self.headers["X-PS-Session"] = hdrs["X-PS-Session"]
            self.rpc(".negotiation", {"pd": PD})
            auth = self.rpc(".authentication", {"id": login[0], "pw": login[1], "pd": PD})
            self.rpc(".login", {"ac": auth["ac"][0]["ac"], "wn": auth["wn"]})

    def post(self, path, body):
        self.conn.request("POST", path, body=body, headers=self.headers)
        r = self.conn.getresponse()
        data = r.read()
        return r.status, data, dict(r.getheaders())

    def rpc(self, method, param):
        _, data, _ = self.post("/ps-rpc", xmlrpc.client.dumps((param,), method, allow_none=True).encode())
        return xmlrpc.client.loads(data, use_builtin_types=True)[0][0]


def run_together(sessions, work):
    """Runs work(k, session) on a thread per session, all released at once;
    the wall time until the last ends. The sessions are closed after."""
    barrier = threading.Barrier(len(sessions) + 1)

    def run(k):
        barrier.wait()
        work(k, sessions[k])

    workers = [threading.Thread(target=run, args=(k,)) for k in range(len(sessions))]
    for w in workers:
        w.start()
    barrier.wait()
    t0 = time.perf_counter()
    for w in workers:
        w.join()
    wall = time.perf_counter() - t0
    for s in sessions:
        s.conn.close()
    return wall


def run_calls(port, threads, calls, logins):
    sessions = [Session(port, logins[k % len(logins)] if logins else None) for k in range(threads)]
    latencies = [[] for _ in range(threads)]

    def work(k, s):
        out = latencies[k]
        for _ in range(calls):
            t = time.perf_counter()
            status, _, _ = s.post("/ps-rpc", CALL)
            out.append(time.perf_counter() - t)
            if status != 200:
                raise SystemExit("bench_service: HTTP %d" % status)

    wall = run_together(sessions, work)
    all_lat = sorted(x for lat in latencies for x in lat)
    total = len(all_lat)
    p50 = all_lat[total // 2] * 1e6
    p99 = all_lat[min(total - 1, int(total * 0.99))] * 1e6
    per_call = wall / total * 1e6
    return per_call, total, "p50 %.0f us p99 %.0f us %.0f calls/s" % (p50, p99, total / wall)


WRITES = (xmlrpc.client.dumps(({"dt": bytes([3, 0, 0x46, 0, 0x0C, 0, 0, 0])},), "orvex.changeUserCustomize").encode(),
          xmlrpc.client.dumps((None,), "orvex.deleteActMatchFlag", allow_none=True).encode(),
          CALL)


def run_writes(port, sessions, calls, logins):
    """`sessions` sessions at once, each from a client address of its own,
    `calls` calls each (WRITES in turn); (us per call, calls, label)."""
    opened = [Session(port, logins[k % len(logins)] if logins else None, "127.0.%d.%d" % (1 + k // 250, 1 + k % 250))
              for k in range(sessions)]
    failures = []

    def work(_, s):
        for k in range(calls):
            status, _, _ = s.post("/ps-rpc", WRITES[k % len(WRITES)])
            if status != 200:
                failures.append(status)

    wall = run_together(opened, work)
    if failures:
        raise SystemExit("bench_service: HTTP %d" % failures[0])
    total = sessions * calls
    return wall / total * 1e6, total, "%d sessions x %d calls in %.2f s" % (sessions, calls, wall)


def run_a0(port, rounds):
    s = socket.socket(socket.AF_INET, socket.SOCK_DGRAM)
    s.settimeout(2)
    header = bytes.fromhex("020800000e0a0e0a") + struct.pack(">H", 16)
    lat = []
    for k in range(rounds):
        msg = bytes([0xA0]) + bytes(7) + struct.pack("<I", k) + bytes(4)
        t = time.perf_counter()
        s.sendto(header + msg, ("127.0.0.1", port))
        s.recvfrom(64)
        lat.append(time.perf_counter() - t)
    s.close()
    lat.sort()
    return statistics.mean(lat) * 1e6, rounds, "p50 %.0f us p99 %.0f us" % (lat[len(lat) // 2] * 1e6,
                                                                         lat[int(len(lat) * 0.99)] * 1e6)


def row(name, value, iterations, label):
    return {"name": name, "run_type": "iteration", "iterations": iterations, "real_time": value,
            "cpu_time": value, "time_unit": "us", "label": label}


def formatted(rows, form):
    """The rows as Google Benchmark prints them in `form` (json or csv)."""
    if form == "json":
        return json.dumps({"context": {"executable": "bench_service"}, "benchmarks": rows}, indent=2)
    lines = ["name,iterations,real_time,cpu_time,time_unit,bytes_per_second,items_per_second,label,"
             "error_occurred,error_message"]
    for r in rows:
        lines.append('"%s",%d,%.3f,%.3f,us,,,"%s",,' % (r["name"], r["iterations"], r["real_time"], r["cpu_time"],
                                                      r["label"]))
    return "\n".join(lines)


def main():
    ap = argparse.ArgumentParser()
    ap.add_argument("--sample", default=os.environ.get("ORVEX_SAMPLE_DIR"))
    ap.add_argument("--calls", type=int, default=2000)
    ap.add_argument("--benchmark_format", choices=("json", "csv"), default="csv")
    ap.add_argument("--benchmark_out", default=None)
    ap.add_argument("--benchmark_out_format", choices=("json", "csv"), default="json")
    ap.add_argument("--anchor-server", type=int, default=None, help=argparse.SUPPRESS)
    args, _ = ap.parse_known_args()
    if args.anchor_server is not None:
        anchor_server(args.anchor_server)
        return
    if not args.sample:
        raise SystemExit("bench_service: --sample SAMPLE (or ORVEX_SAMPLE_DIR) is needed")
    state = tempfile.mkdtemp(prefix="orvexsvc-bench-")
    try:
        svc, ready = start([sys.executable, os.path.join(HERE, "orvexsvc.py"), "--data", args.sample, "--state",
                            state, "--http", "127.0.0.1:0", "--match", "127.0.0.1:0"])
        try:
            probe = Session(ready["http"], ("test1", "pass1"))
            _, body, _ = probe.post("/ps-rpc", CALL)
            probe.conn.close()
            anchor, anchor_ready = start([sys.executable, os.path.abspath(__file__), "--anchor-server",
                                          str(len(body))])
            rows = []
            logins = [("test1", "pass1"), ("test2", "pass2"), ("test3", "pass3")]
            try:
                for threads in (1, 4):
                    calls = args.calls // threads
                    run_calls(ready["http"], threads, 50, logins)  # warm-up
                    t, n, label = run_calls(ready["http"], threads, calls, logins)
                    rows.append(row("ServiceRpc/t%d/ours" % threads, t, n, label))
                    run_calls(anchor_ready["http"], threads, 50, None)
                    t, n, label = run_calls(anchor_ready["http"], threads, calls, None)
                    rows.append(row("ServiceRpc/t%d/anchor:http.server" % threads, t, n, label))
                t, n, label = run_writes(ready["http"], 200, 10, logins)
                rows.append(row("ServiceWrites/s200/ours", t, n, label))
                t, n, label = run_writes(anchor_ready["http"], 200, 10, None)
                rows.append(row("ServiceWrites/s200/anchor:http.server", t, n, label))
            finally:
                stop(anchor)
            t, n, label = run_a0(ready["match"], args.calls)
            rows.append(row("RendezvousA0/ours", t, n, label))
        finally:
            stop(svc)
    finally:
        shutil.rmtree(state, ignore_errors=True)
    if args.benchmark_out:
        with open(args.benchmark_out, "w") as out:
            out.write(formatted(rows, args.benchmark_out_format) + "\n")
    print(formatted(rows, args.benchmark_format))


if __name__ == "__main__":
    main()
