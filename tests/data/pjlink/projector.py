#!/usr/bin/env python3
"""A PJLink projector on a loopback address: class 1 or 2 commands over TCP, optional MD5
authentication (a wrong digest gets "PJLINK ERRA" and the connection is closed), and the class 2
search over UDP (a "%2SRCH" datagram is answered with "%2ACKN=<mac>" to the searcher's address
at the PJLink port). Every command it receives is appended to the log file, one line each, as
"<peer> <command text>" without the digest; searches are logged as "<peer> SRCH".

--pair answers a power query with the power state and the error status in one segment.
--mark-digest logs a command that came with a digest in front as "<peer> +digest <command text>".
--close-after N closes a connection once it has answered N commands, as a projector ends an idle
one, so that the next connection is greeted with a new random number.
--keep-after-erra keeps a connection open after "PJLINK ERRA": its next command must come with
a right digest again."""
import argparse
import hashlib
import os
import random
import socket
import sys
import threading

parser = argparse.ArgumentParser()
parser.add_argument("--address", default="127.0.0.1")
parser.add_argument("--port", type=int, default=4352)
parser.add_argument("--password", default="")
parser.add_argument("--pjclass", type=int, default=1)
parser.add_argument("--name", default="Test projector")
parser.add_argument("--mac", default="00:11:22:33:44:55")
parser.add_argument("--log", required=True)
parser.add_argument("--search", action="store_true", help="answer the network search")
parser.add_argument("--pair", action="store_true")
parser.add_argument("--mark-digest", action="store_true")
parser.add_argument("--close-after", type=int, default=0)
parser.add_argument("--keep-after-erra", action="store_true")
parser.add_argument("--broadcast", default="127.255.255.255", help="where the search arrives")
args = parser.parse_args()

log_lock = threading.Lock()
state = {"power": "0", "input": "31", "mute": "30"}


def log(line):
    with log_lock:
        with open(args.log, "a") as f:
            f.write(line + "\n")
            f.flush()
            os.fsync(f.fileno())


def answer(command):
    """The answer text (CR included) to one command line such as "%1POWR 1"."""
    if len(command) < 7 or command[0] != "%":
        return "PJLINK ERRA\r" if command.startswith("PJLINK") else ""
    cls, body, param = command[1], command[2:6], command[7:]
    head = "%" + cls + body + "="
    if cls == "2" and args.pjclass < 2:
        return head + "ERR1\r"
    if body == "POWR":
        if param == "?":
            text = head + state["power"] + "\r"
            if args.pair:
                text += "%1ERST=021000\r"
            return text
        if param in ("0", "1"):
            state["power"] = param
            return head + "OK\r"
        return head + "ERR2\r"
    if body == "ERST":
        return head + "021000\r"
    if body == "CLSS":
        return head + str(args.pjclass) + "\r"
    if body == "NAME":
        return head + args.name + "\r"
    if body == "INF1":
        return head + "Loopback Optics\r"
    if body == "INF2":
        return head + "LX-100\r"
    if body == "INFO":
        return head + "Unit 7\r"
    if body == "LAMP":
        return head + "1234 1\r"
    if body == "IRES":
        return head + "1920x1200\r"
    if body == "INST":
        return head + "11 31 32\r"
    if body == "INPT":
        if param == "?":
            return head + state["input"] + "\r"
        if param in ("11", "31", "32"):
            state["input"] = param
            return head + "OK\r"
        return head + "ERR2\r"
    if body == "AVMT":
        if param == "?":
            return head + state["mute"] + "\r"
        state["mute"] = param
        return head + "OK\r"
    if body in ("SVOL", "MVOL", "FREZ"):
        return head + "OK\r"
    return head + "ERR1\r"


def serve(conn, peer):
    seed = "%08x" % random.getrandbits(32) if args.password else ""
    authorised = not args.password
    conn.sendall(("PJLINK 1 " + seed + "\r" if args.password else "PJLINK 0\r").encode())
    pending = b""
    answered = 0
    try:
        while True:
            data = conn.recv(1024)
            if not data:
                return
            pending += data
            while b"\r" in pending:
                raw, pending = pending.split(b"\r", 1)
                line = raw.decode("latin-1")
                digest = ""
                if len(line) > 32 and line[32] == "%" and all(c in "0123456789abcdef" for c in line[:32]):
                    digest, line = line[:32], line[32:]
                if args.password:
                    expected = hashlib.md5((seed + args.password).encode("latin-1")).hexdigest()
                    if digest:
                        authorised = digest == expected
                    if not authorised:
                        log(peer + " AUTHFAIL " + line)
                        conn.sendall(b"PJLINK ERRA\r")
                        if args.keep_after_erra:
                            continue
                        return
                log(peer + (" +digest " if digest and args.mark_digest else " ") + line)
                reply = answer(line)
                if reply:
                    conn.sendall(reply.encode("latin-1"))
                answered += 1
                if args.close_after and answered >= args.close_after:
                    return
    except OSError:
        return
    finally:
        conn.close()


def tcp_loop(server):
    while True:
        conn, peer = server.accept()
        threading.Thread(target=serve, args=(conn, peer[0]), daemon=True).start()


def udp_sockets():
    # Bound to the loopback's broadcast address, not to every address: the searcher's own
    # answer socket on 127.0.0.1 at the same port stays free to bind.
    listen = socket.socket(socket.AF_INET, socket.SOCK_DGRAM)
    listen.setsockopt(socket.SOL_SOCKET, socket.SO_REUSEADDR, 1)
    listen.bind((args.broadcast, args.port))
    reply = socket.socket(socket.AF_INET, socket.SOCK_DGRAM)
    reply.setsockopt(socket.SOL_SOCKET, socket.SO_REUSEADDR, 1)
    reply.bind((args.address, args.port))
    return listen, reply


def udp_loop(listen, reply):
    while True:
        data, peer = listen.recvfrom(512)
        if data == b"%2SRCH\r":
            log(peer[0] + " SRCH")
            reply.sendto(("%2ACKN=" + args.mac + "\r").encode(), (peer[0], args.port))


server = socket.socket(socket.AF_INET, socket.SOCK_STREAM)
server.setsockopt(socket.SOL_SOCKET, socket.SO_REUSEADDR, 1)
server.bind((args.address, args.port))
server.listen(8)
args.port = server.getsockname()[1]
# The search sockets are bound before "ready": a search sent at once must find them.
if args.search:
    threading.Thread(target=udp_loop, args=udp_sockets(), daemon=True).start()
print("ready %s %d" % (args.address, server.getsockname()[1]), flush=True)
tcp_loop(server)
