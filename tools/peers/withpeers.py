#!/usr/bin/env python3
"""Runs a command beside test servers on 127.0.0.1.

    withpeers.py --peer NAME=SCRIPT[,ARG...] [--peer ...] -- COMMAND [ARG...]

Each peer script is started as `SCRIPT --port-file FILE ARG...`; once it has
written its port, this driver opens the peer's control connection (the
script's first connection) and passes what the script wrote (its port, then
any further ports it holds, separated by spaces) to the command in the
environment as VH_PEER_<NAME> (upper case). When the command ends, the
control connections close, which ends the peers; a peer still running after
10 seconds is killed. The exit code is the command's, or 1 when a peer could
not be started.

A Windows test program under Wine cannot start or wait for a Linux program
itself, so the test runner does it here.
"""
import os
import socket
import subprocess
import sys
import tempfile
import time

START_SECONDS = 60


def start_peer(name, spec, folder):
    script, *args = spec.split(",")
    port_file = os.path.join(folder, name + ".port")
    process = subprocess.Popen([sys.executable, script, "--port-file", port_file] + args)
    deadline = time.monotonic() + START_SECONDS
    while not os.path.exists(port_file):
        if process.poll() is not None:
            raise RuntimeError("peer %s ended with %d before it wrote its port"
                               % (name, process.returncode))
        if time.monotonic() > deadline:
            process.kill()
            raise RuntimeError("peer %s wrote no port in %d s" % (name, START_SECONDS))
        time.sleep(0.02)
    with open(port_file) as f:
        ports = f.read().split()
    control = socket.create_connection(("127.0.0.1", int(ports[0])))
    return process, control, " ".join(ports)


def main(argv):
    if "--" not in argv:
        print(__doc__, file=sys.stderr)
        return 2
    split = argv.index("--")
    options, command = argv[:split], argv[split + 1:]
    specs = []
    while options:
        if options[0] != "--peer" or len(options) < 2 or "=" not in options[1]:
            print("withpeers.py: expected --peer NAME=SCRIPT[,ARG...]", file=sys.stderr)
            return 2
        specs.append(options[1].split("=", 1))
        options = options[2:]

    peers = []
    env = dict(os.environ)
    with tempfile.TemporaryDirectory() as folder:
        try:
            for name, spec in specs:
                process, control, port = start_peer(name, spec, folder)
                peers.append((name, process, control))
                env["VH_PEER_" + name.upper()] = port
            result = subprocess.call(command, env=env)
        except RuntimeError as error:
            print("withpeers.py: %s" % error, file=sys.stderr)
            result = 1
        finally:
            for _, _, control in peers:
                control.close()
            for name, process, _ in peers:
                try:
                    process.wait(10)
                except subprocess.TimeoutExpired:
                    print("withpeers.py: peer %s did not end; killed" % name, file=sys.stderr)
                    process.kill()
                    process.wait()
    return result


if __name__ == "__main__":
    sys.exit(main(sys.argv[1:]))
