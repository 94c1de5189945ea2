"""What the test servers of the message protocol share: the connection loop
and the enciphered link.

A server listens on 127.0.0.1 and writes its port to the port file it was
given (whole: written under a temporary name, then renamed), followed by the
ports of any further sockets it holds, separated by spaces. Its first
connection is the control connection (withpeers.py opens it): when that one
closes, the process ends. Every later connection is a client, served on a
thread of its own.
"""
import os
import socket
import threading

import msg_test_key as key
import msgproto as mp


def recv_exact(conn, n):
    """n bytes from conn; EOFError when it closes first."""
    data = b""
    while len(data) < n:
        chunk = conn.recv(n - len(data))
        if not chunk:
            raise EOFError
        data += chunk
    return data


class ServerLink:
    """A client connection after the server half of the key agreement, RC4
    both ways: client messages are decoded against client_rows (bit 15 of the
    id word masked), server messages encoded from server_rows."""

    def __init__(self, conn, client_rows, server_rows):
        self.conn = conn
        self.client_rows, self.server_rows = client_rows, server_rows
        head = recv_exact(conn, 2)
        if head[0] != mp.HANDSHAKE_PUBLIC or not 2 <= head[1] <= 66:
            raise EOFError
        public = recv_exact(conn, head[1] - 2)
        agreed = mp.server_agreed(key.P, key.Y, public)
        reply = os.urandom(20)
        conn.sendall(bytes([mp.HANDSHAKE_REPLY, 22]) + reply)
        k = mp.cipher_key(agreed, reply)
        self.incoming, self.outgoing = mp.Rc4(k), mp.Rc4(k)
        self.pending = b""

    def send_clear(self, data):
        self.conn.sendall(self.outgoing.process(data))

    def send(self, mid, values):
        self.send_clear(mp.encode(self.server_rows[mid], values))

    def read(self):
        """The next client message (id, values); EOFError when it closed."""
        while True:
            if self.pending:
                reader = mp.Reader(self.pending)
                try:
                    _, mid, values = mp.decode(self.client_rows, reader, 0x7FFF)
                    self.pending = self.pending[reader.pos:]
                    return mid, values
                except EOFError:
                    pass
            chunk = self.conn.recv(65536)
            if not chunk:
                raise EOFError
            self.pending += self.incoming.process(chunk)


def serve(port_file, serve_client, also=(), client_args=tuple):
    """Serves until the control connection closes; never returns.

    serve_client(conn, *client_args()) serves one client. client_args is
    called on the accepting thread, in the order the clients arrive, so
    that values drawn from one seeded generator are the same on every run.
    also: further bound sockets whose ports follow the listener's.
    """
    listener = socket.socket(socket.AF_INET, socket.SOCK_STREAM)
    listener.bind(("127.0.0.1", 0))
    listener.listen(16)
    ports = [listener.getsockname()[1]] + [sock.getsockname()[1] for sock in also]
    temp = port_file + ".tmp"
    with open(temp, "w") as f:
        f.write(" ".join("%d" % port for port in ports))
    os.replace(temp, port_file)
    control, _ = listener.accept()

    def watch():
        try:
            while control.recv(1):
                pass
        finally:
            os._exit(0)

    threading.Thread(target=watch, daemon=True).start()
    while True:
        conn, _ = listener.accept()
        threading.Thread(target=serve_client, args=(conn,) + tuple(client_args()),
                         daemon=True).start()
