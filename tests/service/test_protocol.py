"""The HTTP exchanges: register, rpc, keep-alive, unregister, proxy."""

import base64
import http.client
import socket
import time
import unittest
import xmlrpc.client

from instance import Instance, ServiceTest

STATUS_BODY = xmlrpc.client.dumps((None,), "orvex.getUserDataStatus", allow_none=True).encode()


class Register(ServiceTest):
    def test_register_answers_a_token(self):
        status, headers, body = self.svc.post("/ps-register")
        self.assertEqual(status, 200)
        self.assertRegex(headers["X-PS-Session"], r"^[0-9a-f]{32}$")
        self.assertEqual(body, b"")

    def test_register_knobs(self):
        second = Instance().start()
        self.addCleanup(second.cleanup)
        where = "http://127.0.0.1:%d/" % second.port
        self.svc.knob("redirect", where, method="ps-register", count=1)
        status, headers, _ = self.svc.post("/ps-register")
        self.assertEqual((status, headers["Location"]), (302, where))
        self.svc.knob("register_script", "VERSION 7\n", method="ps-register", count=1)
        status, headers, body = self.svc.post("/ps-register")
        self.assertEqual((status, body), (303, b"VERSION 7\n"))
        self.assertEqual(headers["Content-Type"], "text/plain; charset=utf-8")
        self.svc.knob("status", 503, method="ps-register", count=1)
        self.assertEqual(self.svc.post("/ps-register")[0], 503)
        self.assertEqual(self.svc.post("/ps-register")[0], 200)  # counts used up

    def test_app_header_is_required(self):
        for app in (None, "", "orvex/1/0", "orvex/2/1", "other/1/1", "orvex/1/x"):
            with self.subTest(app=app):
                self.assertEqual(self.svc.post("/ps-register", app=app)[0], 400)


class Rpc(ServiceTest):
    def test_rpc_without_or_with_a_stale_token_is_403(self):
        self.assertEqual(self.svc.post("/ps-rpc", STATUS_BODY)[0], 403)
        self.assertEqual(self.svc.post("/ps-rpc", STATUS_BODY, {"X-PS-Session": "0" * 32})[0], 403)
        c = self.svc.client()
        self.addCleanup(c.close)
        r, _ = c.exchange("/ps-unregister")
        self.assertEqual(r.status, 200)
        r, _ = c.exchange("/ps-rpc", STATUS_BODY)
        self.assertEqual(r.status, 403)

    def test_not_xml_is_400(self):
        c = self.svc.client()
        self.addCleanup(c.close)
        for body in (b"hello", b"<methodCall><methodName>x</methodName>", b"<?xml version='1.0'?>\n<!DOCTYPE x>"
                     b"<methodCall><methodName>x</methodName><params/></methodCall>",
                     b"<methodCall><methodName>x</methodName><params><param><value><double>1</double>"
                     b"</value></param></params></methodCall>"):
            with self.subTest(body=body):
                self.assertEqual(c.raw(body)[0], 400)

    def test_hostile_requests_are_refused_and_the_service_goes_on(self):
        c = self.svc.client()
        self.addCleanup(c.close)
        deep = b"<value><array><data>" * 40 + b"<value><int>1</int></value>" + b"</data></array></value>" * 40
        body = (b"<?xml version='1.0'?><methodCall><methodName>orvex.getUserData</methodName><params><param>" + deep +
                b"</param></params></methodCall>")
        self.assertEqual(c.raw(body)[0], 400)
        entity = (b"<?xml version='1.0'?><!DOCTYPE a [<!ENTITY e 'x'>]><methodCall><methodName>&e;</methodName>"
                  b"<params/></methodCall>")
        self.assertEqual(c.raw(entity)[0], 400)
        self.assertEqual(c.raw(b"<methodCall><methodName>x</methodName><params><param><value><base64>!!</base64>"
                               b"</value></param></params></methodCall>")[0], 400)
        for length in ("-1", "x", str(1 << 40)):
            with self.subTest(length=length):
                s = socket.create_connection(("127.0.0.1", self.svc.port), timeout=10)
                s.sendall(("POST /ps-rpc HTTP/1.1\r\nHost: x\r\nX-PS-App: orvex/1/1\r\nX-PS-Session: %s\r\n"
                           "Content-Length: %s\r\n\r\n" % (c.token, length)).encode())
                self.assertTrue(s.recv(100).startswith(b"HTTP/1.1 400"))
                s.close()
        self.assertEqual(self.svc.post("/ps-register")[0], 200)

    def test_application_call_before_login_is_1102(self):
        c = self.svc.client()
        self.addCleanup(c.close)
        self.assertEqual(c.fault("orvex.getUserDataStatus"), -1102)
        self.assertEqual(c.fault("orvex.noSuchMethod"), -1101)


class KeepAlive(ServiceTest):
    def test_keepalive_result_then_expiry_fault(self):
        c = self.svc.client()
        self.addCleanup(c.close)
        r, data = c.exchange("/ps-keepalive")
        self.assertEqual(r.status, 200)
        self.assertEqual(xmlrpc.client.loads(data)[0][0], {"st": 0})
        self.svc.knob("session_expiry", 0.3)
        time.sleep(0.4)
        r, data = c.exchange("/ps-keepalive")
        self.assertEqual(r.status, 200)
        with self.assertRaises(xmlrpc.client.Fault) as f:
            xmlrpc.client.loads(data)
        self.assertEqual(f.exception.faultCode, -1102)
        r, _ = c.exchange("/ps-rpc", STATUS_BODY)
        self.assertEqual(r.status, 403)

    def test_keepalive_without_token_is_403(self):
        self.assertEqual(self.svc.post("/ps-keepalive")[0], 403)


class Proxy(ServiceTest):
    def test_absolute_form_needs_proxy_authorization(self):
        self.svc.knob("proxy_auth", "user:pw")
        conn = http.client.HTTPConnection("127.0.0.1", self.svc.port, timeout=10)
        url = "http://127.0.0.1:%d/ps-register" % self.svc.port
        conn.request("POST", url, headers={"X-PS-App": "orvex/1/1"})
        r = conn.getresponse()
        r.read()
        self.assertEqual(r.status, 407)
        self.assertIn("Basic", r.getheader("Proxy-Authenticate"))
        auth = "Basic " + base64.b64encode(b"user:pw").decode()
        conn.request("POST", url, headers={"X-PS-App": "orvex/1/1", "Proxy-Authorization": auth})
        r = conn.getresponse()
        r.read()
        self.assertEqual(r.status, 200)
        conn.close()
        _, log = self.svc.control(op="log")
        registers = [e for e in log["requests"] if e["endpoint"] == "ps-register"]
        self.assertEqual([e["proxied"] for e in registers], [True])


class HttpKnobs(ServiceTest):
    def test_status_delay_close_malformed_per_method(self):
        c = self.logged_in()
        self.svc.knob("status", 412, method="orvex.getUserData", count=1)
        self.assertEqual(c.raw(xmlrpc.client.dumps((None,), "orvex.getUserData", allow_none=True).encode())[0], 412)
        self.svc.knob("malformed", method="orvex.getUserData", count=1)
        r, data = c.exchange("/ps-rpc", xmlrpc.client.dumps((None,), "orvex.getUserData", allow_none=True).encode())
        self.assertEqual(r.status, 200)
        with self.assertRaises(Exception):
            xmlrpc.client.loads(data)
        self.svc.knob("delay", 300, method="orvex.getUserData", count=1)
        t = time.monotonic()
        c.call("orvex.getUserData")
        self.assertGreaterEqual(time.monotonic() - t, 0.3)
        self.svc.knob("close", method="orvex.getUserData", count=1)
        with self.assertRaises((http.client.RemoteDisconnected, ConnectionError)):
            c.call("orvex.getUserData")
        self.svc.knob("fault", -1060, method="orvex.getUserData", count=1)
        c2 = self.logged_in()
        self.assertEqual(c2.fault("orvex.getUserData"), -1060)
        self.assertEqual(len(c2.call("orvex.getUserData")["dt"]), 264)


if __name__ == "__main__":
    unittest.main()
