#!/usr/bin/env python3
"""Tests of the test realm (realm.py): its reading of a content folder, and a
realm started as the run command starts it, reached as the client reaches
it: the portal login with the printed account, the auth login with the
portal's game token and the account's character list, the files from the
file servers, the hosts lines through the system's resolver, and a clean
stop."""
import hashlib
import json
import os
import signal
import socket
import struct
import subprocess
import sys
import tempfile
import time
import unittest
import zlib

HERE = os.path.dirname(os.path.abspath(__file__))
sys.path.insert(0, HERE)
sys.path.insert(0, os.path.join(os.path.dirname(HERE), "peers"))
import realm  # noqa: E402
import newer_build  # noqa: E402
import portalproto as pp  # noqa: E402
import program_test_key  # noqa: E402
import authproto as ap  # noqa: E402
import msgproto as mp  # noqa: E402
import msg_test_key as key  # noqa: E402


def write_content(folder, content, files=None):
    for rel, data in (files or {}).items():
        path = os.path.join(folder, rel)
        os.makedirs(os.path.dirname(path), exist_ok=True)
        with open(path, "wb") as f:
            f.write(data)
    with open(os.path.join(folder, "content.json"), "w") as f:
        f.write(content if isinstance(content, str) else json.dumps(content))


class ReadContentTest(unittest.TestCase):
    def test_bad_folders_are_refused_with_the_reason(self):
        entry = {"id": 7, "kind": "font", "name": "a", "path": "a.bin"}
        cases = [
            ("not json", "{", "cannot read"),
            ("not a list", {"files": 3}, "not a content list"),
            ("no id", {"files": [{"path": "a.bin"}]}, "without an id"),
            ("id zero", {"files": [dict(entry, id=0)]}, "out of range"),
            ("id too big", {"files": [dict(entry, id=1 << 32)]}, "out of range"),
            ("outside", {"files": [dict(entry, path="../a.bin")]}, "outside the content folder"),
            ("absolute", {"files": [dict(entry, path="/etc/hostname")]}, "outside the content folder"),
            ("missing", {"files": [dict(entry, path="b.bin")]}, "b.bin is missing"),
            ("twice", {"files": [entry, dict(entry, name="b")]}, "listed twice"),
            ("manifest", {"manifest": "x", "files": []}, "manifest is not a file id"),
        ]
        for name, content, reason in cases:
            with self.subTest(name), tempfile.TemporaryDirectory() as folder:
                write_content(folder, content, {"a.bin": b"x"})
                with self.assertRaises(realm.RealmError) as caught:
                    realm.read_content(folder)
                self.assertIn(reason, str(caught.exception))

    def test_a_good_folder_gives_ids_and_absolute_paths(self):
        with tempfile.TemporaryDirectory() as folder:
            write_content(folder, {"manifest": 9, "program": 0, "files": [
                {"id": 9, "kind": "manifest", "name": "m", "path": "sub/m.bin"},
                {"id": 12, "kind": "font", "name": "f", "path": "f.bin"}]},
                {"sub/m.bin": b"m", "f.bin": b"f"})
            manifest, program, files = realm.read_content(folder)
        self.assertEqual((manifest, program), (9, 0))
        self.assertEqual([(f["id"], os.path.basename(f["path"])) for f in files],
                         [(9, "m.bin"), (12, "f.bin")])
        self.assertTrue(all(os.path.isabs(f["path"]) for f in files))


def stamped_image(file_id, tags=1):
    """A program image with its id stamp(s) among other bytes."""
    stamp = newer_build.TAG + struct.pack("<I", file_id)
    return b"MZ" + bytes(range(200)) + (stamp + b"\x90" * 33) * tags + b"end of image"


class NewerBuildTest(unittest.TestCase):
    def test_the_newer_build_carries_its_id_and_a_signature_of_the_test_key(self):
        image = stamped_image(381360)
        for wanted, expected in ((None, 381361), (381400, 381400)):
            with self.subTest(wanted=wanted):
                data, file_id = newer_build.newer_build(image, wanted)
                self.assertEqual(file_id, expected)
                body, trailer = data[:-296], data[-296:]
                # The image with the new id in the stamp, nothing else changed.
                self.assertEqual(body, image.replace(struct.pack("<I", 381360), struct.pack("<I", expected)))
                self.assertEqual(newer_build.stamped_id(body)[1], expected)
                # The trailer as the client checks it: magic, id, digest,
                # and the signature opens with the test key's public half.
                magic, trailer_id = struct.unpack_from("<II", trailer)
                self.assertEqual((magic, trailer_id), (0x47534856, expected))
                self.assertEqual(trailer[8:40], hashlib.sha256(body).digest())
                block = pow(int.from_bytes(trailer[40:], "big"), program_test_key.E,
                            program_test_key.N).to_bytes(256, "big")
                self.assertEqual(block[:2] + block[-32:], b"\x00\x01" + hashlib.sha256(trailer[:40]).digest())
                with tempfile.NamedTemporaryFile(suffix=".bin") as f:
                    f.write(data)
                    f.flush()
                    self.assertEqual(realm.read_program(f.name), expected)

    def test_images_without_one_stamp_and_files_without_a_trailer_are_refused(self):
        for name, image, wanted in (("no stamp", b"MZ" + bytes(400), None),
                                    ("two stamps", stamped_image(381360, 2), None),
                                    ("the same id", stamped_image(381360), 381360)):
            with self.subTest(name):
                with self.assertRaises(newer_build.StampError):
                    newer_build.newer_build(image, wanted)
        for name, data in (("short", b"MZ"), ("no trailer", stamped_image(381360) + bytes(296))):
            with self.subTest(name), tempfile.NamedTemporaryFile(suffix=".bin") as f:
                f.write(data)
                f.flush()
                with self.assertRaises(realm.RealmError):
                    realm.read_program(f.name)


def recv_exact(sock, n):
    data = b""
    while len(data) < n:
        chunk = sock.recv(n - len(data))
        if not chunk:
            raise EOFError
        data += chunk
    return data


def fetch(address, port, file_id):
    """One file from a file server as the client asks for it: the hello, the
    server info, a request; (info payload, header payload, data)."""
    with socket.create_connection((address, port), timeout=20) as s:
        s.sendall(bytes([1, 0, 0, 0, 0, 0xF1, 0, 16, 0]) + struct.pack("<III", 1, 0, 0))

        def packet():
            seq, ptype, size = struct.unpack("<BBH", recv_exact(s, 4))
            return ptype, recv_exact(s, size - 4)

        ptype, info = packet()
        assert ptype == 2, ptype
        s.sendall(struct.pack("<BBH", 0xF2, 3, 12) + struct.pack("<II", file_id, 0))
        ptype, header = packet()
        assert ptype == 5, ptype
        size = struct.unpack_from("<I", header, 8)[0]
        data = b""
        while len(data) < size:
            ptype, body = packet()
            assert ptype == 6, ptype
            data += body
            s.sendall(struct.pack("<BBHI", 0xF2, 7, 8, len(body)))
        return info, header, data


def portal_login(address, account, password):
    """The login status the portal answers for account and password."""
    host, port = address.split(":")
    with socket.create_connection((host, int(port)), timeout=20) as s:
        nonce = os.urandom(16)
        name = pp.lower_ascii(account).encode("utf-8")
        s.sendall(pp.frame(pp.LOGIN, bytes([1]) + len(name).to_bytes(2, "little") + name +
                           b"\x02en" + nonce))
        kind, payload = pp.recv_frame(s)
        assert kind == pp.CHALLENGE
        proof = pp.login_proof(pp.login_key(payload[:16], account, password), payload[16:32], nonce)
        s.sendall(pp.frame(pp.PROOF, proof))
        kind, payload = pp.recv_frame(s)
        assert kind == pp.LOGIN_RESULT
        return int.from_bytes(payload[:2], "little")


AUTH_HELLO = 0x000C0400
BUILD = 37286


def auth_login(address, account, character=""):
    """Logs in at the auth server as the client does after the portal's
    login, with a game token the portal would issue for account: every
    server message up to the login's final reply, [(id, values)]."""
    host, port = address.split(":")
    block = struct.pack("<II", 1, key.G) + key.P.to_bytes(64, "little") + \
        pow(key.G, key.Y, key.P).to_bytes(64, "little")
    with socket.create_connection((host, int(port)), timeout=20) as s:
        s.sendall(struct.pack("<4I", AUTH_HELLO, 0, 0, 0))
        record, agreed = mp.client_public_record(block, os.urandom(20))
        s.sendall(record)
        head = recv_exact(s, 2)
        assert head == bytes([mp.HANDSHAKE_REPLY, 22]), head
        cipher = mp.cipher_key(agreed, recv_exact(s, 20))
        out, inc = mp.Rc4(cipher), mp.Rc4(cipher)

        def send(mid, values):
            s.sendall(out.process(mp.encode(ap.CLIENT[mid], values)))

        pending = b""
        got = []
        send(1, ["player", "REALMTEST"])
        send(2, [BUILD, bytes(16)])
        user = pp.user_id_of(account)
        send(56, [7, user, pp.make_token(user, os.urandom(8)), character])
        while True:
            reader = mp.Reader(pending)
            try:
                _, mid, values = mp.decode(ap.SERVER, reader)
                pending = pending[reader.pos:]
            except EOFError:
                chunk = s.recv(65536)
                assert chunk, "the auth server closed; messages so far: %r" % got
                pending += inc.process(chunk)
                continue
            if mid == 13:
                continue  # the server's reports of what it decoded
            got.append((mid, values))
            if mid in (3, 8, 27) and values[0] == 7:
                return got


class LiveRealmTest(unittest.TestCase):
    """One realm for the whole class, on a free file-server port."""

    @classmethod
    def setUpClass(cls):
        cls.folder = tempfile.TemporaryDirectory()
        content = os.path.join(cls.folder.name, "content")
        os.mkdir(content)
        # One file larger than the first window, so that it needs
        # acknowledgements; one small.
        cls.big = bytes((k * 131 + (k >> 7)) & 0xFF for k in range(70000))
        cls.small = "Varnholt realm".encode("utf-16-le")
        write_content(content, {"manifest": 4001, "program": 0, "files": [
            {"id": 4001, "kind": "manifest", "name": "table", "path": "m.bin"},
            {"id": 4002, "kind": "strings", "name": "texts", "path": "s.bin"}]},
            {"m.bin": cls.big, "s.bin": cls.small})
        cls.dll = os.path.join(cls.folder.name, "login.dll")
        with open(cls.dll, "wb") as f:
            f.write(b"MZ login client stand-in")
        # A newer build of the client, announced and served.
        cls.program, cls.program_id = newer_build.newer_build(stamped_image(realm.PROGRAM_FILE_ID))
        cls.program_path = os.path.join(cls.folder.name, "newer.bin")
        with open(cls.program_path, "wb") as f:
            f.write(cls.program)
        cls.state_path = os.path.join(cls.folder.name, "state.json")
        cls.log = open(os.path.join(cls.folder.name, "realm.log"), "w+")
        cls.process = subprocess.Popen(
            [sys.executable, os.path.join(HERE, "realm.py"), "--content", content,
             "--portal-dll", cls.dll, "--program", cls.program_path, "--state", cls.state_path,
             "--file-port", "0"],
            stdout=cls.log, stderr=subprocess.STDOUT)
        deadline = time.monotonic() + 120
        while not os.path.exists(cls.state_path):
            if cls.process.poll() is not None or time.monotonic() > deadline:
                cls.stop()
                raise AssertionError("the realm did not start: " + cls.output())
            time.sleep(0.05)
        with open(cls.state_path) as f:
            cls.state = json.load(f)

    @classmethod
    def stop(cls):
        if cls.process.poll() is None:
            cls.process.send_signal(signal.SIGTERM)
        try:
            return cls.process.wait(60)
        except subprocess.TimeoutExpired:
            cls.process.kill()
            cls.process.wait()
            return None

    @classmethod
    def output(cls):
        cls.log.seek(0)
        return cls.log.read()

    @classmethod
    def tearDownClass(cls):
        cls.stop()
        cls.log.close()
        cls.folder.cleanup()

    def test_announces_the_account_and_the_client_arguments(self):
        state = self.state
        self.assertTrue(state["account"].endswith(".test"))
        self.assertGreaterEqual(len(state["password"]), 12)
        self.assertEqual(state["client_args"], ["-authsrv", state["auth"], "-portal", state["portal"],
                                                "-email", state["account"]])
        output = self.output()
        self.assertIn("realm: password %s" % state["password"], output)
        self.assertIn("realm: client arguments: " + " ".join(state["client_args"]), output)
        self.assertEqual(os.stat(self.state_path).st_mode & 0o777, 0o600)

    def test_the_portal_knows_the_test_account(self):
        self.assertEqual(portal_login(self.state["portal"], self.state["account"],
                                      self.state["password"]), 0)
        self.assertEqual(portal_login(self.state["portal"], self.state["account"], "wrong"),
                         pp.STATUS_BAD_LOGIN)

    def test_the_auth_server_logs_the_account_in_with_its_characters(self):
        got = auth_login(self.state["auth"], self.state["account"])
        ids = [mid for mid, _ in got]
        self.assertEqual(ids[0], 1, "the server's hello first")
        characters = [values for mid, values in got if mid == 7]
        self.assertEqual([c[3] for c in characters], self.state["characters"])
        self.assertEqual(self.state["characters"], ["Aldric Varn", "Mira Holt", "Tobin Ash"])
        for n, c in enumerate(characters):
            with self.subTest(character=c[3]):
                self.assertEqual(c[0], 7, "the login's transaction")
                self.assertEqual(c[2], 0, "playable")
                # Summary version 6: map 100 + n, chapter 1, level 20 + n, a
                # look whose primary profession (bits 20-23) is 1 + n, and n
                # items of five bytes.
                summary = c[5]
                version, map_id, _, look, _, bits, items = struct.unpack("<HHII16sIB", summary[:33])
                self.assertEqual((version, map_id, bits & 15, (bits >> 4) & 31, items),
                                 (6, 100 + n, 1, 20 + n, n))
                self.assertEqual((look >> 20) & 15, 1 + n)
                self.assertEqual(len(summary), 37 + 5 * n)
        self.assertEqual(len({c[1] for c in characters}), len(characters), "distinct ids")
        # E-mail validated, the agreement of territory 0 accepted (17), no
        # matrix card: the client goes on to the character list.
        self.assertEqual([v[1] for mid, v in got if mid == 20], [0])
        session = [v for mid, v in got if mid == 17]
        self.assertEqual([(v[1], v[10]) for v in session], [(0, 17)])
        self.assertNotIn(34, ids)
        mid, final = got[-1]
        self.assertEqual((mid, final[1], final[3]), (8, 0, 0))
        host, port = self.state["game"].split(":")
        self.assertEqual(final[2][:8], struct.pack("<HH4s", 2, socket.htons(int(port)),
                                                   socket.inet_aton(host)))
        # The server logs the login and the list it sent.
        deadline = time.monotonic() + 20
        line = "authpeer: sent the character list: 3 characters: Aldric Varn, Mira Holt, Tobin Ash"
        while line not in self.output() and time.monotonic() < deadline:
            time.sleep(0.05)
        self.assertIn(line, self.output())
        self.assertIn("the portal's token is valid", self.output())

    def test_every_file_server_serves_the_content_as_stored(self):
        port = self.state["file"]["port"]
        for address in self.state["file"]["addresses"]:
            for file_id, data in ((4001, self.big), (4002, self.small),
                                  (realm.PORTAL_FILE_ID, b"MZ login client stand-in"),
                                  (self.program_id, self.program)):
                with self.subTest(address=address, file_id=file_id):
                    info, header, got = fetch(address, port, file_id)
                    # Server info: the manifest and the newer build.
                    self.assertEqual(struct.unpack_from("<II", info, 4), (4001, realm.PROGRAM_FILE_ID + 1))
                    fid, output, stored, crc = struct.unpack_from("<IIII", header)
                    self.assertEqual((fid, output, stored), (file_id, len(data), len(data)))
                    self.assertEqual(crc, zlib.crc32(data + struct.pack("<I", file_id)))
                    self.assertEqual(got, data)

    def test_the_hosts_lines_resolve_the_file_server_names(self):
        # The names under the realm's domain, which the client's installation
        # names as its network domain.
        self.assertEqual(self.state["domain"], realm.DEFAULT_DOMAIN)
        probe = ("import socket, sys\n"
                 "for n in range(1, 13):\n"
                 "    for name in ('File%%d.%s' %% n, 'File%%d.%s.' %% n):\n"
                 "        print(n, socket.gethostbyname(name))\n") % (realm.DEFAULT_DOMAIN, realm.DEFAULT_DOMAIN)
        with tempfile.NamedTemporaryFile("w", suffix=".hosts") as hosts:
            hosts.write("127.0.0.1 localhost\n" + "\n".join(self.state["hosts"]) + "\n")
            hosts.flush()
            run = subprocess.run(["unshare", "--mount", "--propagation", "private", "sh", "-c",
                                  'mount --bind "$0" /etc/hosts && exec "$@"', hosts.name,
                                  sys.executable, "-c", probe], capture_output=True, text=True)
        if run.returncode != 0 and "unshare" in run.stderr:
            self.skipTest("no mount namespace here: " + run.stderr.strip())
        self.assertEqual(run.returncode, 0, run.stderr)
        got = {}
        for line in run.stdout.split("\n"):
            if line:
                n, address = line.split()
                got.setdefault(int(n), set()).add(address)
        addresses = self.state["file"]["addresses"]
        # File1, File2 and File3 each lead to a group of their own; every
        # name leads to one of the realm's servers.
        self.assertEqual([got[n] for n in (1, 2, 3)], [{a} for a in addresses])
        self.assertEqual(sorted(got), list(range(1, 13)))
        for n in range(1, 13):
            self.assertEqual(len(got[n]), 1)
            self.assertIn(got[n].pop(), addresses)

    def test_z_a_stop_ends_every_server(self):
        ports = [("127.0.0.1", int(self.state[k].split(":")[1])) for k in ("portal", "auth", "game")]
        ports.append((self.state["file"]["addresses"][0], self.state["file"]["port"]))
        self.assertEqual(self.stop(), 0, self.output())
        self.assertFalse(os.path.exists(self.state_path))
        for address in ports:
            with self.subTest(address=address):
                with self.assertRaises(ConnectionRefusedError):
                    socket.create_connection(address, timeout=5).close()


if __name__ == "__main__":
    unittest.main()
