#!/usr/bin/env python3
"""A UPnP Internet gateway for the tests, on 127.0.0.1 at an ephemeral port.

It serves a root description with one WANIPConnection:1 service and answers
the SOAP actions AddPortMapping, DeletePortMapping, GetExternalIPAddress and
GetGenericPortMappingEntry. The first line on stdout is {"url": ...}; every
call after it is one JSON line.

Knobs:
  --taken PORT[,PORT...]   AddPortMapping on these external ports fails with 718
  --permanent-only         a lease other than 0 fails with 725
  --external-ip ADDR       the address GetExternalIPAddress answers (127.0.0.10)
  --mapping EXT:INT:CLIENT:DESC   a mapping present from the start (repeatable)
"""
import argparse
import http.server
import json
import re
import sys

SERVICE = "urn:schemas-upnp-org:service:WANIPConnection:1"

ROOT = """<?xml version="1.0"?>
<root xmlns="urn:schemas-upnp-org:device-1-0">
<specVersion><major>1</major><minor>0</minor></specVersion>
<device>
<deviceType>urn:schemas-upnp-org:device:InternetGatewayDevice:1</deviceType>
<friendlyName>test gateway</friendlyName>
<deviceList><device>
<deviceType>urn:schemas-upnp-org:device:WANDevice:1</deviceType>
<serviceList><service>
<serviceType>urn:schemas-upnp-org:service:WANCommonInterfaceConfig:1</serviceType>
<serviceId>urn:upnp-org:serviceId:WANCommonIFC1</serviceId>
<controlURL>/ctl/cif</controlURL><eventSubURL>/evt/cif</eventSubURL><SCPDURL>/cif.xml</SCPDURL>
</service></serviceList>
<deviceList><device>
<deviceType>urn:schemas-upnp-org:device:WANConnectionDevice:1</deviceType>
<serviceList><service>
<serviceType>urn:schemas-upnp-org:service:WANIPConnection:1</serviceType>
<serviceId>urn:upnp-org:serviceId:WANIPConn1</serviceId>
<controlURL>/ctl/ipconn</controlURL><eventSubURL>/evt/ipconn</eventSubURL><SCPDURL>/ipconn.xml</SCPDURL>
</service></serviceList>
</device></deviceList>
</device></deviceList>
</device>
</root>
"""


def envelope(body):
    return ('<?xml version="1.0"?>\r\n'
            '<s:Envelope xmlns:s="http://schemas.xmlsoap.org/soap/envelope/" '
            's:encodingStyle="http://schemas.xmlsoap.org/soap/encoding/"><s:Body>'
            + body + '</s:Body></s:Envelope>\r\n')


def fault(code, text):
    return envelope('<s:Fault><faultcode>s:Client</faultcode><faultstring>UPnPError</faultstring><detail>'
                    '<UPnPError xmlns="urn:schemas-upnp-org:control-1-0"><errorCode>%d</errorCode>'
                    '<errorDescription>%s</errorDescription></UPnPError></detail></s:Fault>' % (code, text))


def answer(action, values):
    inner = "".join("<%s>%s</%s>" % (k, v, k) for k, v in values)
    return envelope('<u:%sResponse xmlns:u="%s">%s</u:%sResponse>' % (action, SERVICE, inner, action))


class Gateway:
    def __init__(self, args):
        self.taken = set(int(p) for p in args.taken.split(",") if p) if args.taken else set()
        self.permanent_only = args.permanent_only
        self.external_ip = args.external_ip
        self.mappings = []  # dicts in insertion order
        for m in args.mapping:
            ext, internal, client, desc = m.split(":", 3)
            self.mappings.append({"external": int(ext), "internal": int(internal), "client": client,
                                  "protocol": "UDP", "description": desc, "lease": 0})

    def find(self, external, protocol):
        for m in self.mappings:
            if m["external"] == external and m["protocol"] == protocol:
                return m
        return None

    def call(self, action, args):
        """Returns (status, body, log fields)."""
        if action == "AddPortMapping":
            ext = int(args.get("NewExternalPort", "0"))
            lease = int(args.get("NewLeaseDuration", "0") or "0")
            log = {"external": ext, "internal": int(args.get("NewInternalPort", "0")),
                   "client": args.get("NewInternalClient", ""), "protocol": args.get("NewProtocol", ""),
                   "description": args.get("NewPortMappingDescription", ""), "lease": lease}
            if ext in self.taken:
                return 500, fault(718, "ConflictInMappingEntry"), dict(log, result=718)
            if self.permanent_only and lease != 0:
                return 500, fault(725, "OnlyPermanentLeasesSupported"), dict(log, result=725)
            existing = self.find(ext, log["protocol"])
            if existing and existing["client"] != log["client"]:
                return 500, fault(718, "ConflictInMappingEntry"), dict(log, result=718)
            if existing:
                self.mappings.remove(existing)
            self.mappings.append(dict(log))
            return 200, answer(action, []), dict(log, result=0)
        if action == "DeletePortMapping":
            ext = int(args.get("NewExternalPort", "0"))
            protocol = args.get("NewProtocol", "")
            m = self.find(ext, protocol)
            log = {"external": ext, "protocol": protocol}
            if not m:
                return 500, fault(714, "NoSuchEntryInArray"), dict(log, result=714)
            self.mappings.remove(m)
            return 200, answer(action, []), dict(log, result=0)
        if action == "GetExternalIPAddress":
            return 200, answer(action, [("NewExternalIPAddress", self.external_ip)]), {"result": 0}
        if action == "GetGenericPortMappingEntry":
            index = int(args.get("NewPortMappingIndex", "0"))
            if index >= len(self.mappings):
                return 500, fault(713, "SpecifiedArrayIndexInvalid"), {"index": index, "result": 713}
            m = self.mappings[index]
            values = [("NewRemoteHost", ""), ("NewExternalPort", m["external"]), ("NewProtocol", m["protocol"]),
                      ("NewInternalPort", m["internal"]), ("NewInternalClient", m["client"]),
                      ("NewEnabled", "1"), ("NewPortMappingDescription", m["description"]),
                      ("NewLeaseDuration", m["lease"])]
            return 200, answer(action, values), {"index": index, "result": 0}
        return 500, fault(401, "InvalidAction"), {"result": 401}


def make_handler(gateway):
    class Handler(http.server.BaseHTTPRequestHandler):
        protocol_version = "HTTP/1.0"

        def log_message(self, *args):
            pass

        def reply(self, status, body, kind):
            data = body.encode()
            self.send_response(status)
            self.send_header("Content-Type", kind)
            self.send_header("Content-Length", str(len(data)))
            self.send_header("Connection", "close")
            self.end_headers()
            self.wfile.write(data)

        def do_GET(self):
            if self.path == "/rootDesc.xml":
                self.reply(200, ROOT, "text/xml")
            else:
                self.reply(404, "", "text/plain")

        def do_POST(self):
            length = int(self.headers.get("Content-Length", "0"))
            body = self.rfile.read(length).decode(errors="replace")
            soap_action = self.headers.get("SOAPAction", "").strip('"')
            action = soap_action.split("#")[-1]
            args = dict(re.findall(r"<(New\w+)>([^<]*)</\1>", body))
            status, text, log = gateway.call(action, args)
            print(json.dumps(dict({"call": action}, **log), separators=(",", ":")), flush=True)
            self.reply(status, text, 'text/xml; charset="utf-8"')

    return Handler


def main():
    parser = argparse.ArgumentParser()
    parser.add_argument("--taken", default="")
    parser.add_argument("--permanent-only", action="store_true")
    parser.add_argument("--external-ip", default="127.0.0.10")
    parser.add_argument("--mapping", action="append", default=[])
    args = parser.parse_args()
    server = http.server.HTTPServer(("127.0.0.1", 0), make_handler(Gateway(args)))
    print(json.dumps({"url": "http://127.0.0.1:%d/rootDesc.xml" % server.server_address[1]}, separators=(",", ":")), flush=True)
    try:
        server.serve_forever()
    except KeyboardInterrupt:
        pass


if __name__ == "__main__":
    sys.exit(main())
