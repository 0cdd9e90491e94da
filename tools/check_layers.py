#!/usr/bin/env python3
"""The layer rule: shell -> list/database -> ui/data -> platform. Each source file of
src/ may include by bare name only headers of its own folder or of the folders below
it, only src/platform/ includes curses or the operating system's headers, and data/,
which draws nothing, includes none of the screen's. The build
gives each layer its own include folder; this catches what include paths let through
("../ui/windows.h" found relative to a lower layer's folder, a system header anywhere).

    check_layers.py SRC_DIR        exit 0 when every include keeps the rule
"""

import pathlib
import re
import sys

BELOW = {
    "platform": set(),
    "data": {"platform"},
    "ui": {"platform"},
    "list": {"data", "ui", "platform"},
    "database": {"data", "ui", "platform"},
    "shell": {"list", "database", "data", "ui", "platform"},
}
# Headers of the operating system and of curses: the platform's alone.
SYSTEM = re.compile(
    r"^(n?curses(w)?/|n?curses|term\.h|termios|unistd|fcntl|poll|signal\.h|langinfo|dirent|"
    r"grp|pwd|sys/|pthread|dlfcn|spawn|wait\.h|syslog|netinet/|arpa/|netdb)")
# The screen and the keyboard: data/ reads and writes files and tables only.
SCREEN = {"crt.h", "console.h", "colors.h", "terminal.h", "headless.h", "keys.h"}
INCLUDE = re.compile(r'^\s*#\s*include\s*([<"])([^>"]+)[>"]')


def check(src):
    src = pathlib.Path(src)
    headers = {}
    # A layer's folders below its own (the platform's side for one system) are the layer's.
    for folder in BELOW:
        for header in (src / folder).rglob("*.h"):
            headers.setdefault(header.name, folder)
    faults = []
    for path in sorted(src.glob("*/**/*")):
        if path.suffix not in (".h", ".cpp"):
            continue
        layer = path.relative_to(src).parts[0]
        if layer not in BELOW:
            faults.append("%s: not in a layer folder" % path)
            continue
        for number, line in enumerate(path.read_text().splitlines(), 1):
            match = INCLUDE.match(line)
            if not match:
                continue
            kind, name = match.groups()
            where = "%s:%d: %s" % (path, number, name)
            if kind == "<":
                if layer != "platform" and SYSTEM.match(name):
                    faults.append(where + ": only src/platform/ includes system headers")
                continue
            if "/" in name:
                faults.append(where + ": include project headers by bare name")
            elif name not in headers:
                faults.append(where + ": no such header in src/")
            elif headers[name] != layer and headers[name] not in BELOW[layer]:
                faults.append(where + ": %s/ may not include %s/" % (layer, headers[name]))
            elif layer == "data" and name in SCREEN:
                faults.append(where + ": data/ draws nothing")
    return faults


if __name__ == "__main__":
    faults = check(sys.argv[1] if len(sys.argv) > 1 else "src")
    for fault in faults:
        print(fault)
    sys.exit(1 if faults else 0)
