#!/usr/bin/env python3
"""A machine of the cluster whose operator edits the show, for the program's run as its Primary.

editing_machine.py OWN_ADDRESS DATA_PORT SYNC_PORT SECONDS [GO_FILE COMMAND_FILE]...

Listens on OWN_ADDRESS at the data and sync ports the show stores for this machine, where the
Primary connects when it opens the show. Every command the Primary sends on the data link is
printed as "got NAME". Once both links are up it prints "linked". Then it sends the text of each
COMMAND_FILE (one whole command, "NAME|PAYLOAD|") on the data link, once and in order, as soon as
its GO_FILE exists ("-": at once), printing "sent COMMAND_FILE". Prints "ready" once it listens;
keeps the links up until SECONDS have passed."""
import os
import select
import socket
import sys
import time

# The shared module is imported from the source tree, which a run leaves as it was.
sys.dont_write_bytecode = True
from peerkit import framed, take_messages

own, data_port, sync_port, seconds = sys.argv[1], int(sys.argv[2]), int(sys.argv[3]), float(sys.argv[4])
pending = list(zip(sys.argv[5::2], sys.argv[6::2]))


def listener(port):
    s = socket.socket(socket.AF_INET, socket.SOCK_STREAM)
    s.setsockopt(socket.SOL_SOCKET, socket.SO_REUSEADDR, 1)
    s.bind((own, port))
    s.listen(4)
    return s


listeners = {listener(data_port): "data", listener(sync_port): "sync"}
print("ready", flush=True)

links = {}
received = b""
deadline = time.monotonic() + seconds
while time.monotonic() < deadline:
    readable, _, _ = select.select(list(listeners), [], [], 0.05)
    for s in readable:
        conn, _ = s.accept()
        conn.setblocking(False)
        # A Primary that connects again replaces its earlier link.
        old = links.get(listeners[s])
        if old:
            old.close()
        links[listeners[s]] = conn
        if "data" in links and "sync" in links:
            print("linked", flush=True)
    if "sync" in links:
        try:
            links["sync"].recv(65536)
        except (BlockingIOError, InterruptedError):
            pass
        except OSError:
            del links["sync"]
    if "data" in links:
        messages, received, kept = take_messages([links["data"]], received)
        if not kept:
            del links["data"]
        for message in messages:
            print("got %s" % message.partition("|")[0], flush=True)
        if pending and kept and (pending[0][0] == "-" or os.path.exists(pending[0][0])):
            with open(pending[0][1]) as f:
                command = f.read()
            try:
                links["data"].setblocking(True)
                links["data"].sendall(framed(command))
                links["data"].setblocking(False)
                print("sent %s" % pending[0][1], flush=True)
                pending.pop(0)
            except OSError:
                del links["data"]
