"""The connection loop the test servers share.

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
