#!/usr/bin/env python3
"""A Primary that dies, for the program's takeover run.

vanishing_primary.py GROUP PORT OWN_ADDRESS PROGRAM_ADDRESS SECONDS

On the discovery group it announces itself as the Primary "Group1" (the group a fresh program
follows) and tells the program at PROGRAM_ADDRESS that it covers this Primary (a property update
of its failover candidates). It learns the program's two ports from the program's announcement
or status, links to both from OWN_ADDRESS, sends a RoleSwap that makes the program its Backup,
and then kills itself, so its links close the way a killed Primary's do. Prints "ready" once it
listens; exits 1 when it gave up after SECONDS."""
import json
import os
import signal
import sys
import time

# The shared module is imported from the source tree, which a run leaves as it was.
sys.dont_write_bytecode = True
from peerkit import Pieces, announcement, datagram, join_group, link_both, ports_in, sender_id

group, port, own, program, seconds = sys.argv[1], int(sys.argv[2]), sys.argv[3], sys.argv[4], float(sys.argv[5])

sock = join_group(group, port, own, 0.1)
print("ready", flush=True)

primary = announcement(own, "Stage", "Group1")
covering = json.dumps({"Host": program, "PropId": 84, "Data": {"Prev": [], "Current": [own]}}).encode()
swap = b"BatchDataTransferBeg" + b'RoleSwap|{"Data":{"From":"127.0.0.9","To":"' + program.encode() + \
    b'","NewRole":2}}|' + b"BatchDataTransferEnd"


sender = sender_id(own)
pieces = Pieces(program, (1, 3, 6))
ports = None
links = []
sent_swaps = 0
deadline = time.monotonic() + seconds
next_say = 0.0
while time.monotonic() < deadline:
    now = time.monotonic()
    if now >= next_say:
        sock.sendto(datagram(1, 0, 1, sender, primary), (group, port))
        sock.sendto(datagram(7, 0, 1, sender, covering), (group, port))
        if ports and not links:
            links = link_both(own, program, ports)
        if links:
            # The program takes the Primary's messages once it knows this machine; a few swaps
            # cover the frames before that.
            for s in links:
                try:
                    s.sendall(swap)
                except OSError:
                    pass
            sent_swaps += 1
            if sent_swaps >= 6:
                # Gone without a word: the kernel closes the links.
                os.kill(os.getpid(), signal.SIGKILL)
        next_say = now + 0.5
    whole = pieces.receive(sock)
    if whole is not None:
        found = ports_in(whole.decode("utf-8", "replace"))
        if found:
            ports = found
sys.exit(1)
