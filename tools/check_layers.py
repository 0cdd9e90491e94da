#!/usr/bin/env python3
"""The layer rule: shell -> list/database -> ui -> data -> platform. Each source file of
src/ may include by bare name only headers of its own folder or of the folders below
it, only src/platform/ includes curses or the operating system's headers, and data/,
which draws nothing, includes none of the screen's. Inside the platform, each system has
a side of its own: only src/platform/posix/ includes POSIX or curses headers, only
src/platform/windows/ the Windows headers, and a side's headers are its own. The build
gives each layer its own include folder; this catches what include paths let through
("../ui/popup_windows.h" found relative to a lower layer's folder, a system header anywhere).

    check_layers.py SRC_DIR        exit 0 when every include keeps the rule
"""

import pathlib
import re
import sys

BELOW = {
    "platform": set(),
    "data": {"platform"},
    "ui": {"data", "platform"},
    "list": {"data", "ui", "platform"},
    "database": {"data", "ui", "platform"},
    "shell": {"list", "database", "data", "ui", "platform"},
}
# Headers of the operating systems and of curses: the platform's alone, each on its side.
POSIX = re.compile(
    r"^(n?curses(w)?/|n?curses|term\.h|termios|unistd|fcntl|poll|signal\.h|langinfo|dirent|"
    r"grp|pwd|sys/|pthread|dlfcn|spawn|wait\.h|syslog|netinet/|arpa/|netdb)")
WINDOWS = re.compile(
    r"^(windows|win[a-z0-9_]*|io|direct|process|conio|tchar|shlwapi|shlobj|objbase|fileapi|"
    r"handleapi|processenv|consoleapi[0-9]?|synchapi|sysinfoapi|errhandlingapi|ntdef|"
    r"ntstatus)\.h$", re.IGNORECASE)
SIDES = {"posix": POSIX, "windows": WINDOWS}
# Shared files of the platform whose POSIX pieces are still to move to its posix side.
# The screen and the keyboard: data/ reads and writes files and tables only.
SCREEN = {"crt.h", "console.h", "colors.h", "terminal.h", "headless.h", "keys.h"}
INCLUDE = re.compile(r'^\s*#\s*include\s*([<"])([^>"]+)[>"]')


def place(src, path):
    """(layer, side) of a source file: its folder under src/, and the platform side it is
    on (None for what the sides share and for the layers above)."""
    parts = path.relative_to(src).parts
    return parts[0], parts[1] if len(parts) == 3 else None


def folder_name(layer, side):
    return layer + "/" + (side + "/" if side else "")


def system_fault(layer, side, path, name):
    """What is wrong with including a system header here, if anything."""
    kinds = [kind for kind, pattern in SIDES.items() if pattern.match(name)]
    if not kinds:
        return None
    if layer != "platform":
        return "only src/platform/ includes system headers"
    if side != kinds[0]:
        return "only src/platform/%s/ includes %s headers" % (
            kinds[0], "POSIX or curses" if kinds[0] == "posix" else "Windows")
    return None


def check(src):
    src = pathlib.Path(src)
    headers = {}  # name -> the (layer, side) places that have it
    sources = []
    for folder in BELOW:
        sources += sorted((src / folder).glob("*"))
    for side in SIDES:
        sources += sorted((src / "platform" / side).glob("*"))
    for path in sources:
        if path.suffix == ".h":
            headers.setdefault(path.name, []).append(place(src, path))
    faults = []
    for path in sorted(src.glob("*/*")) + sorted(src.glob("platform/*/*")):
        if path.is_dir() or path.suffix not in (".h", ".cpp"):
            continue
        layer, side = place(src, path)
        if layer not in BELOW or (side is not None and (layer != "platform" or side not in SIDES)):
            faults.append("%s: not in a layer folder" % path)
            continue
        for number, line in enumerate(path.read_text().splitlines(), 1):
            match = INCLUDE.match(line)
            if not match:
                continue
            kind, name = match.groups()
            where = "%s:%d: %s" % (path, number, name)
            if kind == "<":
                fault = system_fault(layer, side, path, name)
                if fault:
                    faults.append(where + ": " + fault)
                continue
            if "/" in name:
                faults.append(where + ": include project headers by bare name")
                continue
            if name not in headers:
                faults.append(where + ": no such header in src/")
                continue
            # The header this file gets: its own side's, else the one the sides share.
            places = headers[name]
            found = next((p for p in places if p == (layer, side)), None) or \
                next((p for p in places if p[1] is None), places[0])
            if found[0] != layer and found[0] not in BELOW[layer]:
                faults.append(where + ": %s/ may not include %s/" % (layer, found[0]))
            elif found[1] is not None and found != (layer, side):
                faults.append(where + ": %s may not include %s" % (
                    folder_name(layer, side), folder_name(*found)))
            elif layer == "data" and name in SCREEN:
                faults.append(where + ": data/ draws nothing")
    return faults


if __name__ == "__main__":
    faults = check(sys.argv[1] if len(sys.argv) > 1 else "src")
    for fault in faults:
        print(fault)
    sys.exit(1 if faults else 0)
