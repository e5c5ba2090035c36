#!/usr/bin/env python3
"""The Unreal side of the UE data blocks, for the runs of the built program.

ue_data_peer.py SHM_DIR WRITE_BLOCK JSON_TEXT [READ_BLOCK OUT_FILE]

Writes JSON_TEXT and a zero byte into the 1,024-byte block WRITE_BLOCK (SHM_DIR/<name>; SHM_DIR is /dev/shm
or the folder a run sees as its /dev/shm) every
10 ms, as the engine's plugin rewrites its object each frame, and, when READ_BLOCK is given,
copies that block's text (up to its zero byte) into OUT_FILE whenever it changes. Runs until it
is killed; removes the block names it created.
"""
import mmap
import os
import signal
import sys
import time

SIZE = 1024


def open_block(folder, name):
    path = os.path.join(folder, name)
    created = not os.path.exists(path)
    fd = os.open(path, os.O_RDWR | os.O_CREAT, 0o600)
    if os.fstat(fd).st_size < SIZE:
        os.ftruncate(fd, SIZE)
    block = mmap.mmap(fd, SIZE, mmap.MAP_SHARED, mmap.PROT_READ | mmap.PROT_WRITE)
    os.close(fd)
    return block, (path if created else None)


def main():
    signal.signal(signal.SIGTERM, lambda *_: sys.exit(0))
    folder, write_name, text = sys.argv[1], sys.argv[2], sys.argv[3].encode("utf-8")
    if len(text) >= SIZE:
        sys.exit("text too long")
    made = []
    block, path = open_block(folder, write_name)
    if path:
        made.append(path)
    reader = None
    out_file = None
    if len(sys.argv) > 5:
        reader, path = open_block(folder, sys.argv[4])
        out_file = sys.argv[5]
        if path:
            made.append(path)
    last = None
    try:
        for _ in range(12000):
            block[0:len(text) + 1] = text + b"\0"
            if reader is not None:
                raw = reader[0:SIZE]
                current = raw.split(b"\0", 1)[0]
                if current != last:
                    last = current
                    tmp = out_file + ".tmp"
                    with open(tmp, "wb") as f:
                        f.write(current)
                    os.replace(tmp, out_file)
            time.sleep(0.01)
    finally:
        for p in made:
            try:
                os.unlink(p)
            except OSError:
                pass


if __name__ == "__main__":
    main()
