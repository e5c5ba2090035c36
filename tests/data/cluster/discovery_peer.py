#!/usr/bin/env python3
"""Another machine on the cluster's discovery group, for the program's end-to-end run.

discovery_peer.py GROUP PORT OWN_ADDRESS PROGRAM_ADDRESS OUT_FILE SECONDS

Joins GROUP on OWN_ADDRESS and, twice a second, asks everyone to announce themselves (a scan,
type 1) with its own one-piece announcement as a Primary. Every announcement of
PROGRAM_ADDRESS (types 1 and 3) is put together from its pieces; the first whole one is written
to OUT_FILE, and the peer ends. It gives up after SECONDS. Prints "ready" once it listens."""
import sys
import time

# The shared module is imported from the source tree, which a run leaves as it was.
sys.dont_write_bytecode = True
from peerkit import Pieces, announcement, datagram, join_group, sender_id

group, port, own, program, out_file, seconds = sys.argv[1], int(sys.argv[2]), sys.argv[3], sys.argv[4], sys.argv[5], float(sys.argv[6])

sock = join_group(group, port, own, 0.1)
print("ready", flush=True)

peer = announcement(own, "Peer", "peer-pc", with_sync=False)


sender = sender_id(own)
pieces = Pieces(program, (1, 3), keyed=False)
deadline = time.monotonic() + seconds
next_scan = 0.0
while time.monotonic() < deadline:
    now = time.monotonic()
    if now >= next_scan:
        sock.sendto(datagram(1, 0, 1, sender, peer), (group, port))
        next_scan = now + 0.5
    whole = pieces.receive(sock)
    if whole is not None:
        with open(out_file, "wb") as f:
            f.write(whole)
        # One more scan, so that the program hears this machine after it has answered.
        sock.sendto(datagram(1, 0, 1, sender, peer), (group, port))
        sys.exit(0)
sys.exit(1)
