#!/usr/bin/env python3
"""frame_sampler.py FRAMES OUT PID TRACE: the time of each of FRAMES frames
the program PID presents, from the "frame <n>" lines of its UI trace TRACE
(ORVEX_UI_TRACE_FRAMES=1), followed through tail -F (inotify, no polling).
At each line: the wall clock and the CPU time of the program's main thread
(/proc/PID/task/PID/schedstat, ns); the differences between two lines are
one frame's. The first 30 frames after the start are skipped. Writes one
summary line to OUT: wall and main-thread CPU per frame (median, 95th
percentile), the whole process's CPU per frame (mean, /proc/PID/stat),
frames per second and the load average before and after. The line is read
when written, so a loaded machine adds its wake-up delay to single frames
(not to their sum)."""
import os
import subprocess
import sys
import time

frames, out, pid, trace = int(sys.argv[1]), sys.argv[2], sys.argv[3], sys.argv[4]
skip = 30


def thread_cpu_ns():
    with open(f"/proc/{pid}/task/{pid}/schedstat") as f:
        return int(f.read().split()[0])


def process_ticks():
    with open(f"/proc/{pid}/stat") as f:
        fields = f.read().rsplit(")", 1)[1].split()
    return int(fields[11]) + int(fields[12])


def load():
    with open("/proc/loadavg") as f:
        return " ".join(f.read().split()[:3])


def pct(values, p):
    s = sorted(values)
    return s[min(len(s) - 1, int(round(p / 100 * (len(s) - 1))))]


load_before = load()
tail = subprocess.Popen(["tail", "-n0", "-F", trace], stdout=subprocess.PIPE, stderr=subprocess.DEVNULL, text=True)
samples = []
seen = 0
ticks0 = None
try:
    for line in tail.stdout:
        if not line.startswith("frame "):
            continue
        now, cpu = time.monotonic_ns(), thread_cpu_ns()
        seen += 1
        if seen == skip:
            ticks0 = process_ticks()
        if seen >= skip:
            samples.append((now, cpu))
        if len(samples) > frames:
            break
finally:
    tail.kill()
ticks1 = process_ticks()
hz = os.sysconf("SC_CLK_TCK")
wall = [(b[0] - a[0]) / 1e6 for a, b in zip(samples, samples[1:])]
cpu = [(b[1] - a[1]) / 1e6 for a, b in zip(samples, samples[1:])]
span = (samples[-1][0] - samples[0][0]) / 1e9
proc_ms = (ticks1 - ticks0) * 1000 / hz / len(wall)
with open(out, "a") as f:
    f.write(
        f"{len(wall)} frames over {span:.1f} s ({len(wall) / span:.1f} frames/s): "
        f"wall median {pct(wall, 50):.2f} ms, p95 {pct(wall, 95):.2f} ms; "
        f"main-thread CPU median {pct(cpu, 50):.2f} ms, p95 {pct(cpu, 95):.2f} ms; "
        f"process CPU mean {proc_ms:.2f} ms/frame; load average {load_before} before, {load()} after\n"
    )
