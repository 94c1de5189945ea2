#!/usr/bin/env python3
"""A test file server for the client's file-server connections.

    fcpeer.py --run -- COMMAND...    serve while COMMAND runs; exit with its code
    fcpeer.py --port-file PATH [--port N] [--addresses A,B,C] [--log]
                                     serve until the control connection closes
    fcpeer.py --selftest             a client written here against the peer

The peer listens on 127.0.0.1, 127.0.0.2 and 127.0.0.3 on one port, so that
three host-name groups can point at three servers, and on a control port of
127.0.0.1. With --run it puts "PORT,CONTROLPORT" into the environment
variable VH_FCPEER of COMMAND (a Wine program can neither wait for nor kill
a peer it starts); with --port-file it writes the same text to PATH (whole,
then renamed). --port serves on that port in place of a free one (the
client's file-server port is 6112), --addresses on three other loopback
addresses, and --log writes a line to standard error for every request and
for every file id the peer does not hold.

Protocol, all integers little-endian. The client sends a 21-byte hello
(1, four 0 bytes, then a 16-byte packet: seq 0xF1, type 0, size 16,
program id, 0, 0); after it both sides send packets
[seq u8][type u8][size u16, header included][payload]. The server's seq is
the last one it received from the client.
  client: 3 request {u32 file id, u32 delta base}*n, 7 acknowledge u32 bytes,
          8 keep-alive, 15 cancel, 16 window {u32 4, u32 bytes}
  server: 2 server info (32 bytes: +4 info value, +8 manifest file id,
          +12 program file id, +28 replacement program file id),
          5 file header (+4 file id, +8 output bytes, +12 compressed bytes,
          +16 checksum), 6 file data, 15 request reset (+4 file id)
The server sends file data up to the window (16384 at first) beyond what the
client acknowledged, then waits for an acknowledgement.

Control commands, one line each, answered by one line beginning "ok":
  reset                          forget files, scripts and statistics
  info PROGRAM MANIFEST VALUE    the server info values
  file ID DELTA OUTPUT CHECKSUM HEX
                                 serve these bytes for a request of ID
                                 against DELTA (0: the whole file)
  stored ID HEX                  serve ID whole as stored content; the checksum
                                 is CRC-32 of the content then the id
  storedfile ID PATH             the same with the bytes of the file at PATH
  gen ID SIZE SEED               stored content of SIZE pseudo-random bytes
  script ADDR NAME               how the server at ADDR behaves:
                                   normal, silent (no server info),
                                   stall:N (sends no more than N bytes of
                                   a file until the client cancels),
                                   hostile:MUTATION:SEED (see HOSTILE)
  delay MS                       hold each acknowledgement MS milliseconds
                                 before it takes effect (a longer round trip;
                                 reset makes it 0)
  stats                          "ok" and key=value pairs (see Stats.line)
"""
import argparse
import os
import random
import socket
import struct
import subprocess
import sys
import threading
import time
import zlib

ADDRESSES = ["127.0.0.1", "127.0.0.2", "127.0.0.3"]
HELLO = bytes([1, 0, 0, 0, 0, 0xF1, 0, 16, 0]) + struct.pack("<III", 1, 0, 0)
FIRST_SEQ = 0xF1
START_WINDOW = 16384
MAX_PAYLOAD = 32768
FILE_MAX = 0x3F00000

# Mutations of the hostile script, each a rule the client must hold to.
HOSTILE = ["size3", "size32773", "seqjump", "badtype", "shortinfo", "wrongid",
           "pastsize", "headertwice", "truncate", "earlyclose", "huge", "oversize",
           "zerosize", "garbage", "halfheader", "shortreset", "shortnop"]


def packet(seq, ptype, payload=b"", size=None):
    if size is None:
        size = 4 + len(payload)
    return struct.pack("<BBH", seq & 0xFF, ptype, size & 0xFFFF) + payload


def checksum(content, file_id):
    return zlib.crc32(content + struct.pack("<I", file_id)) & 0xFFFFFFFF


def stored_file(file_id, content):
    """A stored file: the bytes go as they are, checked by CRC-32."""
    return {"output": len(content), "checksum": checksum(content, file_id), "data": content}


def recv_exact(conn, n):
    data = b""
    while len(data) < n:
        chunk = conn.recv(n - len(data))
        if not chunk:
            raise EOFError
        data += chunk
    return data


class Stats:
    def __init__(self, addresses=ADDRESSES):
        self.addresses = list(addresses)
        self.connections = {a: 0 for a in addresses}
        self.ended = {a: 0 for a in addresses}
        self.hello = ""
        self.requests = []      # (file id, delta) in arrival order
        self.acks = 0
        self.acked = 0
        self.sent = 0           # data bytes sent
        self.windows = []
        self.keepalives = 0
        self.cancels = 0
        self.mutations = 0      # hostile mutations carried out

    def line(self):
        return " ".join([
            "connections=" + ",".join(str(self.connections[a]) for a in self.addresses),
            "ended=" + ",".join(str(self.ended[a]) for a in self.addresses),
            "hello=" + (self.hello or "-"),
            "requests=" + (",".join("%x/%x" % r for r in self.requests) or "-"),
            "acks=%d" % self.acks, "acked=%d" % self.acked, "sent=%d" % self.sent,
            "windows=" + (",".join(str(w) for w in self.windows) or "-"),
            "keepalives=%d" % self.keepalives, "cancels=%d" % self.cancels,
            "mutations=%d" % self.mutations])


class Peer:
    def __init__(self, port=0, addresses=None, log=False):
        self.lock = threading.Condition()
        self.addresses = list(addresses or ADDRESSES)
        self.log = log
        self.reset()
        self.listeners = []
        self.port = port
        for address in self.addresses:
            s = socket.socket(socket.AF_INET, socket.SOCK_STREAM)
            s.setsockopt(socket.SOL_SOCKET, socket.SO_REUSEADDR, 1)
            s.bind((address, self.port))
            s.listen(16)
            self.port = s.getsockname()[1]
            self.listeners.append((address, s))
        self.control = socket.socket(socket.AF_INET, socket.SOCK_STREAM)
        self.control.bind(("127.0.0.1", 0))
        self.control.listen(4)
        self.control_port = self.control.getsockname()[1]
        self.stopping = False

    def reset(self):
        with self.lock:
            self.files = {}        # (file id, delta) -> {"output", "checksum", "data"}
            self.scripts = {}
            self.info = (381360, 4097, 0)
            self.ack_delay = 0.0   # seconds each acknowledgement is held
            self.stats = Stats(self.addresses)
            self.lock.notify_all()

    def start(self):
        for address, s in self.listeners:
            threading.Thread(target=self.accept_loop, args=(address, s), daemon=True).start()

    def accept_loop(self, address, s):
        while not self.stopping:
            try:
                conn, _ = s.accept()
            except OSError:
                return
            with self.lock:
                self.stats.connections[address] += 1
                script = self.scripts.get(address, "normal")
            if self.log:
                print("fcpeer: a client connected to %s" % address, file=sys.stderr, flush=True)
            threading.Thread(target=self.serve, args=(address, conn, script), daemon=True).start()

    # -- control ---------------------------------------------------------

    def control_loop(self, once=False):
        """Serves control connections one after another; with once, ends
        when the first one closes (the test program has ended)."""
        while True:
            conn, _ = self.control.accept()
            with conn:
                self.control_connection(conn)
            if once:
                return

    def control_connection(self, conn):
        buf = b""
        while True:
            try:
                chunk = conn.recv(65536)
            except OSError:
                return
            if not chunk:
                return
            buf += chunk
            while b"\n" in buf:
                line, buf = buf.split(b"\n", 1)
                conn.sendall((self.command(line.decode().strip()) + "\n").encode())

    def command(self, line):
        words = line.split()
        if not words:
            return "error empty"
        try:
            op = words[0]
            if op == "reset":
                self.reset()
            elif op == "info":
                with self.lock:
                    self.info = tuple(int(w, 0) for w in words[1:4])
            elif op == "file":
                file_id, delta, output, crc = (int(w, 0) for w in words[1:5])
                data = bytes.fromhex(words[5]) if len(words) > 5 else b""
                with self.lock:
                    self.files[(file_id, delta)] = {"output": output, "checksum": crc,
                                                    "data": data}
            elif op == "stored":
                file_id = int(words[1], 0)
                data = bytes.fromhex(words[2]) if len(words) > 2 else b""
                with self.lock:
                    self.files[(file_id, 0)] = stored_file(file_id, data)
            elif op == "storedfile":
                file_id = int(words[1], 0)
                path = line.split(None, 2)[2]
                with open(path, "rb") as f:
                    data = f.read()
                with self.lock:
                    self.files[(file_id, 0)] = stored_file(file_id, data)
            elif op == "gen":
                file_id, size, seed = (int(w, 0) for w in words[1:4])
                rng = random.Random(seed)
                data = bytes(rng.getrandbits(8) for _ in range(size))
                with self.lock:
                    self.files[(file_id, 0)] = stored_file(file_id, data)
            elif op == "script":
                with self.lock:
                    self.scripts[words[1]] = words[2]
            elif op == "delay":
                delay = float(words[1])
                if delay < 0:
                    return "error negative delay"
                with self.lock:
                    self.ack_delay = delay / 1000
            elif op == "stats":
                with self.lock:
                    return "ok " + self.stats.line()
            else:
                return "error unknown command"
        except (IndexError, ValueError, OSError) as e:
            return "error " + str(e)
        return "ok"

    # -- one connection ----------------------------------------------------

    def serve(self, address, conn, script):
        try:
            with conn:
                conn.setsockopt(socket.IPPROTO_TCP, socket.TCP_NODELAY, 1)
                Connection(self, address, conn, script).run()
        except (EOFError, OSError):
            pass
        finally:
            with self.lock:
                self.stats.ended[address] += 1
                self.lock.notify_all()


class Connection:
    def __init__(self, peer, address, conn, script):
        self.peer = peer
        self.address = address
        self.conn = conn
        self.script = script.split(":")
        self.seq = FIRST_SEQ        # the last seq received
        self.window = START_WINDOW
        self.unacked = 0
        self.queue = []             # (file id, delta) requested, not yet started
        self.current = None         # [file id, record, offset]
        self.buf = b""
        self.stall = int(self.script[1]) if self.script[0] == "stall" else None
        self.cancelled = False

    def send(self, data):
        self.conn.sendall(data)

    def run(self):
        hello = recv_exact(self.conn, len(HELLO))
        with self.peer.lock:
            self.peer.stats.hello = hello.hex()
        if hello != HELLO:
            return
        kind = self.script[0]
        mutation = self.script[1] if kind == "hostile" else ""
        seed = int(self.script[2]) if kind == "hostile" and len(self.script) > 2 else 0
        self.rng = random.Random(seed)
        if kind == "silent":
            while self.conn.recv(4096):
                pass
            return
        if mutation in ("earlyclose", "shortinfo"):
            self.mutated()
            if mutation == "shortinfo":
                self.send(packet(self.seq, 2, bytes(16)))
                self.drain()
            return
        self.send_info()
        while True:
            self.pump()
            if mutation and self.queue:
                self.mutated()
                self.hostile(mutation)
                return

    def mutated(self):
        with self.peer.lock:
            self.peer.stats.mutations += 1

    def drain(self):
        """Reads until the client closes, so that the close is the client's."""
        self.conn.settimeout(10)
        try:
            while self.conn.recv(4096):
                pass
        except OSError:
            pass

    def send_info(self):
        program, manifest, value = self.peer.info
        payload = struct.pack("<III", value, manifest, program) + bytes(12) + struct.pack("<I", 0)
        self.send(packet(self.seq, 2, payload))

    def pump(self):
        """Sends what the window allows, then reads one batch of packets."""
        while self.can_send():
            self.send_some()
        self.conn.settimeout(None if not self.wants_to_send() else 0.5)
        try:
            chunk = self.conn.recv(65536)
        except socket.timeout:
            return
        if not chunk:
            raise EOFError
        self.buf += chunk
        while len(self.buf) >= 4:
            seq, ptype, size = struct.unpack_from("<BBH", self.buf)
            if size < 4:
                raise EOFError
            if len(self.buf) < size:
                break
            body, self.buf = self.buf[4:size], self.buf[size:]
            if ptype == 7 and self.peer.ack_delay:
                time.sleep(self.peer.ack_delay)
            self.seq = seq
            self.handle(ptype, body)

    def handle(self, ptype, body):
        stats = self.peer.stats
        with self.peer.lock:
            if ptype == 3:
                for i in range(0, len(body) - 7, 8):
                    entry = struct.unpack_from("<II", body, i)
                    stats.requests.append(entry)
                    self.queue.append(entry)
                    if self.peer.log:
                        held = (entry in self.peer.files or (entry[0], 0) in self.peer.files)
                        print("fcpeer: request for file %u (delta %u) at %s%s" % (
                            entry[0], entry[1], self.address, "" if held else ": not held"),
                            file=sys.stderr, flush=True)
            elif ptype == 7 and len(body) >= 4:
                acked = struct.unpack_from("<I", body)[0]
                stats.acks += 1
                stats.acked += acked
                self.unacked = max(0, self.unacked - acked)
            elif ptype == 8:
                stats.keepalives += 1
            elif ptype == 15:
                stats.cancels += 1
                self.cancelled = True
                self.queue = []
                reset_id = self.current[0] if self.current else 0
                self.send(packet(self.seq, 15, struct.pack("<I", reset_id)))
            elif ptype == 16 and len(body) >= 8:
                self.window = struct.unpack_from("<I", body, 4)[0]
                stats.windows.append(self.window)

    def wants_to_send(self):
        return self.current is not None or bool(self.queue)

    def can_send(self):
        if (self.stall is not None and not self.cancelled and self.current is not None
                and self.current[2] >= self.stall):
            return False
        return self.wants_to_send() and self.unacked < self.window

    def next_file(self):
        while self.queue and self.current is None:
            file_id, delta = self.queue.pop(0)
            with self.peer.lock:
                record = self.peer.files.get((file_id, delta)) or self.peer.files.get((file_id, 0))
            if record is None or not record["data"]:
                continue
            self.send(packet(self.seq, 5, struct.pack(
                "<IIII", file_id, record["output"], len(record["data"]), record["checksum"])))
            self.current = [file_id, record, 0]

    def send_some(self):
        if self.current is None:
            self.next_file()
            if self.current is None:
                return
        file_id, record, offset = self.current
        data = record["data"]
        n = min(len(data) - offset, self.window - self.unacked, MAX_PAYLOAD)
        if self.stall is not None and not self.cancelled:
            n = min(n, self.stall - offset)
        self.send(packet(self.seq, 6, data[offset:offset + n]))
        self.unacked += n
        with self.peer.lock:
            self.peer.stats.sent += n
        self.current[2] += n
        if self.current[2] >= len(data):
            self.current = None

    # -- hostile ------------------------------------------------------------

    def hostile(self, mutation):
        """Breaks one rule on the first request, then waits for the client to
        close (a client that does not close is caught by the test)."""
        rng = self.rng
        file_id, _ = self.queue[0]
        header = lambda fid, out, comp: packet(self.seq, 5, struct.pack("<IIII", fid, out, comp, 0))
        if mutation == "size3":
            self.send(struct.pack("<BBH", self.seq, 1, 3))
        elif mutation == "size32773":
            self.send(struct.pack("<BBH", self.seq, 6, 32773) + bytes(rng.randrange(0, 64)))
        elif mutation == "seqjump":
            self.send(packet(self.seq + 2, 1, bytes(4)))
        elif mutation == "badtype":
            self.send(packet(self.seq, rng.choice([0, 3, 4, 7, 8, 10, 11, 12, 13, 14, 16, 255]),
                             bytes(16)))
        elif mutation == "wrongid":
            data = bytes(rng.randrange(1, 3000))
            self.send(header(file_id + 1000, len(data), len(data)) + packet(self.seq, 6, data))
        elif mutation == "pastsize":
            n = rng.randrange(1, 2000)
            self.send(header(file_id, n, n) + packet(self.seq, 6, bytes(n + rng.randrange(1, 100))))
        elif mutation == "headertwice":
            self.send(header(file_id, 100, 100) + packet(self.seq, 6, bytes(50)) +
                      header(file_id, 100, 100))
        elif mutation == "truncate":
            n = rng.randrange(2, 5000)
            whole = header(file_id, n, n) + packet(self.seq, 6, bytes(n))
            self.send(whole[:rng.randrange(1, len(whole) - 1)])
            return  # and close mid-packet
        elif mutation == "huge":
            self.send(header(file_id, FILE_MAX, FILE_MAX))
            for _ in range(4):
                self.send(packet(self.seq, 6, bytes(16000)))
            return  # and close mid-file
        elif mutation == "oversize":
            self.send(header(file_id, FILE_MAX + 1, 10))
        elif mutation == "zerosize":
            self.send(header(file_id, 10, 0))
        elif mutation == "garbage":
            self.send(bytes(rng.getrandbits(8) for _ in range(rng.randrange(4, 4000))))
        elif mutation == "halfheader":
            self.send(packet(self.seq, 5, bytes(8)))
        elif mutation == "shortreset":
            self.send(packet(self.seq, 15, bytes(rng.randrange(0, 4))))
        elif mutation == "shortnop":
            self.send(packet(self.seq, 1, bytes(rng.randrange(0, 4))))
        self.drain()


def run(command):
    peer = Peer()
    peer.start()
    env = dict(os.environ, VH_FCPEER="%d,%d" % (peer.port, peer.control_port))
    threading.Thread(target=peer.control_loop, daemon=True).start()
    return subprocess.call(command, env=env)


# -- selftest: a small client of our own ---------------------------------------

class Client:
    def __init__(self, address, port):
        self.sock = socket.create_connection((address, port), timeout=10)
        self.sock.sendall(HELLO)
        self.seq = FIRST_SEQ
        self.buf = b""

    def packet(self):
        while True:
            if len(self.buf) >= 4:
                seq, ptype, size = struct.unpack_from("<BBH", self.buf)
                if size < 4 or size > 32772:
                    return (seq, ptype, None)
                if len(self.buf) >= size:
                    body, self.buf = self.buf[4:size], self.buf[size:]
                    return (seq, ptype, body)
            chunk = self.sock.recv(65536)
            if not chunk:
                return None
            self.buf += chunk

    def send(self, ptype, payload=b""):
        self.sock.sendall(packet(self.seq, ptype, payload))


def selftest():
    peer = Peer()
    peer.start()
    control = peer.command
    control("gen 7 100000 3")
    expect = peer.files[(7, 0)]
    # Normal: the file arrives whole, in windows, with acknowledgements.
    c = Client("127.0.0.1", peer.port)
    seq, ptype, body = c.packet()
    assert (seq, ptype, len(body)) == (FIRST_SEQ, 2, 28), (seq, ptype)
    assert struct.unpack_from("<I", body, 8)[0] == 381360
    c.seq += 1
    c.send(3, struct.pack("<II", 7, 0))
    got, unacked = b"", 0
    seq, ptype, body = c.packet()
    assert ptype == 5 and struct.unpack_from("<I", body)[0] == 7
    while len(got) < len(expect["data"]):
        seq, ptype, body = c.packet()
        assert ptype == 6 and seq == c.seq
        got += body
        unacked += len(body)
        assert unacked <= START_WINDOW
        if unacked == START_WINDOW:
            c.send(7, struct.pack("<I", unacked))
            unacked = 0
    assert got == expect["data"]
    assert checksum(got, 7) == expect["checksum"]
    c.sock.close()
    # Delayed: each acknowledgement is held, so every window after the first
    # costs at least the delay.
    assert control("delay 30") == "ok"
    c = Client("127.0.0.1", peer.port)
    c.packet()
    c.seq += 1
    c.send(3, struct.pack("<II", 7, 0))
    start, got, unacked = time.monotonic(), 0, 0
    c.packet()
    while got < len(expect["data"]):
        body = c.packet()[2]
        got += len(body)
        unacked += len(body)
        if unacked == START_WINDOW:
            c.send(7, struct.pack("<I", unacked))
            unacked = 0
    windows = (len(expect["data"]) - 1) // START_WINDOW
    assert time.monotonic() - start >= windows * 0.030, time.monotonic() - start
    c.sock.close()
    control("reset")
    assert peer.ack_delay == 0
    control("gen 7 100000 3")
    # Hostile: each mutation is carried out once per connection, and the peer
    # ends the connection or waits for the client to end it.
    for n, mutation in enumerate(HOSTILE, 1):
        control("script 127.0.0.2 hostile:%s:1" % mutation)
        c = Client("127.0.0.2", peer.port)
        if mutation not in ("earlyclose", "shortinfo"):
            assert c.packet()[1] == 2, mutation
            c.seq += 1
            c.send(3, struct.pack("<II", 7, 0))
        c.packet()
        assert peer.stats.mutations == n, mutation
        c.sock.close()
    peer.stopping = True
    print("fcpeer selftest passed")
    return 0


def main():
    if len(sys.argv) > 1 and sys.argv[1] == "--run":
        command = sys.argv[2:]
        if command[:1] == ["--"]:
            command = command[1:]
        if not command:
            sys.exit("fcpeer.py --run -- COMMAND...")
        return run(command)
    parser = argparse.ArgumentParser()
    parser.add_argument("--port-file")
    parser.add_argument("--port", type=int, default=0)
    parser.add_argument("--addresses", help="three loopback addresses, separated by commas")
    parser.add_argument("--log", action="store_true")
    parser.add_argument("--selftest", action="store_true")
    args = parser.parse_args()
    if args.selftest:
        return selftest()
    if args.port_file:
        addresses = args.addresses.split(",") if args.addresses else None
        if addresses is not None and len(addresses) != 3:
            parser.error("--addresses takes three addresses")
        peer = Peer(args.port, addresses, args.log)
        tmp = args.port_file + ".tmp"
        with open(tmp, "w") as f:
            f.write("%d,%d\n" % (peer.port, peer.control_port))
        os.replace(tmp, args.port_file)
        peer.start()
        peer.control_loop(once=True)
        return 0
    parser.error("one of --run, --port-file, --selftest")
    return 2


if __name__ == "__main__":
    # The servers of a run share one log: each line goes out in one write,
    # so that no other server's line lands inside it.
    sys.stderr.reconfigure(write_through=False, line_buffering=True)
    sys.exit(main())
