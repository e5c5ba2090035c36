#!/usr/bin/env python3
"""Camera-tracker datagrams for the receivers' tests, encoded here on their own (not by the
program's encoders) so that a decoder and this sender check each other.

usage: camera_tracker_sender.py KIND HOST PORT COUNT INTERVAL_MS [MODE] [pose=X,Y,Z,PAN,TILT,ROLL]
                                [orphan-stop]
  KIND  freed | stype | f4
  MODE  good (default) | short: every 4th datagram cut short | lie: every 4th F4 frame with a
        wrong checksum, every 4th FreeD/stYpe datagram cut short
COUNT 0 sends until killed. With "pose=..." FreeD camera 1 holds still at (X, Y, Z) metres (Y
the height) turned PAN, TILT, ROLL degrees. With "orphan-stop" the sender ends as soon as the
process that started it has gone. Prints "ready" first and "sent N" at the end.
"""
import os
import socket
import struct
import sys
import time


def s24(value):
    v = int(round(value))
    v = max(-0x800000, min(0x7FFFFF, v))
    return (v & 0xFFFFFF).to_bytes(3, "big")


def u24(value):
    return max(0, min(0xFFFFFF, int(round(value)))).to_bytes(3, "big")


def freed(n, pose=None):
    # Camera 1 and camera 2 in turn. Angles in 1/32768 degree, positions in 1/64000 metre;
    # offset 11 is X, 14 the floor's second axis, 17 the height.
    cam = 1 + (n % 2)
    x, y, z, pan, tilt, roll = 1.0 * cam, 2.0, 3.0, 10.5, -20.25, 0.5
    if pose is not None and cam == 1:
        x, y, z, pan, tilt, roll = pose
    body = bytes([0xD1, cam])
    body += s24(pan * 32768) + s24(tilt * 32768) + s24(roll * 32768)
    body += s24(x * 64000) + s24(z * 64000) + s24(y * 64000)
    body += u24(1000) + u24(2000) + (7).to_bytes(2, "big")
    checksum = (0x40 - sum(body)) & 0xFF
    return body + bytes([checksum])


def stype(n):
    # Timecode 10:18:26:10: hours 7 bits, minutes 6, seconds 6, frames 5, MSB first.
    packed = (10 << 17) | (18 << 11) | (26 << 5) | 10
    out = bytes([0x0F, 0x01]) + packed.to_bytes(3, "big") + bytes([n & 0xFF])
    for i in range(15):
        out += struct.pack("<f", i * 1.5 + 0.25)
    return out + bytes([0x5A])


def f4(n, bad=False):
    # Camera 3 in the F4 packet layout: head (0xF4, camera, axis count, status with the frame
    # number n mod 16), 5-byte axis blocks (id, status, 3 data bytes), checksum. Angles in
    # 1/1000 degree, positions in 1/1000 metre, timecode 01:02:03:04 at 25 fps (rate 1).
    def axis(ident, status, data):
        return bytes([ident, status]) + data
    k1 = struct.pack(">f", 0.125)
    tc = (1 << 18) | (2 << 12) | (3 << 6) | 4
    blocks = [
        axis(0x01, 0, s24(45.0 * 1000)),    # pan
        axis(0x02, 0, s24(-10.0 * 1000)),   # tilt
        axis(0x13, 0, s24(2.0 * 1000)),     # roll
        axis(0x05, 0, s24(1.5 * 1000)),     # X
        axis(0x06, 0, s24(-2.5 * 1000)),    # Y, the floor's second axis
        axis(0x07, 0, s24(1.75 * 1000)),    # height
        axis(0x03, 0, (1234).to_bytes(3, "big")),  # focus
        axis(0x04, 0, (4321).to_bytes(3, "big")),  # zoom
        axis(0x51, k1[0], k1[1:]),          # K1
        axis(0xF8, 1 << 5, tc.to_bytes(3, "big")),  # timecode
    ]
    out = bytes([0xF4, 3, len(blocks), n & 0x0F]) + b"".join(blocks)
    checksum = (0x40 - sum(out)) & 0xFF
    if bad:
        checksum ^= 0x55
    return out + bytes([checksum])


def main():
    kind, host, port, count, interval = sys.argv[1], sys.argv[2], int(sys.argv[3]), int(sys.argv[4]), int(sys.argv[5])
    extra = sys.argv[6:]
    mode = next((a for a in extra if a in ("good", "short", "lie")), "good")
    pose = None
    for a in extra:
        if a.startswith("pose="):
            pose = [float(v) for v in a[5:].split(",")]
            pose += [0.0] * (6 - len(pose))
    parent = os.getppid()
    orphan_stop = "orphan-stop" in extra
    sock = socket.socket(socket.AF_INET, socket.SOCK_DGRAM)
    print("ready", flush=True)
    n = 0
    while count == 0 or n < count:
        if orphan_stop and os.getppid() != parent:
            break
        odd = mode in ("short", "lie") and n % 4 == 3
        if kind == "freed":
            data = freed(n, pose)
            if odd:
                data = data[:20]
        elif kind == "stype":
            data = stype(n)
            if odd:
                data = data[:20]
        else:
            data = f4(n, bad=odd and mode == "lie")
            if odd and mode == "short":
                data = data[:20]
        sock.sendto(data, (host, port))
        n += 1
        if interval > 0:
            time.sleep(interval / 1000.0)
    print("sent %d" % n, flush=True)


if __name__ == "__main__":
    main()
