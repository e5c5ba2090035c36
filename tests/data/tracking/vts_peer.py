#!/usr/bin/env python3
# A cluster machine's people tracker, standing in for a Secondary whose sensor sees people:
# bound to ADDRESS:PORT, it waits for the Primary's first VTS datagram (whose JSON names the
# Primary's data address), then sends its own points for sensor SENSOR to that address from
# this socket every 20 ms for SECONDS. Prints "sending to <address>" once it starts.
# usage: vts_peer.py ADDRESS PORT SENSOR X Z SECONDS
import json
import socket
import sys
import time

address, port, sensor = sys.argv[1], int(sys.argv[2]), int(sys.argv[3])
x, z, seconds = float(sys.argv[4]), float(sys.argv[5]), float(sys.argv[6])
s = socket.socket(socket.AF_INET, socket.SOCK_DGRAM)
s.bind((address, port))
print("ready", flush=True)
s.settimeout(seconds)
data, _ = s.recvfrom(65536)
primary = json.loads(data.partition(b"@")[2])["IP"]
print("sending to", primary, flush=True)
body = {"Name": "peer", "IP": address, "Sensors": [{"ID": sensor, "Points": [[x, z, 0.5, 0.5, 0.3, 1.7, 1]]}]}
datagram = b"VTS-99@" + json.dumps(body).encode()
end = time.monotonic() + seconds
while time.monotonic() < end:
    s.sendto(datagram, (primary, port))
    time.sleep(0.02)
