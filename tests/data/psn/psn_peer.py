#!/usr/bin/env python3
"""A PosiStageNet v2 peer of its own for the tests: sends or receives PSN packets on a multicast
group from or on a chosen interface.

  psn_peer.py send GROUP PORT IFACE FRAMES TRACKERS [lie]
      one info and one data packet per frame; with "lie" each frame is preceded by a data
      packet whose tracker list claims more bytes than the packet holds
  psn_peer.py receive GROUP PORT IFACE SECONDS        prints one JSON line per data frame
"""
import json
import socket
import struct
import sys
import time


def chunk(cid, data, sub):
    return struct.pack("<I", cid | (len(data) << 16) | (0x80000000 if sub else 0)) + data


def header(timestamp, frame_id, count):
    return chunk(0x0000, struct.pack("<QBBBB", timestamp, 2, 3, frame_id, count), False)


def data_packet(frame_id, timestamp, trackers):
    body = b""
    for tid, (pos, spd, ori, status, acc, trg, ts) in trackers.items():
        fields = (chunk(0, struct.pack("<3f", *pos), False) + chunk(1, struct.pack("<3f", *spd), False)
                  + chunk(2, struct.pack("<3f", *ori), False) + chunk(3, struct.pack("<f", status), False)
                  + chunk(4, struct.pack("<3f", *acc), False) + chunk(5, struct.pack("<3f", *trg), False)
                  + chunk(6, struct.pack("<Q", ts), False))
        body += chunk(tid, fields, True)
    return chunk(0x6755, header(timestamp, frame_id, 1) + chunk(0x0001, body, True), True)


def info_packet(frame_id, timestamp, system, names):
    body = b"".join(chunk(tid, chunk(0, name.encode(), False), True) for tid, name in names.items())
    return chunk(0x6756, header(timestamp, frame_id, 1) + chunk(0x0001, system.encode(), False)
                 + chunk(0x0002, body, True), True)


def split(data):
    out, at = [], 0
    while at + 4 <= len(data):
        word, = struct.unpack_from("<I", data, at)
        length = (word >> 16) & 0x7FFF
        if at + 4 + length > len(data):
            raise ValueError("chunk past its parent")
        out.append((word & 0xFFFF, bool(word & 0x80000000), data[at + 4:at + 4 + length]))
        at += 4 + length
    if at != len(data):
        raise ValueError("trailing bytes")
    return out


def lying_packet(frame_id):
    good = data_packet(frame_id, 0, {0: ((0.0, 0.0, 0.0),) * 3 + (0.0,) + ((0.0, 0.0, 0.0),) * 2 + (0,)})
    word, = struct.unpack_from("<I", good, 20)  # the tracker list's header
    return good[:20] + struct.pack("<I", word + (40 << 16)) + good[24:]


def send(group, port, iface, frames, count, lie=False):
    s = socket.socket(socket.AF_INET, socket.SOCK_DGRAM)
    s.setsockopt(socket.IPPROTO_IP, socket.IP_MULTICAST_IF, socket.inet_aton(iface))
    names = {i: "peer tracker %d" % i for i in range(count)}
    for f in range(frames):
        trackers = {i: ((i + 1.0, f * 0.5, -2.0 * i), (0.1, 0.2, 0.3), (10.0 * i, 20.0, 30.0), 0.5,
                        (1.0, 2.0, 3.0), (4.0, 5.0, 6.0), 1000 + f) for i in range(count)}
        if lie:
            s.sendto(lying_packet((f + 128) % 256), (group, port))
        s.sendto(info_packet(f % 256, f * 1000, "python psn peer", names), (group, port))
        s.sendto(data_packet(f % 256, f * 1000, trackers), (group, port))
        time.sleep(0.02)


def receive(group, port, iface, seconds):
    r = socket.socket(socket.AF_INET, socket.SOCK_DGRAM)
    r.setsockopt(socket.SOL_SOCKET, socket.SO_REUSEADDR, 1)
    r.bind(("0.0.0.0", port))
    r.setsockopt(socket.IPPROTO_IP, socket.IP_ADD_MEMBERSHIP, socket.inet_aton(group) + socket.inet_aton(iface))
    print("ready", flush=True)
    names, system = {}, ""
    end = time.time() + seconds
    while time.time() < end:
        r.settimeout(max(0.01, end - time.time()))
        try:
            data, _ = r.recvfrom(2048)
        except socket.timeout:
            break
        if len(data) > 1472:
            print(json.dumps({"error": "packet of %d bytes" % len(data)}), flush=True)
            continue
        (root, _, body), = split(data)
        parts = split(body)
        head = next(p for p in parts if p[0] == 0)[2]
        timestamp, vh, vl, frame_id, packets = struct.unpack("<QBBBB", head)
        if root == 0x6756:
            for cid, _, d in parts:
                if cid == 1:
                    system = d.decode()
                if cid == 2:
                    for tid, _, t in split(d):
                        for fid, _, fd in split(t):
                            if fid == 0:
                                names[tid] = fd.decode()
            continue
        trackers = []
        for cid, _, d in parts:
            if cid != 1:
                continue
            for tid, _, t in split(d):
                rec = {"id": tid, "name": names.get(tid, "")}
                for fid, _, fd in split(t):
                    if fid in (0, 1, 2, 4, 5):
                        rec[["pos", "speed", "ori", "", "acc", "target"][fid]] = list(struct.unpack("<3f", fd))
                    elif fid == 3:
                        rec["status"], = struct.unpack("<f", fd)
                    elif fid == 6:
                        rec["timestamp"], = struct.unpack("<Q", fd)
                trackers.append(rec)
        print(json.dumps({"system": system, "frame": frame_id, "packets": packets, "timestamp": timestamp,
                          "version": [vh, vl], "trackers": trackers}), flush=True)


if __name__ == "__main__":
    mode, group, port, iface = sys.argv[1], sys.argv[2], int(sys.argv[3]), sys.argv[4]
    if mode == "send":
        send(group, port, iface, int(sys.argv[5]), int(sys.argv[6]), len(sys.argv) > 7 and sys.argv[7] == "lie")
    else:
        receive(group, port, iface, float(sys.argv[5]))
