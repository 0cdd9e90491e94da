"""Printed listings for the printing tests: a database with an accented item, a list of
every item in it, a run of the program that prints options 8 and 4, and what a listing
becomes on its way to a text spooler."""

import os
import re

from screens import EXAMPLES, MENU, QUESTIONS, to_menu
from tmux_terminal import start

DATE = "10-14-87"
# A code page 437 name: 0x82 is e with an acute accent.
CAFE = (b"Beverages           Caf\x82 au Lait        ", 4.49)


def real(value):
    return (" " + ("%.10E" % value)).encode()


def database():
    """The sample database with the accented item after the first beverage."""
    with open(os.path.join(EXAMPLES, "GROCERS.DTA"), "rb") as f:
        lines = f.read().split(b"\r\n")[:-1]
    at = next(i for i, line in enumerate(lines) if line.startswith(b"Beverages"))
    lines.insert(at + 1, CAFE[0] + real(CAFE[1]))
    return b"".join(line + b"\r\n" for line in lines)


def every_item_list(data):
    """A list of every item of the database, quantities 1 to 3: long enough for a page
    break in the printed list."""
    lines = data.split(b"\r\n")[:-1]
    out = b""
    for i, line in enumerate(lines):
        price, quantity = float(line[40:57]), i % 3 + 1
        out += line[:40] + real(price) + real(quantity) + real(price * quantity) + b"\r\n"
    return out


def set_up(directory):
    data = database()
    with open(os.path.join(directory, "GROCERS.DTA"), "wb") as f:
        f.write(data)
    with open(os.path.join(directory, DATE + ".DAT"), "wb") as f:
        f.write(every_item_list(data))


def print_listings(grocer, directory, options=("8", "4"), env=None):
    """Runs the program in a terminal, picks the list, prints each option's listing and
    ends; returns the exit code."""
    with start([grocer], cwd=directory, env=env, timeout=30) as t:
        to_menu(t, DATE)
        for option in options:
            t.type(option)
            t.wait_for(QUESTIONS[option])
            t.type("p")
            t.wait_for(MENU)
        t.type("0")
        return t.exit_code()


def split_listings(printed):
    """Option 8's listing, then option 4's, from what both printed on a file LPT1: the
    first ends at its only form feed."""
    end = printed.index(b"\x0c\r\n") + 3
    return printed[:end], printed[end:]


def as_text_job(listing):
    """What grocer-spool hands to lp: UTF-8, line feeds, and no line end after the last
    form feed."""
    text = listing.decode("cp437").replace("\r\n", "\n")
    return re.sub("\f\n*$", "\f", text).encode("utf-8")


def terminal_lines(screen):
    """The lines a screen shows, wrapped ones joined, without the empty ones."""
    return [line for line in screen.split("\n") if line]


def refusal_report(problem, lp_said, kept, print_command):
    """What grocer-spool tells once the program has ended, of the grocery list's listing
    that lp refused."""
    return ['grocer-spool: lp refused the listing "Grocery list %s": %s' % (DATE, problem),
            "  (%s)" % lp_said,
            "  It is kept in %s; to print it: %s" % (kept, print_command)]
