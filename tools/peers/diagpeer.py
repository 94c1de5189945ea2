#!/usr/bin/env python3
"""Local hosts for the network diagnostic's tests.

    diagpeer.py --run -- COMMAND...
        Starts a web page that answers any request with a page whose body is
        203.0.113.7, a web page without body marks, a TCP listener that
        accepts and closes, and reserves a port where nothing listens; runs
        COMMAND with VH_DIAG_PEERS="page=P badpage=P open=P closed=P" (a
        program under Wine cannot start or wait for a Python process itself)
        and exits with its exit code.
    diagpeer.py --port-file PATH
        The same listeners; writes the VH_DIAG_PEERS text to PATH (whole,
        then renamed) and serves until killed.
"""
import argparse
import os
import socket
import subprocess
import sys
import threading

PAGE = (b"HTTP/1.1 200 OK\r\nContent-Type: text/html\r\nConnection: close\r\n\r\n"
        b"<html><head><title>address</title></head><body>203.0.113.7</body></html>\r\n")
BAD_PAGE = b"HTTP/1.1 200 OK\r\nConnection: close\r\n\r\n<html>203.0.113.7</html>\r\n"


def listener():
    s = socket.socket(socket.AF_INET, socket.SOCK_STREAM)
    s.bind(("127.0.0.1", 0))
    s.listen(32)
    return s


def serve(sock, answer):
    def one(conn):
        try:
            if answer is not None:
                conn.settimeout(10)
                data = b""
                while b"\r\n\r\n" not in data:
                    chunk = conn.recv(4096)
                    if not chunk:
                        break
                    data += chunk
                conn.sendall(answer)
        except OSError:
            pass
        finally:
            conn.close()

    def loop():
        while True:
            try:
                conn, _ = sock.accept()
            except OSError:
                return
            threading.Thread(target=one, args=(conn,), daemon=True).start()

    threading.Thread(target=loop, daemon=True).start()


def start():
    page, bad, open_ = listener(), listener(), listener()
    serve(page, PAGE)
    serve(bad, BAD_PAGE)
    serve(open_, None)
    # A port nobody listens on: bound, then closed. Connects to it are refused.
    closed = socket.socket(socket.AF_INET, socket.SOCK_STREAM)
    closed.bind(("127.0.0.1", 0))
    closed_port = closed.getsockname()[1]
    closed.close()
    return "page=%d badpage=%d open=%d closed=%d" % (
        page.getsockname()[1], bad.getsockname()[1], open_.getsockname()[1], closed_port)


def main():
    parser = argparse.ArgumentParser()
    parser.add_argument("--port-file")
    parser.add_argument("--run", action="store_true")
    parser.add_argument("command", nargs=argparse.REMAINDER)
    args = parser.parse_args()
    text = start()
    if args.run:
        command = args.command[1:] if args.command[:1] == ["--"] else args.command
        return subprocess.run(command, env=dict(os.environ, VH_DIAG_PEERS=text)).returncode
    if not args.port_file:
        parser.error("--port-file or --run")
    with open(args.port_file + ".tmp", "w") as f:
        f.write(text)
    os.replace(args.port_file + ".tmp", args.port_file)
    threading.Event().wait()
    return 0


if __name__ == "__main__":
    # The servers of a run share one log: each line goes out in one write,
    # so that no other server's line lands inside it.
    sys.stderr.reconfigure(write_through=False, line_buffering=True)
    sys.exit(main())
