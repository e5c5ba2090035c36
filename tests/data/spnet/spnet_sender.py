#!/usr/bin/env python3
"""A StagePrecision source of its own for the tests, in the plain layout of the tests' kit
(version u8, timestamp u64, sender id u16, object count u16, then per object type u8, id u16,
name length u8, name, position and rotation as six floats, and for a camera fifteen lens
values), sent to a multicast group from a chosen interface.

  spnet_sender.py GROUP PORT IFACE FRAMES
      each frame: a datagram of version 4 (to be dropped), then one of version 5 holding a
      camera (id 1 at 4, 5, 6), a rigid body (id 1 at 1, 2, 3 turned pi/2 about z), a light,
      and 60 movable objects with long names (ids 100..159), over 1 KiB in all.
"""
import math
import socket
import struct
import sys
import time


def obj(kind, oid, name, pos, rot, lens=None):
    b = name.encode()
    out = struct.pack("<BHB", kind, oid, len(b)) + b + struct.pack("<6f", *pos, *rot)
    if kind == 5:
        out += struct.pack("<15f", *(lens or [0.0] * 15))
    return out


def datagram(version, frame):
    objects = [obj(5, 1, "camera", (4, 5, 6), (0, 0, 0), [float(i + 1) for i in range(15)]),
               obj(1, 1, "body", (1, 2, 3), (0, 0, math.pi / 2)),
               obj(4, 7, "light", (9, 9, 9), (0, 0, 0))]
    objects += [obj(3, 100 + i, "movable object with a long name %03d" % i, (i, 0, 0), (0, 0, 0)) for i in range(60)]
    return struct.pack("<BQHH", version, 1000 + frame, 42, len(objects)) + b"".join(objects)


def main():
    group, port, iface, frames = sys.argv[1], int(sys.argv[2]), sys.argv[3], int(sys.argv[4])
    s = socket.socket(socket.AF_INET, socket.SOCK_DGRAM)
    s.setsockopt(socket.IPPROTO_IP, socket.IP_MULTICAST_IF, socket.inet_aton(iface))
    s.setsockopt(socket.IPPROTO_IP, socket.IP_MULTICAST_LOOP, 1)
    for frame in range(frames):
        s.sendto(datagram(4, frame), (group, port))
        s.sendto(datagram(5, frame), (group, port))
        time.sleep(0.01)


if __name__ == "__main__":
    main()
