"""The login screen's script of the test auth server (authpeer.py).

    loginscr S V M C0 C1 C2 T

answers a login (56) whose game token the portal issued as the login script
does, with its own values: the e-mail validation status S (message 20), the
accepted licence-agreement version V (the session info's byte value, 17),
the matrix-card block (34) only when M is 1, holding the cells C0, C1 and C2
as three little-endian 32-bit words, and the account's territory T (session
info and the final address reply 8). The matrix-card answer (50) is then
answered by the transaction's end with code 0, or with code 77 when C0 is
12 (a refused answer). A request for the validation mail (23) ends with
code 0. An e-mail change (5) ends with code 0 when its proof and new digest
are those of the login account (the portal's player@example.test and its
password), else with the bad-proof code.

    loginfail C

answers a login (56) with the transaction's end and code C.
"""
import struct

SCRIPT = "loginscr"
FAIL_SCRIPT = "loginfail"
SCRIPTS = (SCRIPT, FAIL_SCRIPT)
REFUSING_CELL = 12
REFUSED_CODE = 77
LOGIN_PASSWORD = "correct horse \u00e9"


def values_of(script):
    words = [int(w) for w in script[1:8]]
    words += [0] * (7 - len(words))
    status, version, matrix, c0, c1, c2, territory = words
    return status, version, matrix, (c0, c1, c2), territory


def answer_login(peer, link, trans, values, state):
    """The login reply as the script's words say."""
    if not peer.portalproto.token_is_valid(values[1], values[2]):
        link.send(3, [trans, peer.ERROR_BAD_TOKEN])
        return
    status, version, matrix, cells, territory = values_of(state["script"])
    for cid, value, name, summary in peer.LOGIN_CHARACTERS:
        link.send(7, [trans, cid, value, name, None, summary])
    link.send(20, [trans, status])
    link.send(22, [trans, None, peer.LOGIN_DATA])
    products = b"".join(struct.pack("<HH", i, v) for i, v in peer.LOGIN_PRODUCTS)
    link.send(17, [trans, territory, peer.LOGIN_SECOND, struct.pack("<Q", peer.LOGIN_ACCESS),
                   struct.pack("<Q", peer.LOGIN_FEATURE), peer.LOGIN_KEY, peer.LOGIN_CHARACTER_ID,
                   peer.LOGIN_TYPE, None, products, version, peer.LOGIN_RENAMES])
    if matrix:
        link.send(34, [trans, struct.pack("<3I", *cells)])
    link.send(8, [trans, territory, peer.LOGIN_ADDRESS, 0])


def answer(peer, link, mid, values, state):
    """The script's answers; False when the message is not one of them."""
    if mid == 56 and state["script"][0] == FAIL_SCRIPT:
        link.send(3, [values[0], int(state["script"][1])])
        return True
    if mid == 56:
        answer_login(peer, link, values[0], values, state)
        return True
    if mid == 23:
        link.send(3, [values[0], 0])
        return True
    if mid == 5 and state["script"][0] == SCRIPT:
        ap = peer.ap
        nonce, proof, digest, new = values[1], values[2], values[3], values[4]
        ok = proof == ap.proof(nonce, peer.CHALLENGE, ap.password_digest(peer.ACCOUNT_LOGIN, LOGIN_PASSWORD))
        ok = ok and digest == ap.password_digest(new or peer.ACCOUNT_LOGIN, LOGIN_PASSWORD)
        link.send(3, [values[0], 0 if ok else peer.ERROR_BAD_PROOF])
        return True
    if mid == 50:
        _, _, _, cells, _ = values_of(state["script"])
        link.send(3, [values[0], REFUSED_CODE if cells[0] == REFUSING_CELL else 0])
        return True
    return False
