"""The test server's sweep of server texts that are not coded text (gcpeer.py
script 57): every mission and party server row that has a text field
(missionproto.py, partyproto.py) is sent once for each text of NON_CODED,
with that text in every text field of the row (list records included) and
the rows' sample values elsewhere; then text 14 {END_ID, LAST_PART, "END",
""}; then the server serves until the client closes.

A client shows server texts only as coded text it checked, or as literal
parameters: none of these may reach an assertion.

Standard library only.
"""
import os
import sys

sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
import missionproto  # noqa: E402
import partyproto  # noqa: E402

SCRIPT_NON_CODED = 57
SCRIPTS = (SCRIPT_NON_CODED,)
END_ID = 0xFFFF
LAST_PART = 0x80000000
SEND_CHUNK = 4096

# Plain text; empty; format words and escapes of coded text; a value word
# followed by a format word (a coded string cut short); the largest units;
# more than any field holds (cut to the field's room).
NON_CODED = [
    "Hello",
    "",
    "\x01",
    "\x02\x03\x09",
    "[\\]",
    "\u0101\x05",
    "\u8123",
    "\uffff\uffff",
    "A" * 300,
]


def _with_text(values, kinds, text):
    """values with text (cut to each field's room) in every text field."""
    out = []
    for k, (kind, n) in enumerate(kinds):
        if kind == "list":
            rest = kinds[k + 1:]
            out.append([_with_text(record, rest, text) for record in values[k]])
            break
        out.append(text[:n - 1] if kind == "text" else values[k])
    return out


def messages():
    """(protocol name, id, encoded message) of the sweep, in order."""
    for name, proto in (("mission", missionproto), ("party", partyproto)):
        for mid in sorted(proto.SERVER):
            kinds = proto.SERVER[mid][1]
            if not any(kind == "text" for kind, _ in kinds):
                continue
            for text in NON_CODED:
                values = _with_text(proto.sample(mid), kinds, text)
                yield name, mid, proto.encode(mid, values)


def run_script(link, script, arg1, arg2):
    out = b""
    for _, _, msg in messages():
        out += msg
        if len(out) > SEND_CHUNK:
            link.send_clear(out)
            out = b""
    link.send_clear(out)
    link.send(14, [END_ID, LAST_PART, "END", ""])
    link.drain()


if __name__ == "__main__":
    # The sweep's size: rows and messages per protocol.
    counts = {}
    for name, mid, _ in messages():
        rows, sent = counts.get(name, (set(), 0))
        rows.add(mid)
        counts[name] = (rows, sent + 1)
    for name, (rows, sent) in sorted(counts.items()):
        print("%s: %d rows, %d messages" % (name, len(rows), sent))
