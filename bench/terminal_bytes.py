#!/usr/bin/env python3
"""Bytes written to the terminal per key press, against the least that could show the
change.

For each scenario the built program runs in an 80x25 pseudo-terminal (xterm-256color,
C.UTF-8) in a scratch directory holding the scenario's files; the keys are sent one
press at a time and what the program writes is read until it has been quiet for 150 ms.
The same presses run in-process on the headless platform (screen_changes), which counts
the UTF-8 bytes of the glyphs of every cell that changed between the screens the
terminal renders, with no escape sequences: the floor for sending each changed cell
(only erase and repeat sequences can beat it, where cells turn blank or repeat a glyph).
The bytes of the real run are replayed on a model of xterm, whose last screen must read
as the headless one's.

    python3 bench/terminal_bytes.py --build build-release [--dump DIR] [--verbose]
"""

import argparse
import datetime
import pathlib
import shutil
import subprocess
import sys
import tempfile

from pty_terminal import PtyProgram, ScreenModel, xterm_bytes

REPO = pathlib.Path(__file__).resolve().parent.parent
START_UP_QUIET = 0.5
ACCEPT_DATE = ["<Enter>", "<Enter>"]


def real_field(value):
    """The files' 17-character scientific number form."""
    text = "%.10E" % value
    return text if text.startswith("-") else " " + text


def numbered_database(count, group_size=10):
    lines = []
    for i in range(1, count + 1):
        group = "Group %02d" % ((i - 1) // group_size + 1)
        item = "Item %03d" % i
        lines.append("%-20s%-20s%s\r\n" % (group, item, real_field(1.0 + (i - 1) / 100)))
    return "".join(lines).encode("cp437")


def database_of_180(directory):
    (directory / "GROCERS.DTA").write_bytes(numbered_database(180))


def sample_database(directory):
    shutil.copyfile(REPO / "examples" / "GROCERS.DTA", directory / "GROCERS.DTA")


# name, what is measured, fixture, presses before the measured ones, measured presses.
SCENARIOS = [
    ("typing", "option 1, 180 items: digits, Down, Up, Backspace, Del, Left, Right, Ins",
     database_of_180, ACCEPT_DATE + ["1"],
     ["1", "2", "<Down>", "3", "<Down>", "4", "5", "<Up>", "<BS>", "<Left>", "<Del>",
      "<Right>", "<Down>", "<Down>", "<Ins>", "7", "<Ins>", "8", "<Down>", "<Down>", "9"]),
    ("paging", "option 1, 180 items: PgDn to the last page and once more, PgUp back",
     database_of_180, ACCEPT_DATE + ["1"],
     ["<PgDn>"] * 9 + ["<PgUp>"] * 9),
    ("sample", "option 1, the sample database (57 items): PgDn to the last page, PgUp back",
     sample_database, ACCEPT_DATE + ["1"],
     ["<PgDn>"] * 2 + ["<PgUp>"] * 2),
    ("menu", "the Enter that ends option 8's listing and redraws the menu",
     sample_database, ACCEPT_DATE + ["8", "S", "<Enter>", "<Enter>"],
     ["<Enter>"]),
    ("date", "option 9: the date screen, then the Enter that accepts and redraws the menu",
     sample_database, ACCEPT_DATE,
     ["9", "<Enter>", "<Enter>"]),
]


def minimum_bytes(build, directory, today, presses):
    """(minimum bytes, cells, runs, delay ms) per press, and the last screen's rows, from
    the headless platform."""
    tool = build / "bench" / "screen_changes"
    out = subprocess.run([str(tool), today.isoformat(), *presses], cwd=directory,
                         check=True, capture_output=True, text=True).stdout
    lines = out.splitlines()
    screen = [line[1:] for line in lines if line.startswith("|")]
    rows = [line.split("\t") for line in lines if not line.startswith("|")]
    return [tuple(int(v) for v in row[1:]) for row in rows], screen


def real_bytes(build, directory, presses, delays):
    """What the program wrote to the terminal at start-up, and for each press."""
    with PtyProgram([build / "grocer"], cwd=directory) as program:
        startup, _ = program.read_until_quiet(quiet=START_UP_QUIET)
        written = [startup]
        for press, delay in zip(presses, delays):
            program.send(xterm_bytes(press))
            data, _ = program.read_until_quiet(at_least=delay / 1000.0)
            written.append(data)
    return written


def same_screens(name, written, expected):
    model = ScreenModel()
    for data in written:
        model.feed(data)
    shown = [row.rstrip() for row in model.lines()]
    expected = [row.rstrip() for row in expected]
    if shown == expected:
        return
    report = ["%s: the terminal does not show what the headless run shows:" % name]
    for i, (got, want) in enumerate(zip(shown, expected), 1):
        if got != want:
            report.append("row %2d terminal |%s\n       headless |%s" % (i, got, want))
    sys.exit("\n".join(report))


def run_scenario(build, today, scenario, dump, verbose):
    name, what, fixture, setup, measured = scenario
    presses = setup + measured
    with tempfile.TemporaryDirectory(prefix="grocer-bench-") as scratch:
        headless = pathlib.Path(scratch) / "headless"
        terminal = pathlib.Path(scratch) / "terminal"
        for directory in (headless, terminal):
            directory.mkdir()
            fixture(directory)
        minimum, screen = minimum_bytes(build, headless, today, presses)
        written = real_bytes(build, terminal, presses, [delay for *_, delay in minimum])
    first = len(setup)
    real = [len(data) for data in written[1 + first:]]
    least = [b for b, *_ in minimum[first:]]
    if dump:
        folder = pathlib.Path(dump) / name
        folder.mkdir(parents=True, exist_ok=True)
        for i, data in enumerate(written):
            (folder / ("%02d.bin" % i)).write_bytes(data)  # 00 is the start-up
    same_screens(name, written, screen)
    if verbose:
        print("%s: %s" % (name, what))
        for press, r, (b, c, runs, _) in zip(measured, real, minimum[first:]):
            print("  %-8s real %6d  minimum %6d  cells %5d  runs %4d  ratio %s"
                  % (press, r, b, c, runs, ratio(r, b)))
    return name, what, len(measured), sum(real), sum(least)


def ratio(real, least):
    return "%.2f" % (real / least) if least else "-"


def main():
    parser = argparse.ArgumentParser(description=__doc__.split("\n\n")[0])
    parser.add_argument("--build", default=str(REPO / "build"),
                        help="build directory with grocer and bench/screen_changes")
    parser.add_argument("--dump", help="write each press's terminal bytes under this folder")
    parser.add_argument("--verbose", action="store_true", help="one line per press")
    parser.add_argument("--only", help="run only the scenario of this name")
    args = parser.parse_args()
    build = pathlib.Path(args.build).resolve()
    today = datetime.date.today()
    results = [run_scenario(build, today, s, args.dump, args.verbose)
               for s in SCENARIOS if args.only in (None, s[0])]
    print("%-8s %7s %12s %12s %7s  %s" % ("scenario", "presses", "real bytes", "minimum", "ratio",
                                          "what"))
    for name, what, count, real, least in results:
        print("%-8s %7d %12d %12d %7s  %s" % (name, count, real, least, ratio(real, least), what))


if __name__ == "__main__":
    main()
