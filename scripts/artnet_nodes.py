#!/usr/bin/python3
# A venue's lighting network for the soak, run inside one network namespace on the soak's
# bridge: a console that broadcasts ArtPoll every few seconds, and Art-Net 4 nodes, each on an
# address of its own, that answer every ArtPoll with their ArtPollReplies and count every
# ArtDmx that reaches them (by sender, the address it was sent to and universe). The counts go
# to a JSON file once a second and at the end (SIGTERM).
# usage: artnet_nodes.py CONFIG_JSON     (CONFIG_JSON: {"stats": path, "scanner": address, ...})
#
# The soak imports the node table (NODES, HELD_NODE) to know what a scan must find.
import heapq
import json
import os
import random
import select
import signal
import socket
import struct
import sys
import time

ARTNET_PORT = 6454
NETWORK = "10.213.0."
BROADCAST = NETWORK + "255"
CONSOLE = NETWORK + "19"
POLL_SECONDS = 2.5
# The document asks a node to answer within 3 s after a random delay of up to 1 s, so that a
# big rig's replies do not all arrive at once.
REPLY_DELAY_SECONDS = 1.0

ID = b"Art-Net\x00"
OP_POLL = 0x2000
OP_POLL_REPLY = 0x2100
OP_DMX = 0x5000
PROTOCOL_VERSION = 14
POLL_REPLY_SIZE = 239

# PortTypes: bit 7 the port outputs data from the network, bit 6 it puts data onto the
# network; bits 0-5 the protocol (0 DMX512, 6 DALI).
PORT_OUTPUT = 0x80
PORT_INPUT = 0x40
PROTOCOL_DMX512 = 0x00
PROTOCOL_DALI = 0x06
# Status2 bit 3: the node takes 15-bit Port-Addresses (Art-Net 3 and 4).
STATUS2_15_BIT = 0x08
# Status1: indicators normal (bits 7-6 = 11), addresses set from the front panel (bits 5-4 = 01).
STATUS1 = 0xD0
# ESTA's code for prototypes and experiments; OEM "unknown".
ESTA_PROTOTYPE = 0x7FF0
OEM_UNKNOWN = 0x00FF
STYLE_NODE = 0x00


def out(sw_out, protocol=PROTOCOL_DMX512):
    return {"type": PORT_OUTPUT | protocol, "in": 0, "out": sw_out}


def inp(sw_in):
    return {"type": PORT_INPUT | PROTOCOL_DMX512, "in": sw_in, "out": 0}


def both(sw):
    return {"type": PORT_OUTPUT | PORT_INPUT | PROTOCOL_DMX512, "in": sw, "out": sw}


def reply(net, sub, ports, bind_index=1):
    # All ports of one reply share the top 11 bits of their Port-Addresses: Net (bits 14-8) and
    # Sub-Net (bits 7-4); SwIn/SwOut hold bits 3-0 of each port.
    return {"net": net, "sub": sub, "ports": ports, "bind": bind_index}


def node(address, name, answer, replies):
    # answer: "broadcast" (to the network's directed broadcast, as many installed nodes do) or
    # "unicast" (to the poller only, as the current document asks).
    return {"addr": address, "name": name, "answer": answer, "replies": replies}


# The ten nodes a scan must find. Some have input-only ports (and one a DALI output) that are
# no universes to feed; one has eight outputs, told in two replies from the same address.
NODES = [
    node(NETWORK + "20", "Stage left", "broadcast", [reply(0, 1, [out(0), out(1), out(2), out(3)])]),
    node(NETWORK + "21", "Stage right", "broadcast", [reply(0, 2, [out(0), out(1), inp(8), inp(9)])]),
    node(NETWORK + "22", "Truss one", "unicast", [reply(1, 0, [out(0)])]),
    node(NETWORK + "23", "Truss two", "broadcast", [reply(1, 1, [out(0), out(1), out(2)])]),
    node(NETWORK + "24", "Front of house", "broadcast", [reply(0, 3, [inp(0), out(1), inp(2)])]),
    node(NETWORK + "25", "Dimmer room", "broadcast",
         [reply(0, 4, [out(0), out(1), out(2), out(3)], 1), reply(0, 5, [out(0), out(1), out(2), out(3)], 2)]),
    node(NETWORK + "26", "Pixel wall", "unicast", [reply(2, 15, [out(0), out(1), out(2), out(3)])]),
    node(NETWORK + "27", "Followspots", "broadcast", [reply(0, 7, [out(0), inp(1), both(2)])]),
    node(NETWORK + "28", "Haze", "unicast", [reply(0, 8, [out(0), out(1, PROTOCOL_DALI)])]),
    node(NETWORK + "29", "Balcony", "broadcast", [reply(127, 15, [out(14), out(15)], 0)]),
]
# A node the show holds from the start (its universes fed by the Primary); it answers polls too.
HELD_NODE = node(NETWORK + "30", "House lights", "broadcast", [reply(0, 6, [out(4), out(5)])])


def output_universes(n):
    """The universes a controller feeds on the node: its DMX512 output ports, in reply and port order."""
    found = []
    for r in n["replies"]:
        for p in r["ports"]:
            if p["type"] & PORT_OUTPUT and (p["type"] & 0x3F) == PROTOCOL_DMX512:
                found.append((r["net"] & 0x7F) << 8 | (r["sub"] & 0x0F) << 4 | (p["out"] & 0x0F))
    return found


def other_universes(n):
    """Universes the node names that are no DMX output: its inputs and other protocols' outputs."""
    found = []
    for r in n["replies"]:
        base = (r["net"] & 0x7F) << 8 | (r["sub"] & 0x0F) << 4
        for p in r["ports"]:
            if p["type"] & PORT_INPUT and not p["type"] & PORT_OUTPUT:
                found.append(base | (p["in"] & 0x0F))
            elif p["type"] & PORT_OUTPUT and (p["type"] & 0x3F) != PROTOCOL_DMX512:
                found.append(base | (p["out"] & 0x0F))
    return found


def addresses():
    return [CONSOLE] + [n["addr"] for n in NODES + [HELD_NODE]]


# ---- the wire ------------------------------------------------------------------------------

def art_poll():
    # Header, OpCode low byte first, protocol version high byte first, Flags and Priority.
    return ID + struct.pack("<H", OP_POLL) + struct.pack(">H", PROTOCOL_VERSION) + bytes([0x00, 0x00])


def art_poll_reply(n, r, count):
    p = bytearray(POLL_REPLY_SIZE)
    ip = socket.inet_aton(n["addr"])
    p[0:8] = ID
    p[8:10] = struct.pack("<H", OP_POLL_REPLY)
    p[10:14] = ip
    p[14:16] = struct.pack("<H", ARTNET_PORT)          # 0x1936, low byte first
    p[16:18] = struct.pack(">H", 0x0104)               # VersInfoH, VersInfoL: the node's firmware
    p[18] = r["net"] & 0x7F                             # NetSwitch
    p[19] = r["sub"] & 0x0F                             # SubSwitch
    p[20:22] = struct.pack(">H", OEM_UNKNOWN)           # OemHi, Oem
    p[22] = 0                                           # UbeaVersion
    p[23] = STATUS1
    p[24:26] = struct.pack("<H", ESTA_PROTOTYPE)        # EstaManLo, EstaManHi
    short = n["name"].encode("ascii")[:17]
    p[26:26 + len(short)] = short                       # ShortName[18], zero-terminated
    long_name = ("Soak venue node %s" % n["name"]).encode("ascii")[:63]
    p[44:44 + len(long_name)] = long_name               # LongName[64]
    report = ("#0001 [%04d] Power On Tests successful" % (count % 10000)).encode("ascii")[:63]
    p[108:108 + len(report)] = report                   # NodeReport[64]
    ports = r["ports"][:4]
    # NumPorts: the port slots this reply fills. (Read as "the larger of inputs and outputs" it
    # would leave out the last slot of a node whose ports are an output, an input and a port
    # that is both; PortTypes tells each slot's direction either way.)
    p[172:174] = struct.pack(">H", len(ports))          # NumPortsHi, NumPortsLo
    for i, port in enumerate(ports):
        p[174 + i] = port["type"]                       # PortTypes[4]
        p[178 + i] = 0x80 if port["type"] & PORT_INPUT else 0x00   # GoodInput: data received
        p[182 + i] = 0x80 if port["type"] & PORT_OUTPUT else 0x00  # GoodOutputA: data sent
        p[186 + i] = port["in"] & 0x0F                  # SwIn[4]
        p[190 + i] = port["out"] & 0x0F                 # SwOut[4]
    p[194] = 100                                        # AcnPriority
    p[195] = 0                                          # SwMacro
    p[196] = 0                                          # SwRemote
    # 197-199 spare
    p[200] = STYLE_NODE
    p[201:207] = bytes([0x02, 0x56, 0x58, 0x00, 0x00, ip[3]])  # MAC (locally administered)
    p[207:211] = ip                                     # BindIp: the root's address, this one
    p[211] = r["bind"]                                  # BindIndex
    p[212] = STATUS2_15_BIT                             # Status2
    for i, port in enumerate(ports):
        p[213 + i] = 0xC0 if port["type"] & PORT_OUTPUT else 0x00  # GoodOutputB: RDM off, continuous
    p[217] = 0                                          # Status3
    # 218-223 DefaultRespUID, 224-225 User: zero
    p[226:228] = struct.pack(">H", 44)                  # RefreshRate, Hz
    # 228-238 filler
    assert len(p) == POLL_REPLY_SIZE
    return bytes(p)


def read_artnet(data):
    """(OpCode, universe or None) of an Art-Net datagram, None when it is not Art-Net."""
    if len(data) < 12 or data[:8] != ID:
        return None
    op = data[8] | data[9] << 8
    if op == OP_DMX and len(data) >= 18:
        return op, data[14] | (data[15] & 0x7F) << 8
    return op, None


# ---- the run -------------------------------------------------------------------------------

IP_PKTINFO = 8  # Linux: the destination address of a received datagram


class Venue:
    def __init__(self, config):
        self.config = config
        self.stats_path = config["stats"]
        self.scanner = config.get("scanner", "")
        self.stop = False
        self.t0 = time.time()
        self.stats = {"started": self.t0, "polls_sent": 0, "replies_sent": 0, "polls_seen": {}, "replies_seen": {},
                      "artdmx": {}, "scan_seen_at": None, "errors": 0, "last_error": ""}
        self.ours = set(addresses())
        self.count = 0
        self.pending = []  # (due, sequence, node, destination)
        self.sequence = 0
        # One socket for what is broadcast, one per address for what is sent to it (and to send
        # from it, port 6454 as a node's own).
        self.wild = self.socket("")
        self.wild.setsockopt(socket.IPPROTO_IP, IP_PKTINFO, 1)
        self.own = {a: self.socket(a) for a in sorted(self.ours)}
        self.nodes = {n["addr"]: n for n in NODES + [HELD_NODE]}

    @staticmethod
    def socket(address):
        s = socket.socket(socket.AF_INET, socket.SOCK_DGRAM)
        s.setsockopt(socket.SOL_SOCKET, socket.SO_REUSEADDR, 1)
        s.setsockopt(socket.SOL_SOCKET, socket.SO_BROADCAST, 1)
        s.bind((address, ARTNET_PORT))
        s.setblocking(False)
        return s

    def note_error(self, e):
        self.stats["errors"] += 1
        self.stats["last_error"] = str(e)

    def poll(self):
        try:
            self.own[CONSOLE].sendto(art_poll(), (BROADCAST, ARTNET_PORT))
            self.stats["polls_sent"] += 1
        except OSError as e:
            self.note_error(e)

    def answer(self, poller):
        now = time.monotonic()
        for n in self.nodes.values():
            self.sequence += 1
            destination = BROADCAST if n["answer"] == "broadcast" else poller
            heapq.heappush(self.pending, (now + random.uniform(0.0, REPLY_DELAY_SECONDS), self.sequence, n["addr"],
                                          destination))

    def send_due(self):
        now = time.monotonic()
        while self.pending and self.pending[0][0] <= now:
            _, _, address, destination = heapq.heappop(self.pending)
            n = self.nodes[address]
            for r in n["replies"]:
                self.count += 1
                try:
                    self.own[address].sendto(art_poll_reply(n, r, self.count), (destination, ARTNET_PORT))
                    self.stats["replies_sent"] += 1
                except OSError as e:
                    self.note_error(e)

    def received(self, data, sender, destination):
        read = read_artnet(data)
        if read is None or (sender in self.ours and sender != CONSOLE):
            return
        op, universe = read
        if op == OP_POLL:
            if sender == CONSOLE and destination != BROADCAST:
                return
            seen = self.stats["polls_seen"]
            seen[sender] = seen.get(sender, 0) + 1
            if sender == self.scanner and self.stats["scan_seen_at"] is None:
                self.stats["scan_seen_at"] = time.time() - self.t0
            self.answer(sender)
        elif op == OP_POLL_REPLY and sender != CONSOLE:
            seen = self.stats["replies_seen"]
            seen[sender] = seen.get(sender, 0) + 1
        elif op == OP_DMX and sender != CONSOLE:
            key = "%s>%s>%d" % (sender, destination, universe)
            entry = self.stats["artdmx"].setdefault(key, {"count": 0, "before_scan": 0, "first": None, "last": None})
            t = round(time.time() - self.t0, 3)
            entry["count"] += 1
            if self.stats["scan_seen_at"] is None:
                entry["before_scan"] += 1
            if entry["first"] is None:
                entry["first"] = t
            entry["last"] = t

    def read(self, s):
        while True:
            try:
                if s is self.wild:
                    data, ancillary, _, source = s.recvmsg(2048, socket.CMSG_SPACE(12))
                    destination = ""
                    for level, kind, value in ancillary:
                        if level == socket.IPPROTO_IP and kind == IP_PKTINFO and len(value) >= 12:
                            destination = socket.inet_ntoa(value[8:12])
                else:
                    data, source = s.recvfrom(2048)
                    destination = s.getsockname()[0]
            except BlockingIOError:
                return
            except OSError as e:
                self.note_error(e)
                return
            self.received(data, source[0], destination)

    def write_stats(self):
        self.stats["elapsed"] = round(time.time() - self.t0, 3)
        with open(self.stats_path + ".new", "w") as f:
            json.dump(self.stats, f)
        os.replace(self.stats_path + ".new", self.stats_path)

    def run(self):
        sockets = [self.wild] + list(self.own.values())
        next_poll = time.monotonic()
        next_stats = time.monotonic()
        while not self.stop:
            now = time.monotonic()
            if now >= next_poll:
                self.poll()
                next_poll += POLL_SECONDS
            if now >= next_stats:
                self.write_stats()
                next_stats = now + 1.0
            wake = min([next_poll, next_stats] + ([self.pending[0][0]] if self.pending else []))
            try:
                ready, _, _ = select.select(sockets, [], [], max(0.0, min(0.5, wake - time.monotonic())))
            except InterruptedError:
                continue
            for s in ready:
                self.read(s)
            self.send_due()
        self.write_stats()


def main():
    if len(sys.argv) != 2:
        print("usage: artnet_nodes.py CONFIG_JSON", file=sys.stderr)
        return 2
    venue = Venue(json.loads(sys.argv[1]))

    def finish(*_):
        venue.stop = True

    signal.signal(signal.SIGTERM, finish)
    signal.signal(signal.SIGINT, finish)
    venue.run()
    return 0


if __name__ == "__main__":
    sys.exit(main())
