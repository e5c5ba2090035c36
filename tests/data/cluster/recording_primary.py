#!/usr/bin/env python3
"""A Primary that has its machine record along with it, for the program's run.

recording_primary.py GROUP PORT OWN_ADDRESS PROGRAM_ADDRESS SECONDS [start]

On the discovery group it announces itself as the Primary "Group1" (the group a fresh program
follows) and links to the program's two ports from OWN_ADDRESS. Over the data link it asks for
the program's displays until the answer shows the program takes its messages, then sends the
recorder commands (QAR) one at a time: a start whose project name is a path (to be refused), a
start of "Ref-1" for the project "Show", two texture exports and the stop, each printed as
"sent TEXT" once sent; with "start" only the start of "Ref-1" is sent, and the recording is
left to end by the user's Escape. Prints "ready" once it listens and "stopped" after the stop, then keeps
the links up until SECONDS have passed; exits 1 when the program never answered."""
import sys
import time

# The shared module is imported from the source tree, which a run leaves as it was.
sys.dont_write_bytecode = True
from peerkit import (Pieces, announcement, datagram, framed, join_group, link_both, ports_in, sender_id,
                     take_messages)

group, port, own, program, seconds = sys.argv[1], int(sys.argv[2]), sys.argv[3], sys.argv[4], float(sys.argv[5])
start_only = len(sys.argv) > 6 and sys.argv[6] == "start"

sock = join_group(group, port, own, 0.05)
print("ready", flush=True)

primary = announcement(own, "Stage", "Group1")
COMMANDS = [
    'QAR|{"Command": 0,"Args": -1,"Name": "Escape","ProjectStem": "..","QAStem": "Ref-0"}|',
    'QAR|{"Command": 0,"Args": -1,"Name": "Along","Author": "Ann Lee","ProjectStem": "Show","QAStem": "Ref-1"}|',
    'QAR|{"Command": 2,"Args": 257}|',
    'QAR|{"Command": 2,"Args": 257}|',
    'QAR|{"Command": 1,"Args": -1}|',
]
if start_only:
    COMMANDS = COMMANDS[1:2]


sender = sender_id(own)
pieces = Pieces(program, (1, 3, 6))
ports = None
links = []
received = b""
answered = False
next_command = 0
deadline = time.monotonic() + seconds
next_say = 0.0
while time.monotonic() < deadline:
    now = time.monotonic()
    if now >= next_say:
        sock.sendto(datagram(1, 0, 1, sender, primary), (group, port))
        if ports and not links:
            links = link_both(own, program, ports, False)
        try:
            if links and not answered:
                links[0].sendall(framed("GetDisplays|empty|"))
            elif links and next_command < len(COMMANDS):
                # Half a second apart: the recording gets its frames between the commands.
                links[0].sendall(framed(COMMANDS[next_command]))
                print("sent %s" % COMMANDS[next_command], flush=True)
                next_command += 1
                if next_command == len(COMMANDS):
                    print("stopped", flush=True)
        except OSError:
            pass
        next_say = now + 0.5
    if links:
        messages, received, links = take_messages(links, received)
        for message in messages:
            if message.startswith("DisplaysInfo|"):
                answered = True
    whole = pieces.receive(sock)
    if whole is not None:
        found = ports_in(whole.decode("utf-8", "replace"))
        if found:
            ports = found
sys.exit(0 if answered else 1)
