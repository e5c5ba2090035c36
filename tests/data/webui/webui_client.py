# What the WebUI scripts share: a connection to the WebUI on 127.0.0.1:9899, its answers read
# one after another, and the first timeline's play state in a state answer.
import json
import socket

PORT = 9899


def connect():
    s = socket.create_connection(("127.0.0.1", PORT), timeout=30)
    s.setsockopt(socket.IPPROTO_TCP, socket.TCP_NODELAY, 1)
    return s


class Reader:
    """Answers read one after another from a connection."""

    def __init__(self, s):
        self.s = s
        self.data = b""

    def _more(self):
        try:
            chunk = self.s.recv(65536)
        except (socket.timeout, ConnectionError):
            return False
        self.data += chunk
        return bool(chunk)

    def answer(self):
        """(status, headers, body) of the next answer, or None when the connection ends first."""
        while b"\r\n\r\n" not in self.data:
            if not self._more():
                return None
        head, _, self.data = self.data.partition(b"\r\n\r\n")
        lines = head.decode("latin-1").split("\r\n")
        headers = {}
        for line in lines[1:]:
            name, _, value = line.partition(":")
            headers[name.strip().lower()] = value.strip()
        length = int(headers.get("content-length", "0"))
        while len(self.data) < length:
            if not self._more():
                return None
        body, self.data = self.data[:length], self.data[length:]
        return int(lines[0].split()[1]), headers, body.decode("utf-8", "replace")

    def closed(self):
        return not self.data and not self._more()


def first_timeline(body):
    try:
        timeline = json.loads(body)["Timelines"][0]
        return timeline["State"], timeline["Time"]
    except (ValueError, KeyError, IndexError):
        return None, None
