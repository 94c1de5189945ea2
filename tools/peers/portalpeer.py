#!/usr/bin/env python3
"""A test portal for the login client (portalproto.py has the protocol).

    portalpeer.py --port-file PATH [--account NAME --password TEXT] [--log]
        Listens on 127.0.0.1, writes its port to PATH (whole, then renamed)
        and serves until killed. --account adds a test account with that
        password and one game account; --log writes a line to standard
        error for every login, proved or refused.
    portalpeer.py --run -- COMMAND...
        Starts the portal, runs COMMAND with VH_PORTAL_PEER=127.0.0.1:port in
        its environment (a program under Wine cannot start or wait for a
        Python process itself), then checks what the portal saw: no received
        byte sequence holds a password in UTF-8 or UTF-16, and every
        "PORTAL-TOKEN <user id> <token>" line the command printed is a token
        the auth side accepts for that user. Exits with the command's exit
        code, or 1 when a check failed.
    portalpeer.py --selftest
        Logs in against itself with a client written here.

Accounts (fixed test data): player@example.test / "correct horse \\u00e9" with
one game account; guarded@example.test / "second secret" asks for a second
factor (kind 2, code 246810) and has two game accounts; no-game@example.test
/ "no game pw" has none. The accounts
huge-frame@, short-list@, long-name@ and bad-utf8@example.test (password
"broken frames pw")
answer with broken frames: a length beyond any frame at the login, a list
shorter than its count, a name longer than the client keeps, a name that is
not UTF-8.
app-guarded@example.test / "app secret" asks for a second factor of kind 4
(code 135790) and has one game account named "code C box B": the code C and
the box state B the client's last second-factor frame carried.
cancel-probe@example.test / "probe pw" has one game account named
"abandoned N": N is the number of logins whose connection the client closed
while the portal waited for their second factor (the list waits up to 10 s
for every such waiting connection to end first).
"""
import argparse
import os
import socket
import subprocess
import sys
import threading

sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
import portalproto as pp  # noqa: E402

ACCOUNTS = {
    "player@example.test": {"password": "correct horse \u00e9", "games": ["Varnholt Hero"]},
    "guarded@example.test": {"password": "second secret", "games": ["First", "Second"],
                             "second": (2, "246810")},
    "no-game@example.test": {"password": "no game pw", "games": []},
    # Hostile answers, for the client's handling of broken frames.
    "huge-frame@example.test": {"password": "broken frames pw", "hostile": "huge-frame"},
    "short-list@example.test": {"password": "broken frames pw", "games": [], "hostile": "short-list"},
    "long-name@example.test": {"password": "broken frames pw", "games": [], "hostile": "long-name"},
    "bad-utf8@example.test": {"password": "broken frames pw", "games": [], "hostile": "bad-utf8"},
    # Reports the code and box state of the second factor it got.
    "app-guarded@example.test": {"password": "app secret", "games": [], "second": (4, "135790"),
                                 "reports_second": True},
    # Reports how many logins were abandoned while waiting for a second factor.
    "cancel-probe@example.test": {"password": "probe pw", "games": [], "probe": True},
}


class Portal:
    log = False

    def __init__(self):
        self.sock = socket.socket(socket.AF_INET, socket.SOCK_STREAM)
        self.sock.setsockopt(socket.SOL_SOCKET, socket.SO_REUSEADDR, 1)
        self.sock.bind(("127.0.0.1", 0))
        self.sock.listen(16)
        self.port = self.sock.getsockname()[1]
        self.lock = threading.Lock()
        self.received = []  # every received byte string, per connection
        self.logins = 0
        self.waiting = 0  # connections waiting for a second factor
        self.abandoned = 0  # of those, closed by the client
        self.changed = threading.Condition(self.lock)

    def serve_forever(self):
        while True:
            try:
                conn, _ = self.sock.accept()
            except OSError:
                return
            threading.Thread(target=self.client, args=(conn,), daemon=True).start()

    def start(self):
        threading.Thread(target=self.serve_forever, daemon=True).start()

    def close(self):
        self.sock.close()

    def client(self, conn):
        seen = bytearray()

        class Recording:
            def recv(self_inner, n):
                chunk = conn.recv(n)
                seen.extend(chunk)
                return chunk

        rec = Recording()
        user = None
        pending = None  # (account, second factor) awaiting its code
        got_second = None  # (code, box state) of the last second-factor frame

        def set_pending(account):
            nonlocal pending
            with self.changed:
                self.waiting += (account is not None) - (pending is not None)
                self.changed.notify_all()
            pending = account

        try:
            while True:
                kind, payload = pp.recv_frame(rec)
                r = pp.Reader(payload)
                if kind == pp.LOGIN:
                    user = None
                    set_pending(None)
                    if r.u8() != 1:
                        raise ValueError("version")
                    account = r.text16().decode("utf-8")
                    r.text8()
                    client_nonce = r.take(16)
                    entry = ACCOUNTS.get(pp.lower_ascii(account))
                    if entry and entry.get("hostile") == "huge-frame":
                        conn.sendall(b"\xf0\xff\xff\xff" + bytes([pp.CHALLENGE]) + bytes(32))
                        continue
                    salt, server_nonce = os.urandom(16), os.urandom(16)
                    conn.sendall(pp.frame(pp.CHALLENGE, salt + server_nonce))
                    k2, proof = pp.recv_frame(rec)
                    if k2 != pp.PROOF or len(proof) != 32:
                        raise ValueError("proof frame")
                    good = entry is not None and proof == pp.login_proof(
                        pp.login_key(salt, account, entry["password"]), server_nonce, client_nonce)
                    if not good:
                        if self.log:
                            print("portalpeer: login of %s refused" % account, file=sys.stderr,
                                  flush=True)
                        conn.sendall(pp.frame(pp.LOGIN_RESULT, pp.STATUS_BAD_LOGIN.to_bytes(2, "little")))
                        continue
                    with self.lock:
                        self.logins += 1
                    if self.log:
                        print("portalpeer: %s logged in" % account, file=sys.stderr, flush=True)
                    if "second" in entry:
                        set_pending(account)
                        conn.sendall(pp.frame(pp.SECOND_FACTOR, entry["second"][0].to_bytes(4, "little")))
                        continue
                    user = account
                    conn.sendall(pp.frame(pp.LOGIN_RESULT, b"\0\0" + pp.user_id_of(account)))
                elif kind == pp.SECOND_CODE:
                    code = r.text16().decode("utf-8")
                    got_second = (code, r.u32())
                    entry = ACCOUNTS.get(pp.lower_ascii(pending or ""))
                    if entry and code == entry["second"][1]:
                        user = pending
                        set_pending(None)
                        conn.sendall(pp.frame(pp.LOGIN_RESULT, b"\0\0" + pp.user_id_of(user)))
                    else:
                        conn.sendall(pp.frame(pp.LOGIN_RESULT, pp.STATUS_BAD_CODE.to_bytes(2, "little")))
                elif kind == pp.LIST:
                    product = r.text8()
                    if user is None or product != pp.PRODUCT:
                        status = pp.STATUS_BAD_LOGIN if user is None else pp.STATUS_UNKNOWN_PRODUCT
                        conn.sendall(pp.frame(pp.ACCOUNTS, status.to_bytes(2, "little") + b"\0\0"))
                        continue
                    hostile = ACCOUNTS[pp.lower_ascii(user)].get("hostile")
                    if hostile == "short-list":  # three names announced, one sent
                        conn.sendall(pp.frame(pp.ACCOUNTS, b"\0\0\3\0\2\0ab"))
                        continue
                    if hostile == "long-name":  # a name longer than any account name
                        conn.sendall(pp.frame(pp.ACCOUNTS, b"\0\0\1\0\xd0\x07" + b"n" * 2000))
                        continue
                    if hostile == "bad-utf8":
                        conn.sendall(pp.frame(pp.ACCOUNTS, b"\0\0\1\0\3\0\xff\xfe\xfd"))
                        continue
                    games = ACCOUNTS[pp.lower_ascii(user)]["games"]
                    if ACCOUNTS[pp.lower_ascii(user)].get("reports_second") and got_second:
                        games = ["code %s box %d" % got_second]
                    if ACCOUNTS[pp.lower_ascii(user)].get("probe"):
                        with self.changed:
                            self.changed.wait_for(lambda: self.waiting == 0, timeout=10)
                            games = ["abandoned %d" % self.abandoned]
                    body = b"\0\0" + len(games).to_bytes(2, "little")
                    for name in games:
                        raw = name.encode("utf-8")
                        body += len(raw).to_bytes(2, "little") + raw
                    conn.sendall(pp.frame(pp.ACCOUNTS, body))
                elif kind == pp.TOKEN_REQUEST:
                    product = r.text8()
                    if user is None or product != pp.PRODUCT:
                        conn.sendall(pp.frame(pp.TOKEN, pp.STATUS_BAD_LOGIN.to_bytes(2, "little")))
                        continue
                    token = pp.make_token(pp.user_id_of(user), os.urandom(8))
                    conn.sendall(pp.frame(pp.TOKEN, b"\0\0" + token))
                else:
                    raise ValueError("frame type %d" % kind)
        except (EOFError, ValueError, OSError):
            pass
        finally:
            conn.close()
            with self.changed:
                self.received.append(bytes(seen))
                if pending is not None:
                    self.waiting -= 1
                    self.abandoned += 1
                    self.changed.notify_all()


def password_leaks(received):
    leaks = []
    for account, entry in ACCOUNTS.items():
        pw = entry["password"]
        for form in (pw.encode("utf-8"), pw.encode("utf-16-le")):
            if any(form in data for data in received):
                leaks.append(account)
    return leaks


def run(command):
    portal = Portal()
    portal.start()
    env = dict(os.environ, VH_PORTAL_PEER="127.0.0.1:%d" % portal.port)
    proc = subprocess.run(command, env=env, stdout=subprocess.PIPE, stderr=subprocess.STDOUT)
    output = proc.stdout.decode("utf-8", "replace")
    sys.stdout.write(output)
    portal.close()
    failed = False
    with portal.lock:
        leaks = password_leaks(portal.received)
        logins = portal.logins
    if leaks:
        print("portalpeer: the password of %s reached the portal" % ", ".join(leaks))
        failed = True
    tokens = [line.split()[1:3] for line in output.splitlines() if line.startswith("PORTAL-TOKEN ")]
    for user_hex, token_hex in tokens:
        if not pp.token_is_valid(bytes.fromhex(user_hex), bytes.fromhex(token_hex)):
            print("portalpeer: token %s is not valid for user %s" % (token_hex, user_hex))
            failed = True
    print("portalpeer: %d logins proved, %d tokens checked" % (logins, len(tokens)))
    if proc.returncode == 0 and not tokens:
        print("portalpeer: the command printed no token")
        failed = True
    return proc.returncode or (1 if failed else 0)


def selftest():
    portal = Portal()
    portal.start()

    def login(account, password, code=None, box=0):
        s = socket.create_connection(("127.0.0.1", portal.port))
        nonce = os.urandom(16)
        acct = pp.lower_ascii(account).encode("utf-8")
        s.sendall(pp.frame(pp.LOGIN, bytes([1]) + len(acct).to_bytes(2, "little") + acct +
                           b"\x02en" + nonce))
        kind, payload = pp.recv_frame(s)
        assert kind == pp.CHALLENGE
        salt, server_nonce = payload[:16], payload[16:32]
        s.sendall(pp.frame(pp.PROOF, pp.login_proof(pp.login_key(salt, account, password),
                                                    server_nonce, nonce)))
        kind, payload = pp.recv_frame(s)
        if kind == pp.SECOND_FACTOR:
            raw = (code or "").encode("utf-8")
            s.sendall(pp.frame(pp.SECOND_CODE, len(raw).to_bytes(2, "little") + raw + box.to_bytes(4, "little")))
            kind, payload = pp.recv_frame(s)
        assert kind == pp.LOGIN_RESULT
        return s, int.from_bytes(payload[:2], "little"), payload[2:]

    s, status, user = login("Player@example.test", ACCOUNTS["player@example.test"]["password"])
    assert status == 0 and user == pp.user_id_of("player@example.test")
    s.sendall(pp.frame(pp.TOKEN_REQUEST, b"\x03vh1"))
    kind, payload = pp.recv_frame(s)
    assert kind == pp.TOKEN and payload[:2] == b"\0\0"
    assert pp.token_is_valid(user, payload[2:18])
    assert not pp.token_is_valid(pp.user_id_of("guarded@example.test"), payload[2:18])
    s.close()
    s, status, _ = login("player@example.test", "wrong")
    assert status == pp.STATUS_BAD_LOGIN
    s.close()
    s, status, _ = login("guarded@example.test", "second secret", "000000")
    assert status == pp.STATUS_BAD_CODE
    s.close()
    s, status, _ = login("guarded@example.test", "second secret", "246810")
    assert status == 0
    s2, status, _ = login("app-guarded@example.test", "app secret", "135790", 1)
    assert status == 0
    s2.sendall(pp.frame(pp.LIST, b"\x03vh1"))
    kind, payload = pp.recv_frame(s2)
    assert kind == pp.ACCOUNTS and payload == b"\0\0\1\0\x11\0code 135790 box 1", payload
    s2.close()
    s.close()
    portal.close()
    print("portalpeer: self-test passed")
    return 0


def main():
    parser = argparse.ArgumentParser()
    parser.add_argument("--port-file")
    parser.add_argument("--run", action="store_true")
    parser.add_argument("--selftest", action="store_true")
    parser.add_argument("--account")
    parser.add_argument("--password")
    parser.add_argument("--log", action="store_true")
    parser.add_argument("command", nargs=argparse.REMAINDER)
    args = parser.parse_args()
    if args.account:
        if args.password is None:
            parser.error("--account needs --password")
        ACCOUNTS[pp.lower_ascii(args.account)] = {"password": args.password,
                                                  "games": ["Varnholt Hero"]}
    Portal.log = args.log
    if args.selftest:
        return selftest()
    if args.run:
        command = args.command[1:] if args.command[:1] == ["--"] else args.command
        return run(command)
    if not args.port_file:
        parser.error("--port-file, --run or --selftest")
    portal = Portal()
    tmp = args.port_file + ".tmp"
    with open(tmp, "w") as f:
        f.write(str(portal.port))
    os.replace(tmp, args.port_file)
    portal.serve_forever()
    return 0


if __name__ == "__main__":
    # The servers of a run share one log: each line goes out in one write,
    # so that no other server's line lands inside it.
    sys.stderr.reconfigure(write_through=False, line_buffering=True)
    sys.exit(main())
