#!/usr/bin/env python3
"""A NatNet server of its own for the tests: answers connect messages (also discovery) with
its description and requests on its command port, and streams frames of rigid bodies and
labelled markers to the clients that connected (unicast, from its data port) or to a
multicast group.

  natnet_server.py ADDRESS COMMAND_PORT DATA_PORT MODE GROUP BODIES SECONDS [lie] [once] [silent] [noexposure]
      MODE: unicast or multicast; COMMAND_PORT 0 picks a free port. Prints "ready PORT" once
      bound, then one line per request it answered. Body n (ids 1..BODIES) sits at
      (n, 2, -n/2); body 1 turns 90 degrees about y, the others not; body 3 is never tracked.
      With "lie", every fifth frame is preceded by one whose rigid-body count claims more
      bodies than it holds and one cut short. With "once", the server ends at the first
      disconnect (searches also send connect messages, and never disconnect). With "silent",
      it answers connects and requests but sends no frame. With "noexposure", the frames'
      camera mid-exposure time is 0 (a system that does not know it). With "natnet=MAJOR.MINOR" it
      announces that NatNet stream version (3.1 otherwise) and lays its frames out as that
      version does: before 3.0 each rigid body carries its markers and the frame has no
      host-clock timestamps (before 2.7 its timestamp is a float, before 2.6 the bodies have
      no tracking word); from 4.1 on every section's count is followed by the section's size
      in bytes, an asset section stands between the skeletons and the labelled markers and
      the frame ends with a precision timestamp before its parameters.
"""
import select
import socket
import struct
import sys
import time

MSG_CONNECT, MSG_SERVERINFO, MSG_REQUEST, MSG_RESPONSE = 0, 1, 2, 3
MSG_FRAME, MSG_DISCONNECT, MSG_KEEPALIVE, MSG_UNRECOGNIZED = 7, 9, 10, 100
CLOCK = 1000000  # host clock ticks per second (microseconds)


def message(mid, payload):
    return struct.pack("<HH", mid, len(payload)) + payload


def server_info(data_port, multicast, group, app=b"python natnet server", version=(3, 1)):
    name = app[:255].ljust(256, b"\0")
    sender = name + bytes([3, 1, 0, 0]) + bytes([version[0], version[1], 0, 0])
    conn = struct.pack("<QHB", CLOCK, data_port, 1 if multicast else 0) + bytes(int(p) for p in group.split("."))
    return message(MSG_SERVERINFO, sender + conn)


def now_ticks():
    return time.monotonic_ns() // 1000


def at_least(version, major, minor):
    return version[0] > major or (version[0] == major and version[1] >= minor)


def section(version, count, content):
    """A section of a frame: its count, from 4.1 on its size in bytes, then its content."""
    head = struct.pack("<i", count)
    if at_least(version, 4, 1):
        head += struct.pack("<i", len(content))
    return head + content


def rigid_body(version, n, q, params):
    p = struct.pack("<i3f4f", n, float(n), 2.0, -n / 2.0, *q)
    if version[0] < 3:
        # Two markers of the body: positions, then (from 2.0) their ids and sizes.
        p += struct.pack("<i", 2) + struct.pack("<6f", 0, 0, 0, 1, 1, 1)
        if version[0] >= 2:
            p += struct.pack("<2i", 1, 2) + struct.pack("<2f", 0.01, 0.01)
    if version[0] >= 2:
        p += struct.pack("<f", 0.001)
    if at_least(version, 2, 6):
        p += struct.pack("<h", params)
    return p


def frame(number, bodies, claim=None, cut=False, version=(3, 1), exposure=True):
    p = struct.pack("<i", number)
    # One marker set and two unlabelled markers, read past by the client.
    p += section(version, 1, b"set\0" + struct.pack("<i", 1) + struct.pack("<3f", 0, 0, 0))
    p += section(version, 2, struct.pack("<6f", 1, 1, 1, 2, 2, 2))
    content = b""
    for n in range(1, bodies + 1):
        q = (0.0, 0.70710678, 0.0, 0.70710678) if n == 1 else (0.0, 0.0, 0.0, 1.0)
        content += rigid_body(version, n, q, 0 if n == 3 else 1)
    p += section(version, claim if claim is not None else bodies, content)
    if at_least(version, 2, 1):
        # One skeleton of one bone, read past by the client.
        bone = rigid_body(version, 40, (0.0, 0.0, 0.0, 1.0), 1)
        p += section(version, 1, struct.pack("<ii", 30, 1) + bone)
    if at_least(version, 4, 1):
        # One asset: one rigid body and one marker of its own, read past by the client.
        asset = struct.pack("<ii", 50, 1) + struct.pack("<i3f4ffh", 51, 9.0, 9.0, 9.0, 0, 0, 0, 1, 0.001, 1)
        asset += struct.pack("<i", 1) + struct.pack("<i3ffhf", 52, 9.0, 9.0, 9.0, 0.01, 0, 0.0)
        p += section(version, 1, asset)
    if at_least(version, 2, 3):
        content = b""
        for mid in (7, 8):
            content += struct.pack("<i3ff", mid, float(mid), 0.25, 0.5, 0.014)
            if at_least(version, 2, 6):
                content += struct.pack("<h", 0)
            if version[0] >= 3:
                content += struct.pack("<f", 0.0)
        p += section(version, 2, content)
    if at_least(version, 2, 9):
        # One force plate of one channel of two samples, read past by the client.
        p += section(version, 1, struct.pack("<iiiff", 60, 1, 2, 0.5, 0.5))
    if at_least(version, 2, 11):
        p += section(version, 0, b"")  # devices
    ticks = now_ticks()
    timecode = (1 << 24) | (2 << 16) | (3 << 8) | (number % 25)
    p += struct.pack("<II", timecode, 0)
    p += struct.pack("<d", number / 100.0) if at_least(version, 2, 7) else struct.pack("<f", number / 100.0)
    if version[0] >= 3:
        p += struct.pack("<QQQ", ticks - 4000 if exposure else 0, ticks - 1000, ticks)
    if at_least(version, 4, 1):
        p += struct.pack("<II", 3723, 0)  # precision timestamp: seconds, fraction
    p += struct.pack("<h", 0)
    p += struct.pack("<i", 0)
    if cut:
        p = p[: len(p) // 2]
    return message(MSG_FRAME, p)


def main():
    address, command_port, data_port, mode, group = sys.argv[1], int(sys.argv[2]), int(sys.argv[3]), sys.argv[4], sys.argv[5]
    bodies, seconds = int(sys.argv[6]), float(sys.argv[7])
    lie = "lie" in sys.argv[8:]
    once = "once" in sys.argv[8:]
    silent = "silent" in sys.argv[8:]
    exposure = "noexposure" not in sys.argv[8:]
    # "app=NAME": the host program's name the server gives.
    apps = [a[4:].encode() for a in sys.argv[8:] if a.startswith("app=")]
    app = apps[0] if apps else b"python natnet server"
    versions = [a[7:].split(".") for a in sys.argv[8:] if a.startswith("natnet=")]
    version = (int(versions[0][0]), int(versions[0][1])) if versions else (3, 1)
    multicast = mode == "multicast"
    command = socket.socket(socket.AF_INET, socket.SOCK_DGRAM)
    command.bind((address, command_port))
    data = socket.socket(socket.AF_INET, socket.SOCK_DGRAM)
    data.bind((address, 0 if multicast else data_port))
    if multicast:
        data.setsockopt(socket.IPPROTO_IP, socket.IP_MULTICAST_IF, socket.inet_aton(address))
        data.setsockopt(socket.IPPROTO_IP, socket.IP_MULTICAST_LOOP, 1)
    print("ready", command.getsockname()[1], flush=True)
    clients = set()
    number = 0
    end = time.monotonic() + seconds
    next_frame = time.monotonic()
    while time.monotonic() < end:
        ready, _, _ = select.select([command], [], [], max(0.0, next_frame - time.monotonic()))
        if ready:
            packet, peer = command.recvfrom(65536)
            if len(packet) < 4:
                continue
            mid, length = struct.unpack_from("<HH", packet)
            body = packet[4 : 4 + length]
            if mid == MSG_CONNECT:
                command.sendto(server_info(data_port, multicast, group, app, version), peer)
                clients.add(peer)
                print("connect", peer[0], flush=True)
            elif mid == MSG_REQUEST:
                text = body.split(b"\0")[0].decode()
                if text == "FrameRate":
                    command.sendto(message(MSG_RESPONSE, struct.pack("<f", 100.0)), peer)
                elif text == "AnalogSamplesPerMocapFrame":
                    command.sendto(message(MSG_RESPONSE, struct.pack("<i", 4)), peer)
                else:
                    command.sendto(message(MSG_UNRECOGNIZED, b""), peer)
                print("request", text, flush=True)
            elif mid == MSG_DISCONNECT:
                clients.discard(peer)
                print("disconnect", peer[0], flush=True)
                if once:
                    return
            continue
        next_frame = time.monotonic() + 0.01
        if not clients or silent:
            continue
        number += 1
        out = []
        if lie and number % 5 == 0:
            out += [frame(number, bodies, claim=50000, version=version), frame(number, bodies, cut=True, version=version)]
        out.append(frame(number, bodies, version=version, exposure=exposure))
        for packet in out:
            if multicast:
                data.sendto(packet, (group, data_port))
            else:
                for peer in clients:
                    data.sendto(packet, peer)


if __name__ == "__main__":
    main()
