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
sock.settimeout(0.1)
print("ready", flush=True)

announcement = json.dumps({"VXType": 121, "Type": "VorexaDevice", "Name": "Stage", "MachineName": "Group1",
                           "GroupName": "Group1", "DataAddr": own, "SyncAddr": own, "NodeRole": 0,
                           "PortData": 7000, "PortSync": 7001, "FullVersionName": "peer",
                           "Project": "PeerShow"}).encode()
covering = json.dumps({"Host": program, "PropId": 84, "Data": {"Prev": [], "Current": [own]}}).encode()
swap = b"BatchDataTransferBeg" + b'RoleSwap|{"Data":{"From":"127.0.0.9","To":"' + program.encode() + \
    b'","NewRole":2}}|' + b"BatchDataTransferEnd"


def datagram(kind, index, count, sender, payload):
    return b"Vornet".ljust(9, b"\0") + struct.pack("BBBB", kind, index, count, sender) + payload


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
    return s


sender_id = int(own.rsplit(".", 1)[1])
slots = {}
ports = None
links = []
sent_swaps = 0
deadline = time.monotonic() + seconds
next_say = 0.0
while time.monotonic() < deadline:
    now = time.monotonic()
    if now >= next_say:
        sock.sendto(datagram(1, 0, 1, sender_id, announcement), (group, port))
        sock.sendto(datagram(7, 0, 1, sender_id, covering), (group, port))
        if ports and not links:
            try:
                links = [link(ports[0]), link(ports[1])]
            except OSError:
                links = []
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
        found = ports_in(b"".join(slots[key][k] for k in range(count)).decode("utf-8", "replace"))
        if found:
            ports = found
        slots[key] = {}
sys.exit(1)
