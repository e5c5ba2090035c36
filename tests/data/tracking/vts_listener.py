#!/usr/bin/env python3
# Listens for people-tracker datagrams ("VTS-<id>@<json>") on ADDRESS:PORT and prints, for the
# first datagram whose JSON carries points, one line: the sender's name, the machine's name and
# address as the body gives them, and each sensor's id with its points' x and z. Exits 1 when
# none came within SECONDS, 2 when a datagram's body was not the expected JSON.
# usage: vts_listener.py ADDRESS PORT SECONDS
import json
import socket
import sys
import time

address, port, seconds = sys.argv[1], int(sys.argv[2]), float(sys.argv[3])
s = socket.socket(socket.AF_INET, socket.SOCK_DGRAM)
s.bind((address, port))
print("ready", flush=True)
end = time.monotonic() + seconds
while time.monotonic() < end:
    s.settimeout(max(0.1, end - time.monotonic()))
    try:
        data, sender = s.recvfrom(65536)
    except socket.timeout:
        break
    name, _, body = data.partition(b"@")
    try:
        j = json.loads(body)
        sensors = j["Sensors"]
        assert list(j.keys()) == ["Name", "IP", "Sensors"]
        for sensor in sensors:
            assert isinstance(sensor["ID"], int)
            for p in sensor["Points"]:
                assert len(p) == 7 and isinstance(p[6], int)
    except Exception as e:  # noqa: BLE001 - any defect of the body is the finding
        print("bad", name.decode(errors="replace"), repr(e), flush=True)
        sys.exit(2)
    if not any(sensor["Points"] for sensor in sensors):
        continue
    parts = [name.decode(), j["Name"], j["IP"]]
    for sensor in sensors:
        parts.append(str(sensor["ID"]))
        parts += ["%.2f,%.2f" % (p[0], p[1]) for p in sorted(sensor["Points"])]
    print(" ".join(parts), flush=True)
    sys.exit(0)
print("none", flush=True)
sys.exit(1)
