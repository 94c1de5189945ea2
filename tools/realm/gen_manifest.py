"""The file dependency table (manifest) of the realm: little-endian 32-bit
words; word 0 is 0; then one record per base: file id, base id, the base ids
it depends on, 0. Ids are non-zero and below 0x80000000."""
import struct


def manifest(records):
    """records: (file id, base id, [dependency base ids]) in file order."""
    words = [0]
    seen = set()
    for file_id, base_id, deps in records:
        for i in (file_id, base_id, *deps):
            if not 0 < i < 0x80000000:
                raise ValueError("id %#x out of range" % i)
        if base_id in seen:
            raise ValueError("base %u listed twice" % base_id)
        seen.add(base_id)
        words += [file_id, base_id, *deps, 0]
    return struct.pack("<%uI" % len(words), *words)


def read_manifest(data):
    """The records of a manifest: [(file id, base id, [dependencies])]."""
    if len(data) < 4 or len(data) % 4:
        raise ValueError("short manifest")
    words = struct.unpack("<%uI" % (len(data) // 4), data)
    if words[0]:
        raise ValueError("word 0 is not 0")
    out, k = [], 1
    while k < len(words):
        if k + 2 > len(words):
            raise ValueError("short record")
        file_id, base_id = words[k], words[k + 1]
        k += 2
        deps = []
        while k < len(words) and words[k]:
            deps.append(words[k])
            k += 1
        if k == len(words):
            raise ValueError("record without its 0")
        out.append((file_id, base_id, deps))
        k += 1
    return out
