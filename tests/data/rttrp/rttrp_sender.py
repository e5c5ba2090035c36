#!/usr/bin/env python3
"""A BlackTrax (RTTrP motion) source for the receiver's tests.

usage: rttrp_sender.py HOST PORT COUNT ORDER [INTERVAL_MS] [lie] [zone] [empty] [pose=X,Y,Z[,YAW]]
                       [orphan-stop]

Sends COUNT packets to HOST:PORT (a multicast group goes out on the loopback), ORDER "big"
or "little" for both signatures, every INTERVAL_MS milliseconds (default 10). Packet n holds
two trackables: "Mic1" (type 0x51, timestamp 1000 + n) with a centroid position (1, 2 + n, 3),
a quaternion (0, 0, 0, 1) and three LEDs at (10 + k, 20, 30 + n), and "Hat" (type 0x01) with
an Euler module (pi/2, 0, pi) and centroid acceleration and velocity (position (-1, -2, -3),
acceleration (0.5, 0.25, 0.125), velocity (4, 5, 6)). With "zone" every "Hat" also carries
a zone module of 9 bytes, of a kind the receiver does not read, before its Euler module. With
"lie" every packet is preceded by one whose second trackable claims more modules than it has.
With "empty" an empty datagram goes first. With "pose=X,Y,Z[,YAW]" the trackable "Mic1" holds
still: its centroid at (X, Y, Z) and its LEDs 0, 1, 2 at POSE_LEDS turned YAW degrees about the
vertical axis and moved by (X, Y, Z), in every packet. With "orphan-stop" the sender ends as soon
as the process that started it has gone. Prints "ready" first and "sent N" last.
"""
import math
import socket
import struct
import sys
import os
import time

# Where the LEDs of a still "Mic1" sit on the trackable, before its pose moves them.
POSE_LEDS = [(-0.25, -0.25, 0.25), (0.25, -0.25, 0.25), (0.25, 0.25, 0.25)]


def posed_leds(pose):
    x, y, z = pose[0], pose[1], pose[2]
    yaw = math.radians(pose[3]) if len(pose) > 3 else 0.0
    c, s = math.cos(yaw), math.sin(yaw)
    return [(c * px + s * pz + x, py + y, -s * px + c * pz + z) for px, py, pz in POSE_LEDS]


def build(n, big, zone=False, lie=False, pose=None):
    i = ">" if big else "<"

    def u16(v):
        return struct.pack(i + "H", v)

    def u32(v):
        return struct.pack(i + "I", v)

    def f64(*vs):
        return b"".join(struct.pack(i + "d", v) for v in vs)

    def f32(*vs):
        return b"".join(struct.pack(i + "f", v) for v in vs)

    def module(kind, body):
        return bytes([kind]) + u16(3 + len(body)) + body

    def trackable(kind, name, modules, timestamp=None, claimed=None):
        body = bytes([len(name)]) + name.encode()
        if kind == 0x51:
            body += u32(timestamp)
        body += bytes([len(modules) if claimed is None else claimed]) + b"".join(modules)
        return bytes([kind]) + u16(3 + len(body)) + body

    if pose is None:
        mic = [module(0x02, u16(5) + f64(1.0, 2.0 + n, 3.0)), module(0x03, u16(5) + f64(0.0, 0.0, 0.0, 1.0))]
        mic += [module(0x06, u16(5) + f64(10.0 + k, 20.0, 30.0 + n) + bytes([k])) for k in range(3)]
    else:
        mic = [module(0x02, u16(5) + f64(pose[0], pose[1], pose[2])), module(0x03, u16(5) + f64(0.0, 0.0, 0.0, 1.0))]
        mic += [module(0x06, u16(5) + f64(*led) + bytes([k])) for k, led in enumerate(posed_leds(pose))]
    hat = []
    if zone:
        hat.append(module(0x22, bytes([1, 2, 3, 4, 5, 6])))
    hat.append(module(0x04, u16(5) + u16(1) + f64(math.pi / 2, 0.0, math.pi)))
    hat.append(module(0x20, f64(-1.0, -2.0, -3.0) + f32(0.5, 0.25, 0.125) + f32(4.0, 5.0, 6.0)))
    payload = trackable(0x51, "Mic1", mic, timestamp=1000 + n)
    payload += trackable(0x01, "Hat", hat, claimed=len(hat) + 3 if lie else None)
    header = (b"\x41\x54\x43\x34" if big else b"\x54\x41\x34\x43") + u16(2) + u32(n) + b"\x00"
    header += u16(18 + len(payload)) + u32(1) + bytes([2])
    return header + payload


def main():
    host, port, count, order = sys.argv[1], int(sys.argv[2]), int(sys.argv[3]), sys.argv[4]
    interval = float(sys.argv[5]) / 1000.0 if len(sys.argv) > 5 and sys.argv[5].replace(".", "").isdigit() else 0.01
    lie = "lie" in sys.argv[5:]
    zone = "zone" in sys.argv[5:]
    big = order == "big"
    pose = None
    for a in sys.argv[5:]:
        if a.startswith("pose="):
            pose = [float(v) for v in a[5:].split(",")]
    parent = os.getppid()
    orphan_stop = "orphan-stop" in sys.argv[5:]
    s = socket.socket(socket.AF_INET, socket.SOCK_DGRAM)
    if 224 <= int(host.split(".")[0]) <= 239:
        s.setsockopt(socket.IPPROTO_IP, socket.IP_MULTICAST_IF, socket.inet_aton("127.0.0.1"))
        s.setsockopt(socket.IPPROTO_IP, socket.IP_MULTICAST_LOOP, 1)
    print("ready", flush=True)
    if "empty" in sys.argv[5:]:
        s.sendto(b"", (host, port))
    sent = 0
    for n in range(count):
        if orphan_stop and os.getppid() != parent:
            break
        if lie:
            s.sendto(build(n, big, zone, lie=True, pose=pose), (host, port))
        s.sendto(build(n, big, zone, pose=pose), (host, port))
        sent += 1
        time.sleep(interval)
    print("sent %d" % sent, flush=True)


if __name__ == "__main__":
    main()
