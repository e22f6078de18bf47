"""The UDP match server: public-address answers (0xA0) and the address and
key exchange of one match ticket (0xB0). It never answers 0xC0 probes.

Every packet is one peer-to-peer datagram: the 8-byte header 02 08 00 00,
source and destination virtual port (big-endian), a 2-byte big-endian byte
count, then the message."""

import socket
import struct
import threading
import time

HEADER = b"\x02\x08\x00\x00"
FRAME_BYTES = 10
A0, B0 = 0xA0, 0xB0
A0_BYTES, B0_BYTES = 16, 60
B0_ANSWER_BYTES = 40
TICKET_LIFETIME = 60.0

# 0xA0 request and answer offsets.
A0_NONCE = 8          # in the request
A0_ANSWER_ADDRESS = 4  # public IPv4 as seen, network order
A0_ANSWER_PORT = 8     # public UDP port as seen, network order

# HvolNetAddress (12 bytes): public IPv4, private IPv4, public port, private port.
ADDR_PUBLIC_IP = 0
ADDR_PUBLIC_PORT = 8

# 0xB0 answer: nonce, the other side's address, then the keys.
B0_ANSWER_SESSION_KEY = 16

# 0xB0 request offsets.
B0_KEY_FLAG = 1
B0_NONCE = 4
B0_ADDRESS = 8        # HvolNetAddress: public IPv4, private IPv4, public port, private port
B0_TICKET = 20
B0_SESSION_KEY = 36
B0_MAC_KEY = 52


def frame(src_vport, dst_vport, message):
    return HEADER + struct.pack(">HHH", src_vport, dst_vport, len(message)) + message


def unframe(packet):
    """(source vport, destination vport, message) or None when malformed."""
    if len(packet) < FRAME_BYTES or packet[:4] != HEADER:
        return None
    src, dst, count = struct.unpack_from(">HHH", packet, 4)
    if count != len(packet) - FRAME_BYTES:
        return None
    return src, dst, packet[FRAME_BYTES:]


class Rendezvous:
    def __init__(self, sock, knobs, log):
        self.sock = sock
        self.knobs = knobs
        self.log = log          # callable(dict)
        self.lock = threading.Lock()
        self.tickets = {}       # ticket bytes -> {"sides": {endpoint: side}, "time": t}
        self.dropped = 0
        self.received = 0
        self.stopping = False
        self.thread = threading.Thread(target=self.run, name="rendezvous", daemon=True)

    def start(self):
        self.sock.settimeout(0.05)
        self.thread.start()

    def stop(self):
        self.stopping = True
        self.thread.join(2)
        self.sock.close()

    def expire_all(self):
        with self.lock:
            self.tickets.clear()

    def reset(self):
        self.expire_all()
        self.dropped = 0

    def run(self):
        while not self.stopping:
            try:
                packet, source = self.sock.recvfrom(2048)
            except socket.timeout:
                continue
            except OSError:
                if self.stopping:
                    return
                continue
            try:
                self.handle(packet, source)
            except Exception as e:  # a hostile datagram never ends the server
                self.dropped += 1
                self.log({"rendezvous": "error", "error": repr(e)})

    def send(self, answer, source):
        try:
            self.sock.sendto(answer, source)
        except OSError:
            pass

    def handle(self, packet, source):
        self.received += 1
        self.log({"rendezvous": "datagram", "hex": packet.hex(), "source": [source[0], source[1]]})
        if self.knobs.take("rv_drop") is not None:
            return
        parsed = unframe(packet)
        if parsed is None:
            self.dropped += 1
            return
        src_vport, dst_vport, msg = parsed
        if len(msg) == A0_BYTES and msg[0] == A0:
            answer = bytearray(A0_BYTES)
            answer[0:4] = msg[A0_NONCE:A0_NONCE + 4]
            answer[A0_ANSWER_ADDRESS:A0_ANSWER_ADDRESS + 4] = socket.inet_aton(source[0])
            struct.pack_into(">H", answer, A0_ANSWER_PORT, source[1])
            self.reply(bytes(answer), dst_vport, src_vport, source)
        elif len(msg) == B0_BYTES and msg[0] == B0 and msg[1] in (0, 1):
            self.handle_b0(msg, dst_vport, src_vport, source)
        else:
            self.dropped += 1

    def reply(self, answer, src_vport, dst_vport, source, corrupt=False):
        if self.knobs.peek("rv_silent") is not None:
            return
        bad = self.knobs.take("rv_bad_first")
        if bad is not None:
            wrong = bytearray(answer)
            if bad == "length":
                wrong = wrong + b"\0"
            else:
                wrong[0] ^= 0xFF
            self.send(frame(src_vport, dst_vport, bytes(wrong)), source)
        self.send(frame(src_vport, dst_vport, answer), source)

    def handle_b0(self, msg, src_vport, dst_vport, source):
        ticket = bytes(msg[B0_TICKET:B0_TICKET + 16])
        now = time.monotonic()
        with self.lock:
            for t in [t for t, v in self.tickets.items() if now - v["time"] > TICKET_LIFETIME]:
                del self.tickets[t]
            entry = self.tickets.setdefault(ticket, {"sides": {}, "time": now})
            entry["sides"][source] = {
                "address": bytes(msg[B0_ADDRESS:B0_ADDRESS + 12]),
                "flag": msg[B0_KEY_FLAG],
                "keys": bytes(msg[B0_SESSION_KEY:B0_SESSION_KEY + 24]),
            }
            sides = dict(entry["sides"])
        if len(sides) < 2:
            return
        if len(sides) > 2:
            self.log({"rendezvous": "b0 ticket with more than two endpoints", "ticket": ticket.hex()})
            return
        (ea, a), (eb, b) = sides.items()
        if a["flag"] == b["flag"]:
            self.log({"rendezvous": "b0 sides with the same key flag", "ticket": ticket.hex(), "flag": a["flag"]})
            return
        me = sides[source]
        other_ep, other = (eb, b) if source == ea else (ea, a)
        keys = a["keys"] if a["flag"] == 1 else b["keys"]
        address = bytearray(other["address"])
        port = other_ep[1]
        # Set for "host" or "guest", only the answer to that side is off.
        offset = self.knobs.peek("rv_port_offset", "host" if me["flag"] == 1 else "guest")
        if offset is not None:
            port = (port + int(offset)) & 0xFFFF
        address[ADDR_PUBLIC_IP:ADDR_PUBLIC_IP + 4] = socket.inet_aton(other_ep[0])
        struct.pack_into(">H", address, ADDR_PUBLIC_PORT, port)
        answer = bytearray(msg[B0_NONCE:B0_NONCE + 4]) + address + keys
        if me["flag"] == 0 and self.knobs.peek("b0_corrupt_key") is not None:
            answer[B0_ANSWER_SESSION_KEY] ^= 0x01
        self.reply(bytes(answer), src_vport, dst_vport, source)
