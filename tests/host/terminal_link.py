#!/usr/bin/env python3
"""A terminal across a network, as ssh makes one: runs a command in a
pseudo-terminal of its own and passes every byte between it and this
terminal ONE_WAY milliseconds later, each way.

usage: terminal_link.py ONE_WAY command [arguments...]"""
import fcntl
import os
import pty
import select
import sys
import termios
import time
import tty


def main():
    one_way = float(sys.argv[1]) / 1000
    pid, inner = pty.fork()
    if pid == 0:
        os.execvp(sys.argv[2], sys.argv[2:])
    fcntl.ioctl(inner, termios.TIOCSWINSZ, fcntl.ioctl(0, termios.TIOCGWINSZ, b"\0" * 8))
    tty.setraw(0)
    # Bytes on their way, to each side: (when due, bytes).
    on_the_way = {inner: [], 1: []}
    open_sides = {0: inner, inner: 1}
    while open_sides or any(on_the_way.values()):
        now = time.monotonic()
        for to, chunks in on_the_way.items():
            while chunks and chunks[0][0] <= now:
                try:
                    os.write(to, chunks.pop(0)[1])
                except OSError:
                    pass
        dues = [chunks[0][0] for chunks in on_the_way.values() if chunks]
        timeout = max(0.0, min(dues) - now) if dues else 0.5
        ready, _, _ = select.select(list(open_sides), [], [], timeout)
        for side in ready:
            try:
                data = os.read(side, 65536)
            except OSError:
                data = b""
            if not data:
                del open_sides[side]
                if side == inner:
                    open_sides.pop(0, None)
                continue
            on_the_way[open_sides[side]].append((time.monotonic() + one_way, data))
    _, status = os.waitpid(pid, 0)
    sys.exit(os.waitstatus_to_exitcode(status))


main()
