#!/usr/bin/env python3
"""Signs a program image as the file servers serve it, with the project's
TEST key (program_test_key.py): the image, then the 296-byte trailer
(u32 "VHSG", u32 the program file id, the image's SHA-256, the RSASSA-
PKCS1-v1_5 SHA-256 signature of those 40 bytes, big-endian). For tests and
the file peer only.

Usage: sign_program.py <file id> <image> <output> [<marker text appended to the image>]
"""
import hashlib
import os
import struct
import sys

sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
import program_test_key as key  # noqa: E402

MAGIC = 0x47534856
DIGEST_INFO = bytes.fromhex("3031300d060960864801650304020105000420")


def sign(image, file_id):
    head = struct.pack("<II", MAGIC, file_id) + hashlib.sha256(image).digest()
    block = b"\x00\x01" + b"\xff" * 202 + b"\x00" + DIGEST_INFO + hashlib.sha256(head).digest()
    signature = pow(int.from_bytes(block, "big"), key.D, key.N).to_bytes(256, "big")
    return image + head + signature


def main():
    file_id = int(sys.argv[1])
    with open(sys.argv[2], "rb") as f:
        image = f.read()
    if len(sys.argv) > 4:
        image += sys.argv[4].encode("ascii")
    with open(sys.argv[3], "wb") as f:
        f.write(sign(image, file_id))


if __name__ == "__main__":
    main()
