"""The test server's trade-window scripts (gcpeer.py scripts 115 and 116):
the server plays the trade partner and checks every trade message the
client sends against the trade it expects, on the trade protocol's own rows
(commproto.py).

    115 a whole trade: a prompt from player PARTNER; the client's echo 0
      {PARTNER}; the add of an item 2 {OWN_ITEM, 1}, answered done and
      followed by the partner's offer (items PARTNER_ITEM and UNKNOWN_ITEM,
      the count, the gold); the submit 3 {FIRST_GOLD}, done; a modify
      round: 6, done, the submit 3 {SECOND_GOLD}, done; the accept 7,
      answered "exchange under way" (result 3) and the trade's end (9).
    116 an aborted trade: a session opened by player PARTNER without a
      prompt; the add 2 {OWN_ITEM, 1} is answered with result 2 (the
      server closed the trade).

After each expected message the server sends text 14 {STEP_ID, k |
LAST_PART, "STEP", ""} with k the number of messages checked so far; a
message other than the expected one is reported with text 14 {FAIL_ID,
LAST_PART, "FAIL <k> expected ... got ...", ""} and ends the script; the
last one with text 14 {END_ID, LAST_PART, "DONE", ""}. Ends at goodbye 8.

Standard library only.
"""
import commproto
import msgproto as mp

SCRIPT_TRADE = 115
SCRIPT_ABORT = 116
SCRIPTS = (SCRIPT_TRADE, SCRIPT_ABORT)

STEP_ID = 0xFFFE
END_ID = 0xFFFF
FAIL_ID = 0xBAD
LAST_PART = 0x80000000
TEXT_PART = 255

PARTNER = 42
OWN_ITEM = 11
PARTNER_ITEM = 60
UNKNOWN_ITEM = 777
PARTNER_GOLD = 250
FIRST_GOLD = 100
SECOND_GOLD = 150

# Trade server messages (commproto.TRADE_SERVER).
PROMPT, RESULT, COUNT, GOLD, ITEM, OPEN, SUBMITTED, CHANGED, CLEARED, END = range(10)
DONE, REFUSED, CLOSED, BUSY = range(4)
PARTNER_OFFER = [(ITEM, [PARTNER_ITEM, 1]), (ITEM, [UNKNOWN_ITEM, 2]), (COUNT, [0, 2]),
                 (GOLD, [PARTNER_GOLD])]

# Each script: what the server sends first, then (the client message it
# expects, what it answers).
TRADES = {
    SCRIPT_TRADE: ([(PROMPT, [PARTNER])], [
        ((0, [PARTNER]), []),
        ((2, [OWN_ITEM, 1]), [(RESULT, [DONE])] + PARTNER_OFFER),
        ((3, [FIRST_GOLD]), [(RESULT, [DONE])]),
        ((6, []), [(RESULT, [DONE])]),
        ((3, [SECOND_GOLD]), [(RESULT, [DONE])]),
        ((7, []), [(RESULT, [BUSY]), (END, [])]),
    ]),
    SCRIPT_ABORT: ([(OPEN, [PARTNER])], [
        ((2, [OWN_ITEM, 1]), [(RESULT, [CLOSED])]),
    ]),
}


def client_rows():
    return {**commproto.COMM_CLIENT, **commproto.TRADE_CLIENT}


def server_rows():
    return {**commproto.COMM_SERVER, **commproto.TRADE_SERVER}


def send_all(link, messages):
    out = b""
    for mid, values in messages:
        out += mp.encode(link.server_rows[mid], values)
    if out:
        link.send_clear(out)


def run_trade(link, script):
    first, steps = TRADES[script]
    send_all(link, first)
    k = 0
    while True:
        mid, values = link.read()
        if mid == 8:
            return
        if mid not in commproto.TRADE_CLIENT:
            continue
        if k >= len(steps):
            link.send(14, [FAIL_ID, LAST_PART, ("FAIL %d unexpected %d %s" % (k, mid, values))[:TEXT_PART], ""])
            continue
        (want_mid, want_values), answers = steps[k]
        if (mid, list(values)) != (want_mid, want_values):
            link.send(14, [FAIL_ID, LAST_PART,
                           ("FAIL %d expected %d %s got %d %s" % (k, want_mid, want_values, mid, values))[:TEXT_PART],
                           ""])
            continue
        k += 1
        send_all(link, answers)
        link.send(14, [STEP_ID, k | LAST_PART, "STEP", ""])
        if k == len(steps):
            link.send(14, [END_ID, LAST_PART, "DONE", ""])


def run_script(link, script, arg1, arg2):
    run_trade(link, script)
