#!/usr/bin/env python3
# Watches this network for people-tracker datagrams ("VTS-<id>@<json>") that SOURCE sends to
# PORT, without taking them from the program that is bound there: a raw UDP socket is handed a
# copy of every datagram that arrives. Prints "ready", then, for the first such datagram whose
# JSON carries points, one line:
#   <sender's name> ip=<body's IP> sensor=<first sensor's id> points=<its count> x=<x> z=<z>
#   form=<ok|bad> machine=<body's Name>
# where form tells whether the text reads exactly as the tracker writes it (no line breaks,
# ": " after keys, "," between members, ", " between array elements). Exits 1 when none came
# within SECONDS, 2 when a datagram's body was not the expected JSON.
# usage: vts_capture.py SOURCE PORT SECONDS
import json
import re
import socket
import struct
import sys
import time

source, port, seconds = sys.argv[1], int(sys.argv[2]), float(sys.argv[3])
s = socket.socket(socket.AF_INET, socket.SOCK_RAW, socket.IPPROTO_UDP)
print("ready", flush=True)
end = time.monotonic() + seconds
while time.monotonic() < end:
    s.settimeout(max(0.1, end - time.monotonic()))
    try:
        packet, _ = s.recvfrom(65536)
    except socket.timeout:
        break
    header = (packet[0] & 0x0F) * 4
    if socket.inet_ntoa(packet[12:16]) != source or len(packet) < header + 8:
        continue
    _, destination, length, _ = struct.unpack("!HHHH", packet[header:header + 8])
    if destination != port:
        continue
    data = packet[header + 8:header + length]
    name, at, body = data.partition(b"@")
    try:
        assert at == b"@" and re.fullmatch(rb"VTS-[0-9]+", name), "name"
        j = json.loads(body)
        assert list(j.keys()) == ["Name", "IP", "Sensors"], "keys"
        sensors = j["Sensors"]
        for sensor in sensors:
            assert list(sensor.keys()) == ["ID", "Points"] and isinstance(sensor["ID"], int), "sensor"
            for p in sensor["Points"]:
                assert len(p) == 7 and isinstance(p[6], int), "point"
                assert all(isinstance(v, float) for v in p[:6]), "point numbers"
    except Exception as e:  # noqa: BLE001 - any defect of the body is the finding
        print("bad", name.decode(errors="replace"), repr(e), flush=True)
        sys.exit(2)
    if not sensors or not sensors[0]["Points"]:
        continue
    text = body.decode()
    form = "ok"
    if "\n" in text or not text.startswith('{"Name": ') or ',"IP": ' not in text or ',"Sensors": [{"ID": ' not in text \
            or ',"Points": [[' not in text or re.search(r"[0-9],[-0-9]", text.split('"Points": ', 1)[1]):
        form = "bad"
    first = sensors[0]
    print("%s ip=%s sensor=%d points=%d x=%.3f z=%.3f form=%s machine=%s" %
          (name.decode(), j["IP"], first["ID"], len(first["Points"]), first["Points"][0][0], first["Points"][0][1],
           form, j["Name"]), flush=True)
    sys.exit(0)
print("none", flush=True)
sys.exit(1)
