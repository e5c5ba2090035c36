#!/usr/bin/python3
# Clients that the WebUI on 127.0.0.1:9899 must survive, one after another, each followed by
# a plain GET: a POST whose body comes in pieces, a head cut off, a 2 MiB body, binary bytes,
# and a client that stalls inside its head while another one is served beside it. Prints one JSON
# line: per case the status it got (0: the connection ended without an answer) and the
# first timeline's play state and time in the answers.
import json
import socket
import sys
import time

from webui_client import Reader, connect, first_timeline


def closed_by_server(s):
    try:
        return s.recv(1) == b""
    except (socket.timeout, ConnectionError):
        return True


def get():
    s = connect()
    s.sendall(b"GET / HTTP/1.1\r\nHost: a\r\n\r\n")
    answer = Reader(s).answer()
    s.close()
    return answer


def record(results, name, answer, extra=None):
    entry = {"status": answer[0] if answer else 0}
    if answer:
        entry["state"], entry["time"] = first_timeline(answer[2])
        entry["connection"] = answer[1].get("connection", "")
    entry.update(extra or {})
    after = get()
    entry["next"] = after[0] if after else 0
    if after:
        entry["nextState"], entry["nextTime"] = first_timeline(after[2])
    results[name] = entry


def main():
    timeline = int(sys.argv[1])
    results = {}

    body = json.dumps({"Playback": {"VXId": timeline, "Value": "Play"}}).encode()
    s = connect()
    s.sendall(b"POST / HTTP/1.1\r\nHost: a\r\nContent-Type: application/json\r\nContent-Length: %d\r\n\r\n" % len(body))
    time.sleep(0.2)
    s.sendall(body[:10])
    time.sleep(0.2)
    s.sendall(body[10:])
    record(results, "split body", Reader(s).answer())
    s.close()

    s = connect()
    s.sendall(b"GET / HTTP/1.1\r\nHost: a\r\nX-Ha")
    s.shutdown(socket.SHUT_WR)
    record(results, "head cut off", Reader(s).answer())
    s.close()

    s = connect()
    big = 2 * 1024 * 1024
    s.sendall(b"POST / HTTP/1.1\r\nHost: a\r\nContent-Length: %d\r\n\r\n" % big)
    try:
        s.sendall(b"x" * big)
    except ConnectionError:
        pass
    record(results, "2 MiB body", Reader(s).answer())
    s.close()

    s = connect()
    s.sendall(bytes((i * 37) & 0xFF for i in range(512)) + b"\r\n\r\n")
    record(results, "binary bytes", Reader(s).answer())
    s.close()

    stalled = connect()
    stalled.sendall(b"GET / HTTP/1.1\r\nHost: a\r\nX-Ha")
    started = time.monotonic()
    beside = get()
    closed = closed_by_server(stalled)
    record(results, "stalled client", beside,
           {"droppedAfterSeconds": round(time.monotonic() - started, 1), "stalledClosed": closed})
    stalled.close()

    print(json.dumps(results))


if __name__ == "__main__":
    main()
