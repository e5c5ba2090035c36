#!/usr/bin/env python3
"""A Primary that keeps its machine saving, for the program's run.

saving_primary.py GROUP PORT OWN_ADDRESS PROGRAM_ADDRESS SECONDS PERIOD COMMAND

On the discovery group it announces itself as the Primary "Group1" (the group a fresh program
follows), learns the program's two ports from the program's announcements and links to both
from OWN_ADDRESS. Once linked it sends COMMAND ("NAME|PAYLOAD|", e.g. "Save|Show.vx;kept.vx|")
over the data link every PERIOD seconds, so that the program saves one frame after another.
Prints "ready" once it listens and "linked" once both links are up; keeps going until SECONDS
have passed or the program is gone."""
import sys
import time

# The shared module is imported from the source tree, which a run leaves as it was.
sys.dont_write_bytecode = True
from peerkit import Pieces, announcement, datagram, framed, join_group, link_both, ports_in, sender_id, take_messages

group, port, own, program = sys.argv[1], int(sys.argv[2]), sys.argv[3], sys.argv[4]
seconds, period, command = float(sys.argv[5]), float(sys.argv[6]), sys.argv[7]

sock = join_group(group, port, own, 0.002)
print("ready", flush=True)

primary = announcement(own, "Stage", "Group1")
sender = sender_id(own)
pieces = Pieces(program, (1, 3, 6))
ports = None
links = []
received = b""
deadline = time.monotonic() + seconds
next_say = 0.0
next_command = 0.0
while time.monotonic() < deadline:
    now = time.monotonic()
    if now >= next_say:
        sock.sendto(datagram(1, 0, 1, sender, primary), (group, port))
        if ports and not links:
            links = link_both(own, program, ports, False)
            if links:
                print("linked", flush=True)
        next_say = now + 0.5
    if links and now >= next_command:
        try:
            links[0].sendall(framed(command))
        except (BlockingIOError, InterruptedError):
            pass
        except OSError:
            links = []
        next_command = now + period
    if links:
        # What the program answers is read and dropped, so that its sends never stall.
        _, received, links = take_messages(links, received)
        received = received[-65536:]
    whole = pieces.receive(sock)
    if whole is not None:
        found = ports_in(whole.decode("utf-8", "replace"))
        if found:
            ports = found
