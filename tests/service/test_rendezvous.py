"""The UDP match server, from raw sockets on 127.0.0.1."""

import random
import socket
import struct
import unittest

from instance import ServiceTest

HEADER = bytes.fromhex("02080000") + struct.pack(">HH", 3594, 3594)
TICKET = bytes(range(0xA0, 0xB0))
SESSION_KEY = bytes(range(1, 17))
MAC_KEY = bytes(range(0x11, 0x19))


def frame(msg, header=HEADER):
    return header + struct.pack(">H", len(msg)) + msg


def a0(nonce):
    return bytes([0xA0]) + bytes(7) + struct.pack("<I", nonce) + bytes(4)


def b0(flag, nonce, address, keys=True, ticket=TICKET):
    key = (SESSION_KEY + MAC_KEY) if keys else bytes(24)
    return bytes([0xB0, flag, 0, 0]) + struct.pack("<I", nonce) + address + ticket + key


def address(public, private, pport, qport):
    return socket.inet_aton(public) + socket.inet_aton(private) + struct.pack(">HH", pport, qport)


class Rendezvous(ServiceTest):
    def sock(self):
        s = socket.socket(socket.AF_INET, socket.SOCK_DGRAM)
        s.bind(("127.0.0.1", 0))
        s.settimeout(0.3)
        self.addCleanup(s.close)
        return s

    def send(self, s, packet):
        s.sendto(packet, ("127.0.0.1", self.svc.match_port))

    def recv(self, s, timeout=0.15):
        s.settimeout(timeout)
        try:
            return s.recvfrom(2048)[0]
        except socket.timeout:
            return None

    def test_a0_golden_answer(self):
        s = self.sock()
        port = s.getsockname()[1]
        self.send(s, frame(a0(0x12345678)))
        answer = self.recv(s, 2)
        expected = (bytes.fromhex("02080000 0e0a 0e0a 0010") + bytes.fromhex("78563412") +
                    bytes([127, 0, 0, 1]) + struct.pack(">H", port) + bytes(6))
        self.assertEqual(answer, expected)
        # ports swapped in the reply
        self.send(s, frame(a0(1), bytes.fromhex("02080000") + struct.pack(">HH", 1000, 2000)))
        self.assertEqual(self.recv(s, 2)[4:8], struct.pack(">HH", 2000, 1000))

    def register_pair(self, host, guest):
        self.send(host, frame(b0(1, 0x1111, address("10.1.1.1", "192.168.0.2", 1, 3594))))
        self.assertIsNone(self.recv(host))
        self.send(guest, frame(b0(0, 0x2222, address("10.2.2.2", "192.168.0.3", 2, 3594), keys=False)))
        return self.recv(guest, 2), self.recv(host, 2)

    def test_b0_pairs_two_sides_and_answers_resends(self):
        host, guest = self.sock(), self.sock()
        to_guest, to_host = self.register_pair(host, guest)
        self.assertIsNone(to_host)  # the host hears only on its next resend
        self.send(host, frame(b0(1, 0x1111, address("10.1.1.1", "192.168.0.2", 1, 3594))))
        to_host = self.recv(host, 2)
        for answer, nonce, other, private in ((to_guest, 0x2222, host, "192.168.0.2"),
                                               (to_host, 0x1111, guest, "192.168.0.3")):
            msg = answer[10:]
            self.assertEqual(struct.unpack(">H", answer[8:10])[0], 40)
            self.assertEqual(len(msg), 40)
            self.assertEqual(struct.unpack_from("<I", msg)[0], nonce)
            self.assertEqual(msg[4:8], bytes([127, 0, 0, 1]))
            self.assertEqual(msg[8:12], socket.inet_aton(private))
            self.assertEqual(struct.unpack_from(">H", msg, 12)[0], other.getsockname()[1])
            self.assertEqual(struct.unpack_from(">H", msg, 14)[0], 3594)
            self.assertEqual(msg[16:40], SESSION_KEY + MAC_KEY)
        self.send(guest, frame(b0(0, 0x2223, address("10.2.2.2", "192.168.0.3", 2, 3594), keys=False)))
        self.assertEqual(self.recv(guest, 2)[10:14], struct.pack("<I", 0x2223))

    def test_same_key_flag_is_not_answered_and_logged(self):
        for flag in (0, 1):
            with self.subTest(flag=flag):
                x, y = self.sock(), self.sock()
                ticket = bytes([flag]) * 16
                for s in (x, y):
                    self.send(s, frame(b0(flag, 5, address("1.1.1.1", "2.2.2.2", 1, 2), ticket=ticket)))
                self.assertIsNone(self.recv(x))
                self.assertIsNone(self.recv(y))
        _, log = self.svc.control(op="log")
        self.assertEqual(sum("same key flag" in e["rendezvous"] for e in log["rendezvous"]), 2)

    def test_malformed_datagrams_are_dropped(self):
        s = self.sock()
        good_b0 = b0(1, 1, address("1.1.1.1", "2.2.2.2", 1, 2))
        cases = [
            frame(good_b0 + bytes(8)),                              # a 68-byte 0xB0
            frame(a0(1)[:15]),                                      # wrong length
            frame(bytes([0xC0]) + bytes(15)),                       # wrong type
            frame(bytes([0xC0]) + bytes(7)),                        # a probe: never answered
            HEADER + struct.pack(">H", 17) + a0(1),                 # count larger than the packet
            bytes.fromhex("02090000") + HEADER[4:] + struct.pack(">H", 16) + a0(1),  # header bytes
            b"",
        ]
        for packet in cases:
            with self.subTest(packet=packet.hex()):
                self.send(s, packet)
                self.assertIsNone(self.recv(s, 0.2))
        _, log = self.svc.control(op="log")
        self.assertEqual(log["dropped"], len(cases))

    def test_knobs(self):
        s = self.sock()
        self.svc.knob("rv_drop", count=2)
        self.send(s, frame(a0(1)))
        self.send(s, frame(a0(2)))
        self.send(s, frame(a0(3)))
        self.assertEqual(self.recv(s, 2)[10:14], struct.pack("<I", 3))
        self.assertIsNone(self.recv(s))
        for kind, check in (("nonce", lambda m: m[:4] != struct.pack("<I", 9)), ("length", lambda m: len(m) == 17)):
            self.svc.knob("rv_bad_first", kind, count=1)
            self.send(s, frame(a0(9)))
            wrong, right = self.recv(s, 2), self.recv(s, 2)
            self.assertTrue(check(wrong[10:]), kind)
            self.assertEqual(right[10:14], struct.pack("<I", 9))
        self.svc.knob("rv_silent", count=None)
        self.send(s, frame(a0(4)))
        self.assertIsNone(self.recv(s))
        self.svc.control(op="clear")
        self.svc.knob("rv_port_offset", 7)
        self.svc.knob("b0_corrupt_key")
        host, guest = self.sock(), self.sock()
        to_guest, _ = self.register_pair(host, guest)
        self.send(host, frame(b0(1, 0x1111, address("10.1.1.1", "192.168.0.2", 1, 3594))))
        to_host = self.recv(host, 2)
        self.assertEqual(struct.unpack_from(">H", to_guest, 10 + 12)[0], host.getsockname()[1] + 7)
        self.assertEqual(to_host[10 + 16:], SESSION_KEY + MAC_KEY)
        flipped = bytes(a ^ b for a, b in zip(to_guest[10 + 16:], SESSION_KEY + MAC_KEY))
        self.assertEqual(sorted(flipped[:16]).count(0), 15)
        self.assertEqual(bin(int.from_bytes(flipped, "little")).count("1"), 1)

    def test_expiry(self):
        host, guest = self.sock(), self.sock()
        self.send(host, frame(b0(1, 1, address("1.1.1.1", "2.2.2.2", 1, 2))))
        self.assertIsNone(self.recv(host))
        self.svc.knob("rv_expire")
        self.send(guest, frame(b0(0, 2, address("1.1.1.1", "2.2.2.3", 1, 2), keys=False)))
        self.assertIsNone(self.recv(guest))

    def test_random_datagrams(self):
        rng = random.Random(24)
        s = self.sock()
        sizes = (0, 1, 9, 10, 11, 26, 70, 100)
        for k in range(10000):
            n = rng.choice(sizes) if k % 2 else rng.randrange(0, 120)
            packet = bytes(rng.getrandbits(8) for _ in range(n))
            if k % 3 == 0 and n >= 10:  # a valid frame around random content
                packet = HEADER + struct.pack(">H", n - 10) + packet[10:]
                msg = packet[10:]
                if (len(msg), msg[:1]) in ((16, b"\xa0"), (60, b"\xb0")):
                    continue  # a request that is valid by chance
            s.sendto(packet, ("127.0.0.1", self.svc.match_port))
        # The flood may overrun the server's receive buffer: resend the A0
        # as the client does until it is answered.
        answers = []
        for _ in range(50):
            self.send(s, frame(a0(0xABCDEF)))
            msg = self.recv(s, 0.2)
            while msg is not None:
                answers.append(msg)
                msg = self.recv(s, 0.05)
            if answers:
                break
        self.assertTrue(answers)
        self.assertEqual({m[10:14] for m in answers}, {struct.pack("<I", 0xABCDEF)})
        _, log = self.svc.control(op="log")
        self.assertEqual([e for e in log["rendezvous"] if e["rendezvous"] == "error"], [])


if __name__ == "__main__":
    unittest.main()
