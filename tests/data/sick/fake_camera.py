#!/usr/bin/env python3
"""A SICK Visionary-T Mini camera on 127.0.0.1 for the tests: it answers the address scan,
serves a command session (session open/close, variable reads and writes, methods, the
challenge login) and streams depth blobs once acquisition is started.

It writes {"control": p, "blob": p, "scan": p} to --ready once its sockets listen, and one
JSON line per command it received to --record (the name, the value bytes as hex).

Frames: --pattern halves (left half 20000, right half 0), ramp (column x 250), or a fixed
value (--value). --bad N sends, after every N good frames, one blob whose depth-map length lies.
--silent-after N stops sending (the connection stays open) after N frames; --drop-after N
closes each stream connection after N frames.
"""
import argparse
import hashlib
import json
import os
import socket
import struct
import sys
import threading
import time

STX = b"\x02\x02\x02\x02"


def control_frame(session, request, mode, payload):
    body = struct.pack(">BBIH", 0, 0, session, request) + mode + payload
    return STX + struct.pack(">I", len(body)) + body


def blob(width, height, number, distances, blob_id=1, lie=False):
    meta = ("<SickRecord><Width>%d</Width><Height>%d</Height><Distance type=\"uint16\"/></SickRecord>"
            % (width, height)).encode()
    length = 4 + 2 * width * height
    binary = struct.pack("<II", length, number) + struct.pack("<%dH" % (width * height), *distances)
    binary += struct.pack("<I", length + (2 if lie else 0))
    first = 7 + 16
    body = struct.pack(">HBHH", 1, 0x62, blob_id, 2) + struct.pack(">IIII", first, 1, first + len(meta), 1)
    body += meta + binary
    return STX + struct.pack(">I", len(body)) + body


class Camera:
    def __init__(self, args):
        self.args = args
        self.streaming = threading.Event()
        self.stop = threading.Event()
        self.record_lock = threading.Lock()
        self.challenge = os.urandom(16)
        self.salt = os.urandom(16)
        self.level = 0
        self.blob_port = 0

    def record(self, entry):
        if not self.args.record:
            return
        with self.record_lock, open(self.args.record, "a") as f:
            f.write(json.dumps(entry) + "\n")

    # ---- address scan -------------------------------------------------------------------
    def serve_scan(self, sock):
        while not self.stop.is_set():
            try:
                data, peer = sock.recvfrom(2048)
            except OSError:
                return
            if len(data) < 14 or data[0] != 0x10:
                continue
            tele = struct.unpack(">I", data[10:14])[0]
            self.record({"scan": peer[0]})
            text = ('<NetScanResult><Item key="DeviceType" value="%s"/><Item key="MACAddr" value="%s"/>'
                    '<Item key="IPAddress" value="%s"/></NetScanResult>'
                    % (self.args.type, self.args.mac, self.args.ip)).encode()
            answer = bytes([0x90, 0]) + struct.pack(">H", 10 + len(text)) + b"\0" * 6 + struct.pack(">I", tele) + text
            for _ in range(self.args.answers):
                sock.sendto(answer, peer)

    # ---- command session ----------------------------------------------------------------
    def serve_control(self, server):
        while not self.stop.is_set():
            try:
                conn, _ = server.accept()
            except OSError:
                return
            threading.Thread(target=self.control_connection, args=(conn,), daemon=True).start()

    def control_connection(self, conn):
        buf = b""
        session = 0x1234
        with conn:
            while True:
                try:
                    chunk = conn.recv(65536)
                except OSError:
                    return
                if not chunk:
                    return
                buf += chunk
                while len(buf) >= 8:
                    length = struct.unpack(">I", buf[4:8])[0]
                    if len(buf) < 8 + length:
                        break
                    body, buf = buf[8:8 + length], buf[8 + length:]
                    request = struct.unpack(">H", body[6:8])[0]
                    mode, payload = body[8:10], body[10:]
                    reply = self.answer(mode, payload)
                    if reply is None:
                        continue
                    conn.sendall(control_frame(session, request, reply[0], reply[1]))

    def answer(self, mode, payload):
        if self.args.mute:
            return None
        if mode == b"Ox":
            self.record({"open": True})
            return (b"OA", b"")
        if mode == b"CX":
            self.record({"close": True})
            return (b"CA", b"")
        name, _, value = payload.partition(b" ")
        entry = {"mode": mode.decode(), "name": name.decode(errors="replace"), "value": value.hex()}
        self.record(entry)
        if mode == b"RN":
            if name == b"BlobTcpPortAPI":
                return (b"RA", name + b" " + struct.pack(">H", self.blob_port))
            return (b"FA", struct.pack(">H", 5))
        if mode == b"WN":
            return (b"WA", name)
        if mode == b"MN":
            if name == b"GetChallenge":
                return (b"AN", name + b" " + b"\0" + self.challenge + self.salt)
            if name == b"SetUserLevel":
                expected = hashlib.sha256(hashlib.sha256(self.args.password.encode() + self.salt).digest()
                                          + self.challenge).digest()
                ok = value[:32] == expected
                self.record({"login": ok})
                return (b"AN", name + b" " + (b"\0" if ok else b"\1"))
            if name == b"Run":
                return (b"AN", name + b" \0")
            if name == b"PLAYSTOP":
                self.streaming.clear()
                return (b"AN", name)
            if name == b"PLAYSTART":
                if self.args.refuse_playstart:
                    return (b"FA", struct.pack(">H", 7))
                self.streaming.set()
                return (b"AN", name)
        return (b"FA", struct.pack(">H", 1))

    # ---- depth stream -------------------------------------------------------------------
    def distances(self, w, h):
        if self.args.pattern == "halves":
            row = [20000] * (w // 2) + [0] * (w - w // 2)
        elif self.args.pattern == "ramp":
            row = [min(65535, x * 250) for x in range(w)]
        else:
            row = [self.args.value] * w
        return row * h

    def serve_blob(self, server):
        while not self.stop.is_set():
            try:
                conn, _ = server.accept()
            except OSError:
                return
            threading.Thread(target=self.blob_connection, args=(conn,), daemon=True).start()

    def blob_connection(self, conn):
        w, h = self.args.width, self.args.height
        data = self.distances(w, h)
        number = 0
        with conn:
            while not self.stop.is_set():
                if not self.streaming.wait(0.1):
                    continue
                if self.args.silent_after >= 0 and number >= self.args.silent_after:
                    time.sleep(0.1)
                    continue
                if self.args.drop_after and number >= self.args.drop_after:
                    return  # the stream connection goes down; the camera takes a new one
                number += 1
                try:
                    conn.sendall(blob(w, h, number, data))
                    if self.args.bad and number % self.args.bad == 0:
                        conn.sendall(blob(w, h, number, data, lie=True))
                except OSError:
                    return
                time.sleep(self.args.interval)


def main():
    p = argparse.ArgumentParser()
    p.add_argument("--ready", required=True)
    p.add_argument("--record")
    p.add_argument("--type", default="Visionary-T Mini")
    p.add_argument("--mac", default="00:06:77:aa:bb:01")
    p.add_argument("--ip", default="127.0.0.1")
    p.add_argument("--answers", type=int, default=1)
    p.add_argument("--password", default="MOLA_TRIX")
    p.add_argument("--refuse-playstart", action="store_true")
    p.add_argument("--mute", action="store_true", help="accept the connection, answer nothing")
    p.add_argument("--width", type=int, default=64)
    p.add_argument("--height", type=int, default=48)
    p.add_argument("--pattern", default="halves")
    p.add_argument("--value", type=int, default=20000)
    p.add_argument("--bad", type=int, default=0)
    p.add_argument("--silent-after", type=int, default=-1)
    p.add_argument("--drop-after", type=int, default=0, help="close each stream connection after N frames")
    p.add_argument("--interval", type=float, default=0.03)
    p.add_argument("--control-port", type=int, default=0)
    p.add_argument("--scan-port", type=int, default=0)
    args = p.parse_args()

    cam = Camera(args)
    control = socket.socket()
    control.setsockopt(socket.SOL_SOCKET, socket.SO_REUSEADDR, 1)
    control.bind(("127.0.0.1", args.control_port))
    control.listen(4)
    blobs = socket.socket()
    blobs.setsockopt(socket.SOL_SOCKET, socket.SO_REUSEADDR, 1)
    blobs.bind(("127.0.0.1", 0))
    blobs.listen(4)
    cam.blob_port = blobs.getsockname()[1]
    scan = socket.socket(socket.AF_INET, socket.SOCK_DGRAM)
    scan.bind(("0.0.0.0", args.scan_port))

    for target, sock in ((cam.serve_control, control), (cam.serve_blob, blobs), (cam.serve_scan, scan)):
        threading.Thread(target=target, args=(sock,), daemon=True).start()

    ready = {"control": control.getsockname()[1], "blob": cam.blob_port, "scan": scan.getsockname()[1]}
    tmp = args.ready + ".tmp"
    with open(tmp, "w") as f:
        json.dump(ready, f)
    os.rename(tmp, args.ready)
    try:
        while True:
            line = sys.stdin.readline()
            if not line:
                break
    finally:
        cam.stop.set()


if __name__ == "__main__":
    main()
