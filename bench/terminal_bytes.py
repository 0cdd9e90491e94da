#!/usr/bin/env python3
"""Bytes written to the terminal per key press, against the least that could show the
change.

For each scenario the built program runs in an 80x25 pseudo-terminal (xterm-256color,
C.UTF-8) in a scratch directory holding the scenario's files; the keys are sent one
press at a time and what the program writes is read until it has been quiet for 150 ms.
The same presses run in-process on the headless platform (screen_changes), which gives
two floors for each press: the UTF-8 bytes of the glyphs of every cell that changed
between the screens the terminal renders, with no escape sequences (only erase and
repeat sequences can beat it, where cells turn blank or repeat a glyph); and the bytes of
the cheapest update an xterm-256color renderer could send, with its cursor moves, SGR
sequences and erases. What the program wrote is split into the same parts, and the reset
to normal attributes with which ncurses ends every refresh. The bytes of the real run are
replayed on a model of xterm, whose last screen must read as the headless one's.

    python3 bench/terminal_bytes.py --build build-release [--dump DIR] [--verbose]
"""

import argparse
import collections
import datetime
import pathlib
import re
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


# One press as screen_changes counts it: the glyph-only floor, the cells and runs of cells
# changed, the delays, the renderer's floor with its parts, and the floor of a renderer
# that returns the terminal to its own look after every frame, and what REP would save.
Floors = collections.namedtuple(
    "Floors",
    "glyph_only cells runs delay_ms renderer glyphs moves sgr erases resetting repeat_savings")

# One scenario's totals: bytes written, the floors, and both by part.
Result = collections.namedtuple(
    "Result", "name what presses real glyph_only renderer real_parts floor_parts resetting "
    "repeat_savings")

# The parts of what a renderer writes. "reset" is ncurses' return to normal attributes at
# the end of each refresh (op, then sgr0 with its ESC ( B).
PARTS = ("glyphs", "moves", "sgr", "erases", "reset", "other")
REFRESH_RESET = b"\x1b[39;49m\x1b(B\x1b[m"
TOKEN = re.compile(re.escape(REFRESH_RESET)
                   + rb"|\x1b\[([\x30-\x3f]*)[\x20-\x2f]*([\x40-\x7e])"  # CSI
                   rb"|\x1b[()*+]."                        # character set
                   rb"|\x1b."                              # other escapes
                   rb"|[\x00-\x1f\x7f]"                     # controls
                   rb"|[^\x00-\x1f\x7f]+")                  # glyphs
MOVE_FINALS = b"HfGdABCDE`ae"
ERASE_FINALS = b"KJXb@PLMST"  # erase, repeat, insert and delete, scroll


def part_of(token, match):
    if token == REFRESH_RESET:
        return "reset"
    if token.startswith(b"\x1b["):
        params, final = match.group(1), match.group(2)
        if params[:1] in (b"?", b">", b"="):
            return "other"
        if final == b"m":
            return "sgr"
        if final in MOVE_FINALS:
            return "moves"
        return "erases" if final in ERASE_FINALS else "other"
    if token.startswith(b"\x1b("):
        return "sgr"  # part of sgr0
    if token in (b"\x1bM", b"\x1bD", b"\x1bE") or token in (b"\r", b"\n", b"\b", b"\t"):
        return "moves"
    if token[:1] == b"\x1b" or len(token) == 1 and (token[0] < 0x20 or token[0] == 0x7f):
        return "other"
    return "glyphs"


def written_parts(data):
    """The bytes of one press's output by part (PARTS)."""
    parts = dict.fromkeys(PARTS, 0)
    for match in TOKEN.finditer(data):
        parts[part_of(match.group(0), match)] += len(match.group(0))
    assert sum(parts.values()) == len(data)
    return parts


Headless = collections.namedtuple("Headless", "floors rows attributes sent")


def minimum_bytes(build, directory, today, presses):
    """Floors per press, the last screen's rows and attribute bytes, and the renderer
    floor's own bytes (start-up included), from the headless platform."""
    tool = build / "bench" / "screen_changes"
    sent = directory / "floor.bin"
    out = subprocess.run([str(tool), "--sent", str(sent), today.isoformat(), *presses],
                         cwd=directory, check=True, capture_output=True, text=True).stdout
    lines = out.splitlines()
    rows = [line[1:] for line in lines if line.startswith("|")]
    attributes = [bytes.fromhex(line[1:]) for line in lines if line.startswith("#")]
    floors = [Floors(*(int(v) for v in line.split("\t")[1:])) for line in lines
              if line[:1] not in ("|", "#")]
    return Headless(floors, rows, attributes, sent.read_bytes())


# ANSI colour numbers of the CGA colours 0-7, as the terminal platform maps them.
ANSI_OF_CGA = (0, 4, 2, 6, 1, 5, 3, 7)


def look_of(attribute, glyph):
    """The look xterm should show for a cell (a blank: its background only)."""
    foreground = ANSI_OF_CGA[attribute & 7] + (8 if attribute & 8 else 0)
    background = ANSI_OF_CGA[(attribute >> 4) & 7]
    return (None, background, False) if glyph == " " else (
        foreground, background, bool(attribute & 0x80))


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


def same_screens(name, who, written, headless):
    """The screen that what was written leaves must read and look as the headless one."""
    model = ScreenModel()
    for data in written:
        model.feed(data)
    report = []
    for i, (got, want, looks, attrs) in enumerate(
            zip(model.lines(), headless.rows, model.looks(), headless.attributes), 1):
        if got.rstrip() != want.rstrip():
            report.append("row %2d terminal |%s\n       headless |%s" % (i, got, want))
            continue
        for col, (glyph, look, attr) in enumerate(zip(want.ljust(len(attrs)), looks, attrs), 1):
            expected = look_of(attr, glyph)
            if (look if glyph != " " else (None, look[1], False)) != expected:
                report.append("row %2d col %2d %r: terminal %s, headless attribute %02x"
                              % (i, col, glyph, look, attr))
                break
    if report:
        sys.exit("\n".join(["%s: %s does not show what the headless run shows:" % (name, who)]
                           + report))


def run_scenario(build, today, scenario, dump, verbose):
    name, what, fixture, setup, measured = scenario
    presses = setup + measured
    with tempfile.TemporaryDirectory(prefix="grocer-bench-") as scratch:
        headless = pathlib.Path(scratch) / "headless"
        terminal = pathlib.Path(scratch) / "terminal"
        for directory in (headless, terminal):
            directory.mkdir()
            fixture(directory)
        headless_run = minimum_bytes(build, headless, today, presses)
        written = real_bytes(build, terminal, presses, [f.delay_ms for f in headless_run.floors])
    first = len(setup)
    measured_written = written[1 + first:]
    floors = headless_run.floors[first:]
    if dump:
        folder = pathlib.Path(dump) / name
        folder.mkdir(parents=True, exist_ok=True)
        for i, data in enumerate(written):
            (folder / ("%02d.bin" % i)).write_bytes(data)  # 00 is the start-up
        (folder / "floor.bin").write_bytes(headless_run.sent)
    same_screens(name, "the program's output", written, headless_run)
    same_screens(name, "the renderer's floor", [headless_run.sent], headless_run)
    parts = [written_parts(data) for data in measured_written]
    if verbose:
        print("%s: %s" % (name, what))
        for press, data, f, p in zip(measured, measured_written, floors, parts):
            print("  %-8s real %5d  glyph-only %5d (%5s)  renderer %5d (%5s)  cells %4d  runs %3d"
                  "  | real %s | floor glyphs %d moves %d sgr %d erases %d, +reset %d"
                  % (press, len(data), f.glyph_only, ratio(len(data), f.glyph_only), f.renderer,
                     ratio(len(data), f.renderer), f.cells, f.runs,
                     " ".join("%s %d" % (k, v) for k, v in p.items()), f.glyphs, f.moves,
                     f.sgr, f.erases, f.resetting))
    below = [press for press, data, f in zip(measured, measured_written, floors)
             if len(data) < f.renderer]
    if below:
        print("%s: the program wrote less than the renderer's floor for %s"
              % (name, ", ".join(below)))
    return Result(name, what, len(measured), sum(len(data) for data in measured_written),
                  sum(f.glyph_only for f in floors), sum(f.renderer for f in floors),
                  {k: sum(p[k] for p in parts) for k in PARTS},
                  {k: sum(getattr(f, k) for f in floors) for k in ("glyphs", "moves", "sgr",
                                                                    "erases")},
                  sum(f.resetting for f in floors), sum(f.repeat_savings for f in floors))



def ratio(real, least):
    return "%.2f" % (real / least) if least else "-"


def print_results(results):
    print("%-8s %7s %8s %10s %6s %9s %6s  %s" % (
        "scenario", "presses", "real", "glyph-only", "ratio", "renderer", "ratio", "what"))
    for r in results:
        print("%-8s %7d %8d %10d %6s %9d %6s  %s" % (
            r.name, r.presses, r.real, r.glyph_only, ratio(r.real, r.glyph_only), r.renderer,
            ratio(r.real, r.renderer), r.what))
    print()
    print("bytes by part, written / renderer's floor; reset: ncurses' return to normal after")
    print("each refresh; floor+reset: the floor of a renderer that sends SGR 0 after each")
    print("frame (and the ratio to it); REP: what repeating glyphs would take off the floor")
    print("%-8s %13s %13s %11s %9s %6s %6s %12s %5s" % (
        "scenario", "glyphs", "moves", "sgr", "erases", "reset", "other", "floor+reset",
        "REP"))
    for r in results:
        w, f = r.real_parts, r.floor_parts
        print("%-8s %13s %13s %11s %9s %6d %6d %12s %5d" % (
            r.name, *("%d / %d" % (w[k], f[k]) for k in ("glyphs", "moves", "sgr", "erases")),
            w["reset"], w["other"], "%d (%s)" % (r.resetting, ratio(r.real, r.resetting)),
            r.repeat_savings))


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
    print_results(results)


if __name__ == "__main__":
    main()
