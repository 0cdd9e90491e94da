"""What a program costs while the user does nothing: the bytes it sends to its terminal
(the pane's output, recorded by tmux) and the CPU time of its processes (/proc).

A program at rest sends nothing and wakes at most a few times a second for a timer; one
that draws again and again, or spins, shows in both counts within seconds."""

import os
import time

TICK = 1.0 / os.sysconf("SC_CLK_TCK")
# A few timer wake-ups a second cost a tick or two in 5 s; a program drawing for ever
# costs a core's tenth at least. The limit leaves room for a loaded machine.
CPU_LIMIT = 0.25  # seconds of CPU in IDLE_SECONDS, all the processes together
IDLE_SECONDS = 5.0


def cpu_seconds(pids):
    """The CPU time (user and system) the processes have used so far; one that has gone
    counts nothing."""
    total = 0
    for pid in pids:
        try:
            with open("/proc/%d/stat" % pid) as f:
                fields = f.read().rsplit(")", 1)[1].split()
        except OSError:
            continue
        total += int(fields[11]) + int(fields[12])  # utime, stime
    return total * TICK


def settle(t, quiet=0.5, longest=5.0):
    """Waits until the terminal has had no output for `quiet` seconds, or `longest`
    passed (a program that never rests never settles; the measure then shows it)."""
    deadline = time.monotonic() + longest
    size, since = len(t.output()), time.monotonic()
    while time.monotonic() < deadline:
        time.sleep(0.05)
        now = len(t.output())
        if now != size:
            size, since = now, time.monotonic()
        elif time.monotonic() - since >= quiet:
            return


def measure(t, pids, seconds=IDLE_SECONDS):
    """(bytes sent to the terminal, CPU seconds of pids) over `seconds` of rest."""
    settle(t)
    pids = list(pids)
    sent, cpu = len(t.output()), cpu_seconds(pids)
    time.sleep(seconds)
    return len(t.output()) - sent, cpu_seconds(pids) - cpu


def output_since(t, start):
    return t.output()[start:]
