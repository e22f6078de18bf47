#!/usr/bin/env python3
"""Computes the golden envelope bytes of security_test.cpp independently:
a 40-byte message on a length-prefixed stream with tag and encryption."""
import hashlib
import hmac


def rc4(key, data):
    s = list(range(256))
    j = 0
    for i in range(256):
        j = (j + s[i] + key[i % len(key)]) & 255
        s[i], s[j] = s[j], s[i]
    i = j = 0
    out = bytearray()
    for b in data:
        i = (i + 1) & 255
        j = (j + s[i]) & 255
        s[i], s[j] = s[j], s[i]
        out.append(b ^ s[(s[i] + s[j]) & 255])
    return bytes(out)


mac_key = bytes(range(0x01, 0x09))
session_key = bytes(range(0x10, 0x20))
nonce = bytes(range(0xA0, 0xA8))
payload = bytes([0x28]) + bytes(range(0x00, 0x28))  # prefix 0x28, then the message
header = bytes.fromhex("12100318c0000e0a0000000000000000")

tag = hmac.new(mac_key, payload, hashlib.sha1).digest()[:8]
rc4_key = hashlib.sha1(nonce + session_key).digest()[:16]
packet = header + nonce + rc4(rc4_key, tag + payload)

print("tag    ", tag.hex())
print("rc4 key", rc4_key.hex())
print("packet ", packet.hex(), len(packet))
