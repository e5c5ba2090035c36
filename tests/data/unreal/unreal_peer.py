#!/usr/bin/env python3
"""The engine plugin's side of the Unreal link, for the tests.

  unreal_peer.py block NAME SIZE [TEXT]
      opens (or creates) the shared block /dev/shm/NAME of SIZE bytes; with TEXT writes it and a
      NUL at byte 0; prints the block's bytes as hex
  unreal_peer.py livelink UDP_PORT TCP_PORT HEARTBEATS TIMEOUT [BLOCK]
      receives LiveLink datagrams on 127.0.0.1:UDP_PORT and counts heartbeats on a TCP connection
      to 127.0.0.1:TCP_PORT; prints "ready" once listening; ends when HEARTBEATS heartbeats came
      and no datagram arrived for 2 s (or after TIMEOUT s); then prints one JSON line: the
      datagrams (length, flags, subject id, timecode, rate), the heartbeats, and BLOCK's bytes
"""
import json
import mmap
import os
import select
import socket
import struct
import sys
import time


def open_block(name, size):
    path = "/dev/shm/" + name
    fd = os.open(path, os.O_RDWR | os.O_CREAT, 0o600)
    if os.fstat(fd).st_size < size:
        os.ftruncate(fd, size)
    m = mmap.mmap(fd, size)
    os.close(fd)
    return m


def block(name, size, text=None):
    m = open_block(name, size)
    if text is not None:
        data = text.encode() + b"\0"
        m[0:len(data)] = data
    print(m[:size].hex())
    m.close()


def describe(d):
    if len(d) < 36:
        return {"len": len(d)}
    total, flags, one, zero, subject = struct.unpack_from("<IIHHI", d, 0)
    tc = list(struct.unpack_from("<4i", d, 16))
    num, den = struct.unpack_from("<HH", d, 32)
    entry = {"len": len(d), "total": total, "flags": flags, "one": one, "zero": zero, "id": subject, "tc": tc,
             "rate": [num, den]}
    if len(d) >= 120:
        entry["matrix"] = list(struct.unpack_from("<16f", d, 36))
        entry["size"] = list(struct.unpack_from("<2i", d, 100))
        entry["lens"] = list(struct.unpack_from("<3f", d, 108))
    return entry


def livelink(udp_port, tcp_port, heartbeats, timeout, block_name=None):
    udp = socket.socket(socket.AF_INET, socket.SOCK_DGRAM)
    udp.bind(("127.0.0.1", udp_port))
    print("ready", flush=True)
    tcp = None
    beats = 0
    pending = b""
    datagrams = []
    start = time.time()
    last = None
    while time.time() - start < timeout:
        if tcp is None:
            try:
                tcp = socket.create_connection(("127.0.0.1", tcp_port), timeout=0.2)
            except OSError:
                tcp = None
        readers = [udp] + ([tcp] if tcp else [])
        ready, _, _ = select.select(readers, [], [], 0.1)
        for r in ready:
            if r is udp:
                data, _ = udp.recvfrom(2048)
                datagrams.append(describe(data))
                last = time.time()
            else:
                try:
                    chunk = tcp.recv(64)
                except ConnectionResetError:
                    # The program ending while this peer's next connection waited in its
                    # listen queue resets it: for the plugin that is a close like any other.
                    chunk = b""
                if not chunk:
                    tcp.close()
                    tcp = None
                    continue
                pending += chunk
                while len(pending) >= 4:
                    if pending[:4] == b"\xef\xbe\x37\x13":
                        beats += 1
                    pending = pending[4:]
        if beats >= heartbeats and last is not None and time.time() - last > 2.0:
            break
    result = {"datagrams": datagrams, "heartbeats": beats}
    if block_name:
        path = "/dev/shm/" + block_name
        result["block"] = open(path, "rb").read().hex() if os.path.exists(path) else None
    print(json.dumps(result), flush=True)


if __name__ == "__main__":
    if sys.argv[1] == "block":
        block(sys.argv[2], int(sys.argv[3]), sys.argv[4] if len(sys.argv) > 4 else None)
    else:
        livelink(int(sys.argv[2]), int(sys.argv[3]), int(sys.argv[4]), float(sys.argv[5]),
                 sys.argv[6] if len(sys.argv) > 6 else None)
