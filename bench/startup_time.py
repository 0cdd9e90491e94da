#!/usr/bin/env python3
"""Start-up time to the first complete screen, against a minimal ncurses program.

Each program is started in a fresh 80x25 pseudo-terminal (xterm-256color, C.UTF-8) in a
fresh scratch directory (the program's with the sample price database), again and
again, the two in turn. A run's time is from just before the fork to the arrival of the
last byte of the first screen (the program then waits for a key and stays quiet); the
screen is replayed on a model of xterm and must show the text expected of it.

    python3 bench/startup_time.py --build build-release [--runs 50]
"""

import argparse
import pathlib
import shutil
import statistics
import sys
import tempfile

from pty_terminal import PtyProgram, ScreenModel

REPO = pathlib.Path(__file__).resolve().parent.parent
QUIET = 0.25

PROGRAMS = [
    # name, binary in the build directory, text of the complete first screen, files needed
    ("grocer", "grocer", "Use arrow keys to view or select previous grocery dates", True),
    ("minimal_curses", "bench/minimal_curses", "Minimal screen drawn", False),
]


def one_run(binary, expected, needs_database):
    with tempfile.TemporaryDirectory(prefix="grocer-bench-") as scratch:
        if needs_database:
            shutil.copyfile(REPO / "examples" / "GROCERS.DTA",
                            pathlib.Path(scratch) / "GROCERS.DTA")
        with PtyProgram([binary], cwd=scratch) as program:
            data, last = program.read_until_quiet(quiet=QUIET)
            started = program.started_at
    model = ScreenModel()
    model.feed(data)
    if last is None or not any(expected in row for row in model.lines()):
        sys.exit("%s: the first screen did not show %r:\n%s"
                 % (binary, expected, "\n".join(model.lines())))
    return last - started


def main():
    parser = argparse.ArgumentParser(description=__doc__.split("\n\n")[0])
    parser.add_argument("--build", default=str(REPO / "build"),
                        help="build directory with grocer and bench/minimal_curses")
    parser.add_argument("--runs", type=int, default=50, help="runs of each program")
    args = parser.parse_args()
    build = pathlib.Path(args.build).resolve()
    times = {name: [] for name, *_ in PROGRAMS}
    for _ in range(args.runs):
        for name, binary, expected, needs_database in PROGRAMS:
            times[name].append(one_run(build / binary, expected, needs_database))
    print("%-16s %6s %10s %10s %10s" % ("program", "runs", "median ms", "min ms", "max ms"))
    for name, values in times.items():
        print("%-16s %6d %10.2f %10.2f %10.2f" % (name, len(values), 1000 * statistics.median(values),
                                                1000 * min(values), 1000 * max(values)))
    ratio = statistics.median(times["grocer"]) / statistics.median(times["minimal_curses"])
    print("ratio of the medians: %.2f" % ratio)


if __name__ == "__main__":
    main()
