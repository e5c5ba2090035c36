#!/usr/bin/env python3
"""Another machine on the cluster's discovery group, for the program's end-to-end run.

discovery_peer.py GROUP PORT OWN_ADDRESS PROGRAM_ADDRESS OUT_FILE SECONDS

Joins GROUP on OWN_ADDRESS and, twice a second, asks everyone to announce themselves (a scan,
type 1) with its own one-piece announcement as a Primary. Every announcement of
PROGRAM_ADDRESS (types 1 and 3) is put together from its pieces; the first whole one is written
to OUT_FILE, and the peer ends. It gives up after SECONDS. Prints "ready" once it listens."""
import json
import socket
import struct
import sys
import time

group, port, own, program, out_file, seconds = sys.argv[1], int(sys.argv[2]), sys.argv[3], sys.argv[4], sys.argv[5], float(sys.argv[6])

sock = socket.socket(socket.AF_INET, socket.SOCK_DGRAM, socket.IPPROTO_UDP)
sock.setsockopt(socket.SOL_SOCKET, socket.SO_REUSEADDR, 1)
sock.bind((group, port))
sock.setsockopt(socket.IPPROTO_IP, socket.IP_ADD_MEMBERSHIP, socket.inet_aton(group) + socket.inet_aton(own))
sock.setsockopt(socket.IPPROTO_IP, socket.IP_MULTICAST_IF, socket.inet_aton(own))
sock.setsockopt(socket.IPPROTO_IP, socket.IP_MULTICAST_TTL, 1)
sock.settimeout(0.1)
print("ready", flush=True)

announcement = json.dumps({"VXType": 121, "Type": "VorexaDevice", "Name": "Peer", "MachineName": "peer-pc",
                           "GroupName": "Group1", "DataAddr": own, "NodeRole": 0, "PortData": 7000,
                           "PortSync": 7001, "FullVersionName": "peer", "Project": "PeerShow"}).encode()


def datagram(kind, index, count, sender, payload):
    return b"Vornet".ljust(9, b"\0") + struct.pack("BBBB", kind, index, count, sender) + payload


sender_id = int(own.rsplit(".", 1)[1])
slots = {}
deadline = time.monotonic() + seconds
next_scan = 0.0
while time.monotonic() < deadline:
    now = time.monotonic()
    if now >= next_scan:
        sock.sendto(datagram(1, 0, 1, sender_id, announcement), (group, port))
        next_scan = now + 0.5
    try:
        data, (source, _) = sock.recvfrom(11000)
    except socket.timeout:
        continue
    if source != program or len(data) < 13 or data[:6] != b"Vornet" or data[9] not in (1, 3):
        continue
    index, count = data[10], data[11]
    if slots.get("count") != count:
        slots = {"count": count}
    slots[index] = data[13:].split(b"\0", 1)[0]
    if all(k in slots for k in range(count)):
        with open(out_file, "wb") as f:
            f.write(b"".join(slots[k] for k in range(count)))
        # One more scan, so that the program hears this machine after it has answered.
        sock.sendto(datagram(1, 0, 1, sender_id, announcement), (group, port))
        sys.exit(0)
sys.exit(1)
