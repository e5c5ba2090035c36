#!/usr/bin/env python3
"""Names and ends the running processes whose environment holds NAME=VALUE, other than the
processes given (the caller and its shell): what a test run started and left behind.
usage: leftover_processes.py NAME VALUE [PID ...]; prints one line per process ended."""
import os
import signal
import sys
import time


def marked(entry, skip):
    found = {}
    for pid in os.listdir("/proc"):
        if not pid.isdigit() or int(pid) in skip:
            continue
        try:
            with open(f"/proc/{pid}/environ", "rb") as f:
                if entry not in f.read().split(b"\0"):
                    continue
            with open(f"/proc/{pid}/stat", "rb") as f:
                state = f.read().rsplit(b")", 1)[1].split()[0]
            if state in (b"Z", b"X"):
                continue
            with open(f"/proc/{pid}/cmdline", "rb") as f:
                found[int(pid)] = f.read().rstrip(b"\0").replace(b"\0", b" ").decode(errors="replace")
        except (OSError, IndexError):
            continue  # ended while it was read
    return found


def main():
    name, value = sys.argv[1], sys.argv[2]
    skip = {os.getpid(), os.getppid()} | {int(p) for p in sys.argv[3:]}
    entry = f"{name}={value}".encode()
    left = marked(entry, skip)
    # A test's last kill may still be taking its group down.
    for _ in range(60):
        if not left:
            break
        time.sleep(0.05)
        left = marked(entry, skip)
    for pid, command in sorted(left.items()):
        print(f"{pid} {command}")
        try:
            os.kill(pid, signal.SIGKILL)
        except OSError:
            pass


if __name__ == "__main__":
    main()
