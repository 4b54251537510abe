#!/usr/bin/env python3
"""Times a command for the comparison scripts: runs it N times (output discarded) and prints
the median wall-clock seconds and the median processor seconds (user + system of the command
and its children). On a shared machine the processor time is the steadier figure; the wall
time is what a user waits.

usage: timing.py N command [args...]     prints "WALL CPU", or "failed" and exits 1
"""
import os
import statistics
import subprocess
import sys
import time


def main():
    runs = int(sys.argv[1])
    cmd = sys.argv[2:]
    walls, cpus = [], []
    for _ in range(runs):
        start = time.perf_counter()
        proc = subprocess.Popen(cmd, stdin=subprocess.DEVNULL, stdout=subprocess.DEVNULL,
                                stderr=subprocess.DEVNULL)
        _, status, usage = os.wait4(proc.pid, 0)
        walls.append(time.perf_counter() - start)
        proc.returncode = os.waitstatus_to_exitcode(status)
        if proc.returncode != 0:
            print("failed")
            return 1
        cpus.append(usage.ru_utime + usage.ru_stime)
    print("%.3f %.3f" % (statistics.median(walls), statistics.median(cpus)))
    return 0


if __name__ == "__main__":
    sys.exit(main())
