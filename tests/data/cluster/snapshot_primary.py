#!/usr/bin/env python3
"""A Primary that asks its machine to act on the project's snapshots, for the program's run.

snapshot_primary.py GROUP PORT OWN_ADDRESS PROGRAM_ADDRESS SECONDS COMMAND...

On the discovery group it announces itself as the Primary "Group1" (the group a fresh program
follows). It learns the program's two ports from the program's announcements and links to both
from OWN_ADDRESS. Over the data link it sends every COMMAND ("NAME|PAYLOAD|", e.g.
"SnapshotsRestore|Show_old.vx;restore|"), in order, every half second: the program takes its
Primary's messages once it knows this machine, and asking again covers the frames before that.
Every command the program sends back on the data link is printed as "got NAME PAYLOAD". Prints
"ready" once it listens and "linked" once both links are up; keeps them up until SECONDS have
passed."""
import sys
import time

# The shared module is imported from the source tree, which a run leaves as it was.
sys.dont_write_bytecode = True
from peerkit import (Pieces, announcement, datagram, framed, join_group, link_both, ports_in, sender_id,
                     take_messages)

group, port, own, program, seconds = sys.argv[1], int(sys.argv[2]), sys.argv[3], sys.argv[4], float(sys.argv[5])
commands = sys.argv[6:]

sock = join_group(group, port, own, 0.05)
print("ready", flush=True)

primary = announcement(own, "Stage", "Group1")
sender = sender_id(own)
pieces = Pieces(program, (1, 3, 6))
ports = None
links = []
received = b""
deadline = time.monotonic() + seconds
next_say = 0.0
while time.monotonic() < deadline:
    now = time.monotonic()
    if now >= next_say:
        sock.sendto(datagram(1, 0, 1, sender, primary), (group, port))
        if ports and not links:
            links = link_both(own, program, ports, False)
            if links:
                print("linked", flush=True)
        try:
            for command in commands if links else []:
                links[0].sendall(framed(command))
        except OSError:
            links = []
        next_say = now + 0.5
    if links:
        messages, received, links = take_messages(links, received)
        for message in messages:
            name, _, rest = message.partition("|")
            payload = rest[:-1] if rest.endswith("|") else rest
            print("got %s %s" % (name, payload.replace("\n", " ")), flush=True)
    whole = pieces.receive(sock)
    if whole is not None:
        found = ports_in(whole.decode("utf-8", "replace"))
        if found:
            ports = found
