#!/usr/bin/python3
# Requests that the WebUI on 127.0.0.1:9899 must refuse while the show plays: posted bodies no
# JSON reader may follow to their end (1 MiB of "[" and a 1 MiB {"a": chain), a 64 KiB head, a
# body longer than its Content-Length, a client that sends one byte a second, and 10,000
# requests of garbage; then a plain GET and a Pause that must still work. Prints one JSON line:
# per case the statuses it got (an empty list: the connection ended without an answer), whether
# the server closed the connection, and the first timeline's state and time where an answer
# carried them.
import json
import os
import select
import socket
import sys
import threading
import time

from webui_client import Reader, connect, first_timeline

MIB = 1024 * 1024


def exchange(request):
    """Sends the request on a new connection and reads every answer until the server closes."""
    s = connect()
    try:
        s.sendall(request)
    except ConnectionError:
        pass
    s.shutdown(socket.SHUT_WR)
    reader = Reader(s)
    entry = {"statuses": []}
    while True:
        answer = reader.answer()
        if not answer:
            break
        entry["statuses"].append(answer[0])
        entry["connection"] = answer[1].get("connection", "")
        state, at = first_timeline(answer[2])
        if state is not None:
            entry["state"], entry["time"] = state, at
    entry["closed"] = reader.closed()
    s.close()
    return entry


def post(body, extra=b""):
    return b"POST / HTTP/1.1\r\nHost: a\r\nContent-Length: %d\r\n\r\n" % len(body) + body + extra


def slow_client(entry):
    """A GET sent one byte a second; the server must drop it, not wait for it."""
    s = connect()
    request = b"GET / HTTP/1.1\r\nHost: a\r\nX-Slow: " + b"s" * 60 + b"\r\n\r\n"
    started = time.monotonic()
    entry["closed"] = False
    entry["answered"] = False
    for byte in request:
        try:
            s.send(bytes([byte]))
        except OSError:
            entry["closed"] = True
            break
        ready, _, _ = select.select([s], [], [], 1.0)
        if ready:
            try:
                data = s.recv(65536)
            except OSError:
                data = b""
            entry["closed"] = not data
            entry["answered"] = bool(data)
            break
    entry["droppedAfterSeconds"] = round(time.monotonic() - started, 1)
    s.close()


def garbage(count, statuses, lock):
    for _ in range(count):
        # A first byte no method starts with, then noise without line ends.
        noise = bytes(b for b in os.urandom(48) if b not in (10, 13))
        try:
            s = connect()
            s.sendall(b"\x16\x03\x01" + noise + b"\r\n\r\n")
            answer = Reader(s).answer()
            s.close()
            status = answer[0] if answer else 0
        except OSError:
            status = -1
        with lock:
            statuses[status] = statuses.get(status, 0) + 1


def main():
    timeline = int(sys.argv[1])
    results = {}

    slow = {}
    slow_thread = threading.Thread(target=slow_client, args=(slow,))
    slow_thread.start()

    results["1 MiB of ["] = exchange(post(b"[" * MIB))
    results["1 MiB {\"a\": chain"] = exchange(post(b'{"a":' * (MIB // 5)))
    results["64 KiB head"] = exchange(b"GET / HTTP/1.1\r\nHost: a\r\nX-Fill: " + b"y" * (64 * 1024) + b"\r\n\r\n")
    results["body longer than its length"] = exchange(post(b'{"Layout": {}}', b"]]]] and more\r\n\r\n"))

    slow_thread.join()
    results["one byte a second"] = slow

    statuses = {}
    lock = threading.Lock()
    workers = [threading.Thread(target=garbage, args=(1250, statuses, lock)) for _ in range(8)]
    started = time.monotonic()
    for w in workers:
        w.start()
    for w in workers:
        w.join()
    results["10000 garbage"] = {"statuses": {str(k): v for k, v in statuses.items()},
                                "seconds": round(time.monotonic() - started, 1)}

    results["get after"] = exchange(b"GET / HTTP/1.1\r\nHost: a\r\nConnection: close\r\n\r\n")
    body = json.dumps({"Playback": {"VXId": timeline, "Value": "Pause"}}).encode()
    results["pause after"] = exchange(post(body))
    print(json.dumps(results))


if __name__ == "__main__":
    main()
