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
import socket
import struct
import sys
import time

group, port, own, program, seconds = sys.argv[1], int(sys.argv[2]), sys.argv[3], sys.argv[4], float(sys.argv[5])

sock = socket.socket(socket.AF_INET, socket.SOCK_DGRAM, socket.IPPROTO_UDP)
sock.setsockopt(socket.SOL_SOCKET, socket.SO_REUSEADDR, 1)
sock.bind((group, port))
sock.setsockopt(socket.IPPROTO_IP, socket.IP_ADD_MEMBERSHIP, socket.inet_aton(group) + socket.inet_aton(own))
sock.setsockopt(socket.IPPROTO_IP, socket.IP_MULTICAST_IF, socket.inet_aton(own))
sock.setsockopt(socket.IPPROTO_IP, socket.IP_MULTICAST_TTL, 1)
sock.settimeout(0.05)
print("ready", flush=True)

announcement = json.dumps({"VXType": 121, "Type": "VorexaDevice", "Name": "Stage", "MachineName": "Group1",
                           "GroupName": "Group1", "DataAddr": own, "SyncAddr": own, "NodeRole": 0,
                           "PortData": 7000, "PortSync": 7001, "FullVersionName": "peer",
                           "Project": "PeerShow"}).encode()
BEGIN, END = b"BatchDataTransferBeg", b"BatchDataTransferEnd"


def framed(text):
    return BEGIN + text.encode() + END


def datagram(kind, index, count, sender, payload):
    return b"Vornet".ljust(9, b"\0") + struct.pack("BBBB", kind, index, count, sender) + payload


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


def ports_in(text):
    try:
        doc = json.loads(text)
    except ValueError:
        return None
    data = doc.get("Data") if isinstance(doc.get("Data"), dict) else doc
    if isinstance(data.get("PortData"), int) and isinstance(data.get("PortSync"), int) and data["PortData"] > 0:
        return data["PortData"], data["PortSync"]
    return None


def link(to_port):
    s = socket.socket(socket.AF_INET, socket.SOCK_STREAM)
    s.bind((own, 0))
    s.connect((program, to_port))
    s.setblocking(False)
    return s


sender_id = int(own.rsplit(".", 1)[1])
slots = {}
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
        sock.sendto(datagram(1, 0, 1, sender_id, announcement), (group, port))
        if ports and not links:
            try:
                links = [link(ports[0]), link(ports[1])]
            except OSError:
                links = []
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
        try:
            chunk = links[0].recv(65536)
            if chunk:
                received += chunk
        except (BlockingIOError, InterruptedError):
            pass
        except OSError:
            links = []
        while True:
            start = received.find(BEGIN)
            stop = received.find(END, start + len(BEGIN)) if start >= 0 else -1
            if start < 0 or stop < 0:
                break
            message = received[start + len(BEGIN):stop].decode("utf-8", "replace")
            received = received[stop + len(END):]
            name, _, rest = message.partition("|")
            payload = rest[:-1] if rest.endswith("|") else rest
            print("got %s %s" % (name, payload.replace("\n", " ")), flush=True)
            if name in ("DisplaysInfo", "DevicesInfo") and name not in answers:
                answers.add(name)
                if len(answers) == 2:
                    print("answered", flush=True)
    try:
        data, (source, _) = sock.recvfrom(11000)
    except socket.timeout:
        continue
    if source != program or len(data) < 13 or data[:6] != b"Vornet" or data[9] not in (1, 3, 6):
        continue
    index, count = data[10], data[11]
    key = data[9]
    if slots.get(key, {}).get("count") != count:
        slots[key] = {"count": count}
    slots[key][index] = data[13:].split(b"\0", 1)[0]
    if all(k in slots[key] for k in range(count)):
        document = b"".join(slots[key][k] for k in range(count)).decode("utf-8", "replace")
        note_displays(document)
        found = ports_in(document)
        if found:
            ports = found
        slots[key] = {}
sys.exit(0 if len(answers) == 2 else 1)
