#!/usr/bin/env python3
"""A test server for the message connections: the server half of the key
agreement, RC4 both ways and the test protocol's codec (msgproto.py).

    msgpeer.py --port-file PATH [--script normal|hostile] [--seed N]

Listens on 127.0.0.1, writes its port to PATH (written whole, then renamed)
and takes the first connection as its control connection: it ends itself
when that one closes (a Wine program cannot wait for or kill it). Every
later connection is a client:

- normal: answers the public value with a key reply, then decodes every
  message (bit 15 of the id word masked) and sends it back re-encoded.
- hostile: after the key reply, answers each message with a broken one
  chosen by the seed: an unknown id, a count or length above its maximum, a
  repeat count above its maximum, or flipped enciphered bytes of the id word;
  or, with the seed's low bit set, a bad handshake record in place of the
  key reply.

--selftest runs a client written here against both scripts and exits 0.
"""
import argparse
import os
import random
import socket
import sys
import threading

sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
import msgproto as mp  # noqa: E402
import msg_test_key as key  # noqa: E402
import peerserve  # noqa: E402
from peerserve import recv_exact  # noqa: E402

BAD_HANDSHAKES = [bytes([1, 21]) + bytes(19), bytes([3, 2]), bytes([0, 2]),
                  bytes([2, 6, 9, 0, 0, 0])]


def hostile_message(rng, mid):
    """Clear bytes that break a rule of the test table."""
    choice = rng.randrange(5)
    if choice == 0:
        return rng.choice([0, 9, 11, 199, 201, 0xFFFF]).to_bytes(2, "little")
    if choice == 1:
        return bytes([6, 0]) + rng.randrange(32, 0x10000).to_bytes(2, "little")
    if choice == 2:
        return bytes([5, 0]) + rng.randrange(11, 0x10000).to_bytes(2, "little")
    if choice == 3:
        return bytes([8, 0, rng.randrange(129, 256)])
    return bytes([7, 0, 0, 0, 0, 0, rng.randrange(2, 256)])


def serve_client(conn, script, rng):
    with conn:
        head = recv_exact(conn, 2)
        if head[0] != mp.HANDSHAKE_PUBLIC or not 2 <= head[1] <= 66:
            return
        public = recv_exact(conn, head[1] - 2)
        if script == "hostile" and rng.random() < 0.5:
            conn.sendall(rng.choice(BAD_HANDSHAKES))
            return
        agreed = mp.server_agreed(key.P, key.Y, public)
        reply = bytes(rng.randrange(256) for _ in range(20))
        conn.sendall(bytes([mp.HANDSHAKE_REPLY, 22]) + reply)
        k = mp.cipher_key(agreed, reply)
        incoming, outgoing = mp.Rc4(k), mp.Rc4(k)
        pending = b""
        while True:
            chunk = conn.recv(65536)
            if not chunk:
                return
            pending += incoming.process(chunk)
            while pending:
                reader = mp.Reader(pending)
                try:
                    _, mid, values = mp.decode(mp.TEST_TABLE, reader, 0x7FFF)
                except EOFError:
                    break
                except mp.DecodeError:
                    return
                pending = pending[reader.pos:]
                if script == "hostile":
                    out = outgoing.process(hostile_message(rng, mid))
                    if rng.random() < 0.2:
                        out = bytes([out[0] ^ 0x80]) + out[1:]
                else:
                    out = outgoing.process(mp.encode(mp.TEST_TABLE[mid], values))
                conn.sendall(out)


def serve(port_file, script, seed):
    rng = random.Random(seed)
    peerserve.serve(port_file, serve_client,
                    client_args=lambda: (script, random.Random(rng.getrandbits(32))))


def selftest():
    """A client written here: every known-answer case both ways, then the
    hostile script must answer with bytes that break a rule."""
    import subprocess
    import tempfile
    sys.path[:0] = [os.path.join(os.path.dirname(os.path.abspath(__file__)), "..", d) for d in ("refs",)]
    import gen_msg_vectors as gen
    block = gen.key_block(key.P, key.Y)
    for script in ("normal", "hostile"):
        with tempfile.TemporaryDirectory() as tmp:
            port_file = os.path.join(tmp, "port")
            peer = subprocess.Popen([sys.executable, os.path.abspath(__file__), "--port-file",
                                     port_file, "--script", script, "--seed", "7"])
            try:
                for _ in range(200):
                    if os.path.exists(port_file):
                        break
                    threading.Event().wait(0.05)
                port = int(open(port_file).read())
                control = socket.create_connection(("127.0.0.1", port))
                broken = 0
                for attempt in range(8):
                    conn = socket.create_connection(("127.0.0.1", port))
                    conn.settimeout(10)
                    record, agreed = mp.client_public_record(block, bytes([attempt]) * 20)
                    conn.sendall(record)
                    head = recv_exact(conn, 2)
                    if head != bytes([1, 22]):
                        assert script == "hostile", head
                        broken += 1
                        continue
                    k = mp.cipher_key(agreed, recv_exact(conn, 20))
                    out, inc = mp.Rc4(k), mp.Rc4(k)
                    for mid, values in gen.cases():
                        wire = mp.encode(mp.TEST_TABLE[mid], values, mid | 0x8000)
                        conn.sendall(out.process(wire))
                        if script == "normal":
                            back = inc.process(recv_exact(conn, len(wire)))
                            assert back == mp.encode(mp.TEST_TABLE[mid], values), mid
                        else:
                            data = inc.process(conn.recv(65536))
                            try:
                                mp.decode(mp.TEST_TABLE, mp.Reader(data))
                            except (mp.DecodeError, EOFError):
                                broken += 1
                            break
                    conn.close()
                assert script == "normal" or broken == 8, broken
                control.close()
                peer.wait(10)
            finally:
                if peer.poll() is None:
                    peer.kill()
    print("msgpeer selftest passed")
    return 0


def main():
    parser = argparse.ArgumentParser()
    parser.add_argument("--port-file")
    parser.add_argument("--script", choices=("normal", "hostile"), default="normal")
    parser.add_argument("--seed", type=int, default=1)
    parser.add_argument("--selftest", action="store_true")
    args = parser.parse_args()
    if args.selftest:
        return selftest()
    serve(args.port_file, args.script, args.seed)
    return 0


if __name__ == "__main__":
    # The servers of a run share one log: each line goes out in one write,
    # so that no other server's line lands inside it.
    sys.stderr.reconfigure(write_through=False, line_buffering=True)
    sys.exit(main())
