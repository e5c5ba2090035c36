#!/usr/bin/env python3
"""A Primary that asks its machine for its displays and device sources, for the program's run.

asking_primary.py GROUP PORT OWN_ADDRESS PROGRAM_ADDRESS SECONDS

On the discovery group it announces itself as the Primary "Group1" (the group a fresh program
follows). It learns the program's two ports from the program's announcement or status and links
to both from OWN_ADDRESS. Over the data link it asks, every half second until both answers came,
for the program's displays (GetDisplays) and device sources (GetDevices), and once for a refresh
of the MIDI inputs (DRT). Every command the program sends on the data link is printed as
"got NAME PAYLOAD" on a line of its own, and the displays of its discovery documents as
"announced DISPLAYS" whenever they differ from those printed before. Prints "ready" once it listens and "answered" once both
answers came, then keeps the links up until SECONDS have passed; exits 1 when no answer came."""
import json
import sys
import time

# The shared module is imported from the source tree, which a run leaves as it was.
sys.dont_write_bytecode = True
from peerkit import (Pieces, announcement, datagram, framed, join_group, link_both, ports_in, sender_id,
                     take_messages)

group, port, own, program, seconds = sys.argv[1], int(sys.argv[2]), sys.argv[3], sys.argv[4], float(sys.argv[5])

sock = join_group(group, port, own, 0.05)
print("ready", flush=True)

primary = announcement(own, "Stage", "Group1")


announced = set()


def note_displays(text):
    """Prints the displays a document of the program announces, each different list once."""
    try:
        doc = json.loads(text)
    except ValueError:
        return
    if isinstance(doc, dict) and "Displays" in doc:
        shown = json.dumps(doc["Displays"])
        if shown not in announced:
            announced.add(shown)
            print("announced %s" % shown, flush=True)


sender = sender_id(own)
pieces = Pieces(program, (1, 3, 6))
ports = None
links = []
received = b""
answers = set()
asked_refresh = False
deadline = time.monotonic() + seconds
next_say = 0.0
while time.monotonic() < deadline:
    now = time.monotonic()
    if now >= next_say:
        sock.sendto(datagram(1, 0, 1, sender, primary), (group, port))
        if ports and not links:
            links = link_both(own, program, ports, False)
        try:
            # The program takes its Primary's messages once it knows this machine; asking again
            # covers the frames before that. Once it answered, it takes the refresh too.
            if links and len(answers) < 2:
                for request in ("GetDisplays|empty|", "GetDevices|empty|"):
                    links[0].sendall(framed(request))
            if links and answers and not asked_refresh:
                links[0].sendall(framed('DRT|{"Data":{"Type":3}}|'))
                asked_refresh = True
        except OSError:
            pass
        next_say = now + 0.5
    if links:
        messages, received, links = take_messages(links, received)
        for message in messages:
            name, _, rest = message.partition("|")
            payload = rest[:-1] if rest.endswith("|") else rest
            print("got %s %s" % (name, payload.replace("\n", " ")), flush=True)
            if name in ("DisplaysInfo", "DevicesInfo") and name not in answers:
                answers.add(name)
                if len(answers) == 2:
                    print("answered", flush=True)
    whole = pieces.receive(sock)
    if whole is not None:
        document = whole.decode("utf-8", "replace")
        note_displays(document)
        found = ports_in(document)
        if found:
            ports = found
sys.exit(0 if len(answers) == 2 else 1)
