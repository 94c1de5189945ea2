#!/usr/bin/env python3
"""The test realm: the portal, auth, file and game test servers of
tools/peers run together on the loopback, serving a content folder, with
one test account.

    realm.py --content DIR [--portal-dll PATH] [--program FILE] [--state FILE]
             [--hosts FILE] [--account NAME] [--password TEXT] [--file-port N]
             [--domain DOMAIN] [--characters NAME,NAME,...] [--log FILE]
             [--run -- COMMAND...]

DIR is a content folder as tools/realm/make_content.py writes it:
DIR/content.json names the manifest's and the program's file ids and lists
the files ({"id", "kind", "name", "path"}, path relative to DIR), each
holding the content exactly as the client stores it. The file servers serve
every listed file as stored content, and the library of the login client
(--portal-dll, the build's DaDerevUvuvev.dll) under its archive file id;
their server info names the manifest and the program.

--program FILE: a newer build for the client's self-update, as the file
servers serve a program file (the image, then the 296-byte signature
trailer whose second word is its program file id; tools/realm/newer_build.py
makes one): the realm announces that id as the current program and serves
the file under it.

Addresses: the portal, the auth server and the game server listen on
127.0.0.1 on free ports; the three file-server groups on three addresses of
127.0.0.x on the file servers' port (6112, the client's default; --file-port
changes it). The client finds its file servers by their host names,
"File1".."File12" under its base domain (--domain, by default
net.realm.test, which the client's installation must name as its
"NetworkDomain" setting):
--hosts FILE writes those names with the realm's addresses in the hosts-file
form, to be put in the resolver's place for the client alone (tools/run.sh
does that in a mount namespace of its own).

At start the realm prints the test account (never a real address: the
reserved ".test" domain), its password (a new one each run unless
--password gives it) and the client's arguments that point it at the realm;
--state FILE also writes them as JSON (mode 0600), for scripts. The peers'
log lines (logins, the character list sent, file requests, ids the realm
does not hold) go to standard error, or are appended to --log FILE. It
runs until SIGINT or SIGTERM, or until standard input ends when --stdin is
given, then ends its servers and exits 0.

The test account has the characters --characters names (default
"Aldric Varn", "Mira Holt" and "Tobin Ash"): the auth server sends them as
the account's character list when the client logs in. An empty list
(--characters "") is an account without characters, whose selection opens
character creation.

--run -- COMMAND...: runs COMMAND once the realm is up and stops the realm
when it ends, exiting with its exit code (a test program under Wine cannot
start the realm itself). The command finds the realm in its environment:
VH_REALM_AUTH, VH_REALM_PORTAL and VH_REALM_GAME (HOST:PORT), VH_REALM_ACCOUNT,
VH_REALM_PASSWORD, VH_REALM_CHARACTERS (the names, comma-separated) and
VH_REALM_LOG (the peers' log file: --log FILE, else one in the realm's own
temporary folder). The peers' log is copied to standard error when the
command fails.
"""
import argparse
import json
import os
import re
import secrets
import signal
import socket
import string
import struct
import subprocess
import sys
import tempfile
import threading
import time

HERE = os.path.dirname(os.path.abspath(__file__))
PEERS = os.path.join(os.path.dirname(HERE), "peers")
START_SECONDS = 60
STOP_SECONDS = 10

# What the client's build holds; the realm says the same so that no update
# is offered.
PROGRAM_FILE_ID = 381360
PORTAL_FILE_ID = 376457
# The realm's base domain of the server names: the client's installation
# names it in its settings (tools/realm/play.sh writes "NetworkDomain").
DEFAULT_DOMAIN = "net.realm.test"
DEFAULT_ACCOUNT = "player@realm.test"
DEFAULT_CHARACTERS = "Aldric Varn,Mira Holt,Tobin Ash"
# The auth server's answer to a login (tools/peers/loginscripts.py): e-mail
# validated (0), the licence agreement of territory 0 accepted (version 17),
# no matrix card, territory 0. The client goes from the password straight to
# the character list.
LOGIN_SCRIPT = "loginscr 0 17 0 0 0 0 0"
FILE_PORT = 6112
# The group of each "File<n>" name, n = 1..12.
FILE_NAME_GROUPS = [0, 1, 2, 0, 0, 0, 2, 2, 2, 1, 1, 1]


class RealmError(Exception):
    pass


def read_content(folder):
    """content.json of folder, checked: (manifest id, program id, files)
    with every file's absolute path. RealmError when it is not usable."""
    path = os.path.join(folder, "content.json")
    try:
        with open(path, encoding="utf-8") as f:
            content = json.load(f)
    except (OSError, ValueError) as error:
        raise RealmError("cannot read %s: %s" % (path, error))
    if not isinstance(content, dict) or not isinstance(content.get("files", []), list):
        raise RealmError("%s: not a content list" % path)
    ids = {}
    files = []
    root = os.path.realpath(folder)
    for entry in content.get("files", []):
        try:
            file_id = int(entry["id"])
            rel = str(entry["path"])
        except (KeyError, TypeError, ValueError):
            raise RealmError("%s: a file entry without an id or a path: %r" % (path, entry))
        if not 0 < file_id < 1 << 32:
            raise RealmError("%s: file id %d out of range" % (path, file_id))
        full = os.path.realpath(os.path.join(root, rel))
        if os.path.commonpath([root, full]) != root:
            raise RealmError("%s: %s lies outside the content folder" % (path, rel))
        if not os.path.isfile(full):
            raise RealmError("%s: %s is missing" % (path, rel))
        if file_id in ids:
            raise RealmError("%s: file id %d listed twice (%s, %s)" % (path, file_id, ids[file_id], rel))
        ids[file_id] = rel
        files.append({"id": file_id, "kind": str(entry.get("kind", "")),
                      "name": str(entry.get("name", "")), "path": full})

    def file_id_of(key):
        value = content.get(key, 0) or 0
        if not isinstance(value, int) or value < 0 or value >= 1 << 32:
            raise RealmError("%s: %s is not a file id" % (path, key))
        return value

    return file_id_of("manifest"), file_id_of("program"), files


def read_served(folder):
    """The file ids content.json names as served from the build (its
    "served" list; none when absent or not a list of ids)."""
    try:
        with open(os.path.join(folder, "content.json"), encoding="utf-8") as f:
            served = json.load(f).get("served", [])
    except (OSError, ValueError, AttributeError):
        return []
    if not isinstance(served, list):
        return []
    return [i for i in served if isinstance(i, int)]


PROGRAM_TRAILER_BYTES = 296
PROGRAM_TRAILER_MAGIC = 0x47534856  # "VHSG"


def read_program(path):
    """The program file id of a signed program file (its trailer's), checked
    for the trailer's magic. RealmError when it is not one."""
    try:
        with open(path, "rb") as f:
            f.seek(0, os.SEEK_END)
            size = f.tell()
            if size <= PROGRAM_TRAILER_BYTES:
                raise RealmError("%s: not a signed program file (%d bytes)" % (path, size))
            f.seek(size - PROGRAM_TRAILER_BYTES)
            magic, file_id = struct.unpack("<II", f.read(8))
    except OSError as error:
        raise RealmError("cannot read %s: %s" % (path, error))
    if magic != PROGRAM_TRAILER_MAGIC:
        raise RealmError("%s: not a signed program file (no signature trailer)" % path)
    if not 0 < file_id < 1 << 31:
        raise RealmError("%s: program file id %d out of range" % (path, file_id))
    return file_id


def free_file_addresses(port):
    """Three addresses 127.0.0.n, n+1, n+2 on which port is free (any three
    for port 0, a free one)."""
    for first in range(1, 250, 3):
        addresses = ["127.0.0.%d" % (first + k) for k in range(3)]
        sockets = []
        try:
            for address in addresses:
                s = socket.socket(socket.AF_INET, socket.SOCK_STREAM)
                sockets.append(s)
                s.bind((address, port))
            return addresses
        except OSError:
            continue
        finally:
            for s in sockets:
                s.close()
    raise RealmError("port %d is busy on every address of 127.0.0.x" % port)


def hosts_lines(addresses, domain):
    """The hosts-file lines that lead the client's file-server names to the
    realm's three groups (each name also in its fully qualified form)."""
    lines = []
    for group, address in enumerate(addresses):
        names = []
        for n, name_group in enumerate(FILE_NAME_GROUPS, 1):
            if name_group == group:
                names += ["File%d.%s" % (n, domain), "File%d.%s." % (n, domain)]
        lines.append("%s %s" % (address, " ".join(names)))
    return lines


def new_password():
    alphabet = string.ascii_letters + string.digits
    return "".join(secrets.choice(alphabet) for _ in range(12))


class Peer:
    """One test server started with --port-file; wait() reads its ports."""

    def __init__(self, name, script, args, folder, log=None):
        self.name = name
        self.port_file = os.path.join(folder, name + ".port")
        # A session of its own: a Ctrl+C at the terminal reaches the realm,
        # which then ends its servers in order.
        self.process = subprocess.Popen([sys.executable, os.path.join(PEERS, script),
                                         "--port-file", self.port_file] + args,
                                        start_new_session=True, stderr=log)
        self.control = None
        self.started = time.monotonic()
        self.ports = None

    def wait(self):
        """Waits until the server wrote its ports; they."""
        deadline = self.started + START_SECONDS
        while not os.path.exists(self.port_file):
            if self.process.poll() is not None:
                raise RealmError("the %s server ended with %d before it wrote its port"
                                 % (self.name, self.process.returncode))
            if time.monotonic() > deadline:
                raise RealmError("the %s server wrote no port in %d s" % (self.name, START_SECONDS))
            time.sleep(0.02)
        with open(self.port_file) as f:
            self.ports = [int(p) for p in f.read().replace(",", " ").split()]
        return self.ports

    def stop(self):
        if self.control is not None:
            self.control.close()
            self.control = None
        if self.process.poll() is None and self.name == "portal":
            self.process.terminate()  # the portal has no control connection
        try:
            self.process.wait(STOP_SECONDS)
        except subprocess.TimeoutExpired:
            print("realm: the %s server did not end; killed" % self.name, file=sys.stderr)
            self.process.kill()
            self.process.wait()


def connect(port):
    return socket.create_connection(("127.0.0.1", port), timeout=30)


def command(control, line):
    """Sends one control line to the file server; its answer."""
    control.sendall((line + "\n").encode())
    answer = b""
    while not answer.endswith(b"\n"):
        chunk = control.recv(4096)
        if not chunk:
            raise RealmError("the file server closed its control connection")
        answer += chunk
    answer = answer.decode().strip()
    if not answer.startswith("ok"):
        raise RealmError("the file server refused %r: %s" % (line[:80], answer))
    return answer


class Realm:
    def __init__(self, args):
        self.args = args
        self.peers = []
        self.folder = tempfile.mkdtemp(prefix="vh-realm.")

    def start(self):
        args = self.args
        manifest, program, files = read_content(args.content)
        served = read_served(args.content)
        if args.program:
            program = read_program(args.program)
            if any(f["id"] == program for f in files):
                raise RealmError("the content already holds file %d, the newer build's" % program)
            files.append({"id": program, "kind": "program", "name": "newer build",
                          "path": os.path.abspath(args.program)})
        if PORTAL_FILE_ID in served and not args.portal_dll:
            print("realm: the manifest names the login client library (file %d) but no --portal-dll "
                  "gives it: the client's start-up download will wait for it" % PORTAL_FILE_ID,
                  file=sys.stderr)
        if args.portal_dll:
            if not os.path.isfile(args.portal_dll):
                raise RealmError("no login client library at %s" % args.portal_dll)
            if any(f["id"] == PORTAL_FILE_ID for f in files):
                raise RealmError("the content already holds file %d, the login client's" % PORTAL_FILE_ID)
            files.append({"id": PORTAL_FILE_ID, "kind": "library", "name": "login client",
                          "path": os.path.abspath(args.portal_dll)})
        self.account = args.account
        self.password = args.password if args.password is not None else new_password()
        self.addresses = free_file_addresses(args.file_port)
        self.characters = [name.strip() for name in args.characters.split(",") if name.strip()]
        self.log_path = args.log or (os.path.join(self.folder, "peers.log") if args.run else None)
        log = open(self.log_path, "ab", buffering=0) if self.log_path else None
        try:
            self.start_peers(args, manifest, program, files, log)
        finally:
            if log is not None:
                log.close()  # each peer holds its own copy

    def start_peers(self, args, manifest, program, files, log):
        # The servers start at once (each is a Python start-up of its own);
        # the auth server only once the game server's address is known.
        files_peer = self.add(Peer("file", "fcpeer.py", [
            "--port", str(args.file_port), "--addresses", ",".join(self.addresses), "--log"],
            self.folder, log))
        game = self.add(Peer("game", "gcpeer.py", [], self.folder, log))
        portal = self.add(Peer("portal", "portalpeer.py", [
            "--account", self.account, "--password", self.password, "--log"], self.folder, log))

        game.control = connect(game.wait()[0])
        self.game = "127.0.0.1:%d" % game.ports[0]
        auth = self.add(Peer("auth", "authpeer.py", [
            "--script", LOGIN_SCRIPT, "--game-address", self.game, "--log",
            "--characters", ",".join(self.characters)], self.folder, log))

        files_peer.control = connect(files_peer.wait()[1])
        self.program = program or PROGRAM_FILE_ID
        command(files_peer.control, "info %d %d 0" % (self.program, manifest))
        for f in files:
            command(files_peer.control, "storedfile %d %s" % (f["id"], f["path"]))
        self.files = files
        self.file_port = files_peer.ports[0]
        self.portal = "127.0.0.1:%d" % portal.wait()[0]
        auth.control = connect(auth.wait()[0])
        self.auth = "127.0.0.1:%d" % auth.ports[0]

        self.client_args = ["-authsrv", self.auth, "-portal", self.portal, "-email", self.account]
        self.hosts = hosts_lines(self.addresses, args.domain)

    def add(self, peer):
        self.peers.append(peer)
        return peer

    def state(self):
        return {"account": self.account, "password": self.password, "portal": self.portal,
                "auth": self.auth, "game": self.game,
                "file": {"port": self.file_port, "addresses": self.addresses},
                "files": len(self.files), "client_args": self.client_args, "hosts": self.hosts,
                "characters": self.characters, "domain": self.args.domain,
                "pid": os.getpid()}

    def announce(self):
        args = self.args
        print("realm: the test realm is up", flush=False)
        print("realm: account  %s" % self.account)
        print("realm: password %s" % self.password)
        print("realm: characters %s" % ", ".join(self.characters))
        print("realm: portal %s, auth %s, game %s" % (self.portal, self.auth, self.game))
        print("realm: file servers %s on port %d, %d files" % (
            ", ".join(self.addresses), self.file_port, len(self.files)))
        if args.program:
            print("realm: a newer build is announced: program file %d" % self.program)
        print("realm: client arguments: %s" % " ".join(self.client_args))
        print("realm: the client's file-server names, for its resolver:")
        for line in self.hosts:
            print("realm:   %s" % line)
        if args.hosts:
            write_private(args.hosts, "".join(line + "\n" for line in self.hosts))
        if args.state:
            write_private(args.state, json.dumps(self.state(), indent=1) + "\n")
        if not args.run:
            print("realm: running until stopped (Ctrl+C)")
        sys.stdout.flush()

    def stop(self):
        for peer in reversed(self.peers):
            peer.stop()
        self.peers = []
        for name in os.listdir(self.folder):
            os.unlink(os.path.join(self.folder, name))
        os.rmdir(self.folder)


def write_private(path, text):
    """Writes text to path whole (a temporary name, then renamed), readable
    by its owner alone: the state holds the test account's password."""
    temp = path + ".tmp"
    fd = os.open(temp, os.O_WRONLY | os.O_CREAT | os.O_TRUNC, 0o600)
    with os.fdopen(fd, "w", encoding="utf-8") as f:
        f.write(text)
    os.replace(temp, path)


def run(realm, command):
    """Runs command beside the realm; its exit code."""
    env = dict(os.environ, VH_REALM_AUTH=realm.auth, VH_REALM_PORTAL=realm.portal,
               VH_REALM_GAME=realm.game, VH_REALM_ACCOUNT=realm.account,
               VH_REALM_PASSWORD=realm.password, VH_REALM_CHARACTERS=",".join(realm.characters),
               VH_REALM_LOG=os.path.abspath(realm.log_path))
    sys.stdout.flush()
    try:
        code = subprocess.call(command, env=env)
    except OSError as error:
        print("realm: cannot run %s: %s" % (command[0], error), file=sys.stderr)
        return 1
    if code != 0:
        print("realm: %s ended with %d; the servers' log:" % (command[0], code), file=sys.stderr)
        with open(realm.log_path, encoding="utf-8", errors="replace") as f:
            sys.stderr.write(f.read())
    return code


def main(argv):
    parser = argparse.ArgumentParser(description=__doc__.split("\n\n")[0])
    parser.add_argument("--content", required=True, help="the content folder (content.json)")
    parser.add_argument("--portal-dll", help="the login client library to serve")
    parser.add_argument("--program", help="a signed newer build to announce and serve")
    parser.add_argument("--state", help="write the realm's addresses and account here (JSON)")
    parser.add_argument("--hosts", help="write the file-server names in hosts-file form here")
    parser.add_argument("--account", default=DEFAULT_ACCOUNT)
    parser.add_argument("--password")
    parser.add_argument("--file-port", type=int, default=FILE_PORT)
    parser.add_argument("--domain", default=DEFAULT_DOMAIN, help="the client's base domain")
    parser.add_argument("--stdin", action="store_true", help="also stop when standard input ends")
    parser.add_argument("--characters", default=DEFAULT_CHARACTERS,
                        help="the test account's characters, NAME,NAME,...")
    parser.add_argument("--log", help="append the servers' log lines to this file")
    parser.add_argument("--run", action="store_true", help="run the command after -- beside the realm")
    command = []
    if "--" in argv:
        at = argv.index("--")
        argv, command = argv[:at], argv[at + 1:]
    args = parser.parse_args(argv)
    if not args.account.endswith(".test"):
        parser.error("the test account lies under the reserved .test domain")
    if args.run != bool(command):
        parser.error("--run takes a command after --, and only --run does")
    names = [name.strip() for name in args.characters.split(",") if name.strip()]
    if any(len(name) > 19 for name in names):
        parser.error("--characters: one to 19 characters a name")
    if not re.fullmatch(r"[A-Za-z0-9-]{1,63}(\.[A-Za-z0-9-]{1,63})*", args.domain) or len(args.domain) > 255:
        parser.error("--domain is not a host name")

    stop = threading.Event()
    for signum in (signal.SIGINT, signal.SIGTERM):
        signal.signal(signum, lambda *_: stop.set())
    realm = Realm(args)
    try:
        try:
            realm.start()
        except RealmError as error:
            print("realm: %s" % error, file=sys.stderr)
            return 1
        realm.announce()
        if args.run:
            return run(realm, command)
        if args.stdin:
            threading.Thread(target=lambda: (sys.stdin.read(), stop.set()), daemon=True).start()
        while not stop.wait(0.5):
            for peer in realm.peers:
                if peer.process.poll() is not None:
                    print("realm: the %s server ended with %d" % (peer.name, peer.process.returncode),
                          file=sys.stderr)
                    return 1
        print("realm: stopping", flush=True)
        return 0
    finally:
        realm.stop()
        if args.state and os.path.exists(args.state):
            os.unlink(args.state)


if __name__ == "__main__":
    sys.exit(main(sys.argv[1:]))
