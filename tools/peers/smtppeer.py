#!/usr/bin/env python3
"""A test mail server for the crash-report mail, on 127.0.0.1, written from
the SMTP exchange the client is meant to hold (standard library only).

    smtppeer.py --dir DIR [--wine] -- COMMAND...
    smtppeer.py --selftest

Starts one listener per script, writes "script port" lines to DIR/ports.txt
(written whole, then renamed), runs COMMAND with the environment variable
VH_SMTP_PEER naming that file (as a Wine path with --wine), and exits with
COMMAND's exit code: a Wine program cannot start or stop a Python program
itself, so the peer lives around it.

Every connection's received bytes go to DIR/<script>.bin (written whole,
then renamed) once the exchange is over, before the peer closes its side,
and the command lines it took outside the message, one a line, to
DIR/<script>.commands.
A client on a port other than 25 sends the byte 0x08 first; it is part of
the recorded bytes.

Scripts:
- normal: greeting, a three-line reply to "helo" whose last line comes only
  after a pause in which the client must stay silent (DIR/<script>.early
  records a command sent too early), 250 to "mail from" and each "rcpt to",
  354 to "data", 250 after the message's end line, 221 to "quit", close.
- reject: as normal, but 554 after the message's end line; then waits for
  the client to close.
- close: closes the connection when "data" arrives.
- silent: says nothing; writes DIR/silent.accepted once a client sent its
  lead byte, and waits for it to close.
"""
import argparse
import os
import select
import socket
import socketserver
import subprocess
import sys
import threading
import time

SCRIPTS = ("normal", "reject", "close", "silent")
END_OF_DATA = b"\r\n.\r\n"


def write_whole(path, data):
    tmp = path + ".tmp"
    with open(tmp, "wb") as f:
        f.write(data)
    os.replace(tmp, path)


class Conversation:
    def __init__(self, conn, record_dir, script):
        self.conn = conn
        self.dir = record_dir
        self.script = script
        self.received = b""
        self.pending = b""
        self.commands = []

    def line(self):
        """The next line the client sent (without CR LF); None when it closed."""
        while b"\r\n" not in self.pending:
            chunk = self.conn.recv(4096)
            if not chunk:
                return None
            self.received += chunk
            self.pending += chunk
        line, self.pending = self.pending.split(b"\r\n", 1)
        return line

    def message(self):
        """The message up to its end line; False when the client closed."""
        while END_OF_DATA not in self.pending:
            chunk = self.conn.recv(4096)
            if not chunk:
                return False
            self.received += chunk
            self.pending += chunk
        self.pending = self.pending.split(END_OF_DATA, 1)[1]
        return True

    def say(self, text):
        self.conn.sendall(text)

    def record(self):
        write_whole(os.path.join(self.dir, self.script + ".commands"),
                    b"".join(c + b"\n" for c in self.commands))
        write_whole(os.path.join(self.dir, self.script + ".bin"), self.received)

    def drain(self):
        while True:
            chunk = self.conn.recv(4096)
            if not chunk:
                return
            self.received += chunk

    def lead_byte(self):
        """A client on this port sends 0x08 first."""
        while not self.pending:
            chunk = self.conn.recv(1)
            if not chunk:
                return False
            self.received += chunk
            self.pending += chunk
        if self.pending[:1] != b"\x08":
            return False
        self.pending = self.pending[1:]
        return True

    def run(self):
        if self.script == "silent":
            # Once the lead byte is in, the client waits for the greeting.
            if self.lead_byte():
                write_whole(os.path.join(self.dir, "silent.accepted"), b"")
            self.drain()
            self.record()
            return
        if not self.lead_byte():
            self.drain()
            self.record()
            return
        self.say(b"220 peer.test ready\r\n")
        while True:
            line = self.line()
            if line is None:
                break
            self.commands.append(line)
            verb = line.split(b":", 1)[0].split(b" ", 1)[0].lower()
            if verb == b"helo":
                self.say(b"250-peer.test greets you\r\n250-SIZE 1000000\r\n")
                readable, _, _ = select.select([self.conn], [], [], 0.3)
                if readable:
                    write_whole(os.path.join(self.dir, self.script + ".early"), b"early")
                self.say(b"250 HELP\r\n")
            elif verb in (b"mail", b"rcpt"):
                self.say(b"250 ok\r\n")
            elif verb == b"data":
                if self.script == "close":
                    break
                self.say(b"354 go ahead\r\n")
                if not self.message():
                    break
                if self.script == "reject":
                    self.say(b"554 rejected\r\n")
                    self.drain()
                    break
                self.say(b"250 queued\r\n")
            elif verb == b"quit":
                self.record()
                self.say(b"221 bye\r\n")
                return
            else:
                self.say(b"500 what\r\n")
        self.record()


def make_handler(record_dir, script):
    class Handler(socketserver.BaseRequestHandler):
        def handle(self):
            try:
                Conversation(self.request, record_dir, script).run()
            except OSError:
                pass
    return Handler


class Server(socketserver.ThreadingTCPServer):
    daemon_threads = True
    allow_reuse_address = True


def start(record_dir):
    servers = {}
    for script in SCRIPTS:
        server = Server(("127.0.0.1", 0), make_handler(record_dir, script))
        threading.Thread(target=server.serve_forever, daemon=True).start()
        servers[script] = server
    lines = "".join(f"{s} {servers[s].server_address[1]}\n" for s in SCRIPTS)
    write_whole(os.path.join(record_dir, "ports.txt"), lines.encode())
    return servers


def wine_path(path):
    return "Z:" + os.path.abspath(path).replace("/", "\\")


def selftest():
    """A client written here against the normal and reject scripts."""
    import tempfile
    with tempfile.TemporaryDirectory() as d:
        servers = start(d)

        def talk(script, lines, expect_last):
            s = socket.create_connection(servers[script].server_address)
            f = s.makefile("rb")
            s.sendall(b"\x08")
            assert f.readline().startswith(b"220 ")
            got = []
            for line in lines:
                s.sendall(line)
                while True:
                    reply = f.readline()
                    if reply[3:4] != b"-":
                        break
                got.append(reply)
            s.close()
            assert got[-1].startswith(expect_last), (script, got)

        mail = [b"helo t\r\n", b"mail from:<a@t>\r\n", b"rcpt to:<b@t>\r\n", b"data\r\n",
                b"Subject: x\r\n\r\nbody\r\n..dot\r\n.\r\n"]
        talk("normal", mail + [b"quit\r\n"], b"221")
        talk("reject", mail, b"554")
        with open(os.path.join(d, "normal.bin"), "rb") as f:
            assert f.read().startswith(b"\x08helo t\r\n")
        with open(os.path.join(d, "normal.commands"), "rb") as f:
            assert f.read() == b"helo t\nmail from:<a@t>\nrcpt to:<b@t>\ndata\nquit\n"
        assert not os.path.exists(os.path.join(d, "normal.early"))
        # The reject script records once the client has closed: wait for it,
        # so the folder is not removed under the server's write.
        rejected = os.path.join(d, "reject.bin")
        deadline = time.monotonic() + 10
        while not os.path.exists(rejected) and time.monotonic() < deadline:
            time.sleep(0.01)
        with open(rejected, "rb") as f:
            assert f.read().startswith(b"\x08helo t\r\n")
    print("smtppeer selftest passed")
    return 0


def main():
    parser = argparse.ArgumentParser()
    parser.add_argument("--dir")
    parser.add_argument("--wine", action="store_true")
    parser.add_argument("--selftest", action="store_true")
    parser.add_argument("command", nargs=argparse.REMAINDER)
    args = parser.parse_args()
    if args.selftest:
        return selftest()
    command = args.command[1:] if args.command[:1] == ["--"] else args.command
    if not args.dir or not command:
        parser.error("--dir and a command are needed")
    os.makedirs(args.dir, exist_ok=True)
    for name in os.listdir(args.dir):
        os.remove(os.path.join(args.dir, name))
    start(args.dir)
    ports = os.path.join(args.dir, "ports.txt")
    env = dict(os.environ)
    env["VH_SMTP_PEER"] = wine_path(ports) if args.wine else ports
    return subprocess.call(command, env=env)


if __name__ == "__main__":
    # The servers of a run share one log: each line goes out in one write,
    # so that no other server's line lands inside it.
    sys.stderr.reconfigure(write_through=False, line_buffering=True)
    sys.exit(main())
