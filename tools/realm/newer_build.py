#!/usr/bin/env python3
"""Makes the test realm's newer build of a built client: the program image
with another program file id stamped into it, signed with the project's TEST
key as the file servers serve a program file (tools/peers/sign_program.py).
The client that runs it reads its own id from the stamp (the tag
"VH-PROGRAM-FILE-ID", NUL-padded to 20 bytes, then the id as u32
little-endian; base/rtl/path.cpp), so that once installed it is the build
the realm announces.

Usage: newer_build.py PROGRAM OUTPUT [ID]
  PROGRAM: the built Vh.exe; OUTPUT: the signed program file; ID: the newer
  build's program file id (default: the stamped id + 1). Prints the id.
"""
import os
import struct
import sys

HERE = os.path.dirname(os.path.abspath(__file__))
sys.path.insert(0, os.path.join(os.path.dirname(HERE), "peers"))
import sign_program  # noqa: E402

TAG = b"VH-PROGRAM-FILE-ID".ljust(20, b"\0")


class StampError(Exception):
    pass


def stamped_id(image):
    """The (offset, id) of the image's one stamp."""
    at = image.find(TAG)
    if at < 0:
        raise StampError("no program file id stamp in the image")
    if image.find(TAG, at + 1) >= 0:
        raise StampError("more than one program file id stamp in the image")
    if at + len(TAG) + 4 > len(image):
        raise StampError("the stamp is cut off")
    return at + len(TAG), struct.unpack_from("<I", image, at + len(TAG))[0]


def newer_build(image, file_id=None):
    """(signed program file, its id)."""
    offset, current = stamped_id(image)
    file_id = current + 1 if file_id is None else file_id
    if not 0 < file_id < 1 << 31 or file_id == current:
        raise StampError("program file id %d is not a newer build's" % file_id)
    stamped = image[:offset] + struct.pack("<I", file_id) + image[offset + 4:]
    return sign_program.sign(stamped, file_id), file_id


def main(argv):
    if len(argv) not in (2, 3):
        sys.exit(__doc__)
    with open(argv[0], "rb") as f:
        image = f.read()
    try:
        data, file_id = newer_build(image, int(argv[2]) if len(argv) == 3 else None)
    except (StampError, ValueError) as error:
        sys.exit("newer_build.py: %s: %s" % (argv[0], error))
    temp = argv[1] + ".tmp"
    with open(temp, "wb") as f:
        f.write(data)
    os.replace(temp, argv[1])
    print(file_id)
    return 0


if __name__ == "__main__":
    sys.exit(main(sys.argv[1:]))
