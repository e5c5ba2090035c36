#!/usr/bin/env python3
"""A machine that only listens to the frame lock's group, for the program's end-to-end run.

sync_listener.py GROUP PORT OWN_ADDRESS OUT_FILE SECONDS

Joins GROUP on OWN_ADDRESS and writes one line per state frame (type 3) it receives to
OUT_FILE: "frame NUMBER timelines COUNT freerun COUNT", then " ID:SECONDS" for each free-run
entry (SECONDS = hours, minutes, seconds and frames at the entry's rate). It ends after
SECONDS, or once 40 frames with free-run entries came. Prints "ready" once it listens."""
import socket
import struct
import sys
import time

group, port, own, out_file, seconds = sys.argv[1], int(sys.argv[2]), sys.argv[3], sys.argv[4], float(sys.argv[5])

sock = socket.socket(socket.AF_INET, socket.SOCK_DGRAM, socket.IPPROTO_UDP)
sock.setsockopt(socket.SOL_SOCKET, socket.SO_REUSEADDR, 1)
sock.bind((group, port))
sock.setsockopt(socket.IPPROTO_IP, socket.IP_ADD_MEMBERSHIP, socket.inet_aton(group) + socket.inet_aton(own))
sock.settimeout(0.1)
print("ready", flush=True)

HEADER, ENTRY = 14, 15
with_free_run = 0
deadline = time.monotonic() + seconds
with open(out_file, "w") as out:
    while time.monotonic() < deadline and with_free_run < 40:
        try:
            data, _ = sock.recvfrom(65536)
        except socket.timeout:
            continue
        if len(data) < HEADER or data[:4] != b"SYNC" or data[5] != 3:
            continue
        number, timelines, free_run = struct.unpack(">IHH", data[6:14])
        if len(data) < HEADER + ENTRY * (timelines + free_run):
            continue
        line = "frame %d timelines %d freerun %d" % (number, timelines, free_run)
        at = HEADER + ENTRY * timelines
        for i in range(free_run):
            entry = data[at + ENTRY * i: at + ENTRY * (i + 1)]
            object_id, hours, minutes, secs, frames, num, den = struct.unpack(">IBBBBHH", entry[:12])
            value = (hours * 60 + minutes) * 60 + secs + (frames * den / num if num else 0.0)
            line += " %d:%.4f" % (object_id, value)
        out.write(line + "\n")
        out.flush()
        with_free_run += 1 if free_run else 0
