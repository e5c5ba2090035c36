"""What the stand-in machines of the cluster's runs share: the discovery socket, their
announcement, Vornet datagrams, the pieces of the program's documents put together, and the TCP
links to the program's ports."""
import json
import socket
import struct


def join_group(group, port, own, timeout):
    """A UDP socket on the discovery group, joined and sending on OWN."""
    sock = socket.socket(socket.AF_INET, socket.SOCK_DGRAM, socket.IPPROTO_UDP)
    sock.setsockopt(socket.SOL_SOCKET, socket.SO_REUSEADDR, 1)
    sock.bind((group, port))
    sock.setsockopt(socket.IPPROTO_IP, socket.IP_ADD_MEMBERSHIP, socket.inet_aton(group) + socket.inet_aton(own))
    sock.setsockopt(socket.IPPROTO_IP, socket.IP_MULTICAST_IF, socket.inet_aton(own))
    sock.setsockopt(socket.IPPROTO_IP, socket.IP_MULTICAST_TTL, 1)
    sock.settimeout(timeout)
    return sock


def announcement(own, name, machine_name, with_sync=True):
    """A Primary's one-piece announcement of group "Group1" from OWN."""
    doc = {"VXType": 121, "Type": "VorexaDevice", "Name": name, "MachineName": machine_name,
           "GroupName": "Group1", "DataAddr": own}
    if with_sync:
        doc["SyncAddr"] = own
    doc.update({"NodeRole": 0, "PortData": 7000, "PortSync": 7001, "FullVersionName": "peer",
                "Project": "PeerShow"})
    return json.dumps(doc).encode()


def sender_id(own):
    return int(own.rsplit(".", 1)[1])


def datagram(kind, index, count, sender, payload):
    return b"Vornet".ljust(9, b"\0") + struct.pack("BBBB", kind, index, count, sender) + payload


class Pieces:
    """Puts the program's documents together from their datagrams. Keyed, each kind collects
    apart; otherwise the kinds share one collection."""

    def __init__(self, program, kinds, keyed=True):
        self.program, self.kinds, self.keyed = program, kinds, keyed
        self.slots = {}

    def receive(self, sock):
        """The document a datagram waiting on SOCK completes; None also when none came in time."""
        try:
            data, (source, _) = sock.recvfrom(11000)
        except socket.timeout:
            return None
        return self.add(data, source)

    def add(self, data, source):
        """The whole document once this datagram completes it, else None."""
        if source != self.program or len(data) < 13 or data[:6] != b"Vornet" or data[9] not in self.kinds:
            return None
        index, count = data[10], data[11]
        key = data[9] if self.keyed else None
        if self.slots.get(key, {}).get("count") != count:
            self.slots[key] = {"count": count}
        slot = self.slots[key]
        slot[index] = data[13:].split(b"\0", 1)[0]
        if not all(k in slot for k in range(count)):
            return None
        self.slots[key] = {}
        return b"".join(slot[k] for k in range(count))


def ports_in(text):
    """The data and sync ports a document of the program names, or None."""
    try:
        doc = json.loads(text)
    except ValueError:
        return None
    data = doc.get("Data") if isinstance(doc.get("Data"), dict) else doc
    if isinstance(data.get("PortData"), int) and isinstance(data.get("PortSync"), int) and data["PortData"] > 0:
        return data["PortData"], data["PortSync"]
    return None


def link(own, program, to_port, blocking=True):
    """A TCP link from OWN to the program's port."""
    s = socket.socket(socket.AF_INET, socket.SOCK_STREAM)
    s.bind((own, 0))
    s.connect((program, to_port))
    if not blocking:
        s.setblocking(False)
    return s


def link_both(own, program, ports, blocking=True):
    """Links to the program's data and sync ports; none when either does not connect."""
    try:
        return [link(own, program, ports[0], blocking), link(own, program, ports[1], blocking)]
    except OSError:
        return []


# The data link's framing: each message between these two markers.
BEGIN, END = b"BatchDataTransferBeg", b"BatchDataTransferEnd"


def framed(text):
    return BEGIN + text.encode() + END


def take_messages(links, received):
    """Reads what the first link has (non-blocking) onto received and takes every whole message
    off it. Returns (messages, what is left of received, links); links is emptied when the link
    broke."""
    try:
        chunk = links[0].recv(65536)
        if chunk:
            received += chunk
        else:
            # The program closed the link (a project it opens again drops its links): a new
            # one is made.
            links = []
    except (BlockingIOError, InterruptedError):
        pass
    except OSError:
        links = []
    messages = []
    while True:
        start = received.find(BEGIN)
        stop = received.find(END, start + len(BEGIN)) if start >= 0 else -1
        if start < 0 or stop < 0:
            break
        messages.append(received[start + len(BEGIN):stop].decode("utf-8", "replace"))
        received = received[stop + len(END):]
    return messages, received, links
