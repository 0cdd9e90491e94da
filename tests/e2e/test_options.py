"""The whole program in a real terminal, as a user meets it: every menu option's main
path on the sample database, checked on the screen and on the files and printer output
left behind, with the key sequences that a given kind of terminal really sends.

    test_options.py xterm-256color | tmux-256color | linux
"""

import os
import shutil
import sys
import tempfile
import unittest

sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
import tmux_terminal  # noqa: E402
from screens import (CONTINUE, DATE_PROMPT, EXAMPLES, FORM, GROCER, MENU,  # noqa: E402
                     PICKER, QUESTIONS)
from tmux_terminal import start  # noqa: E402

# What each kind of terminal sends for the keys the program uses.
COMMON = {
    "Up": "\x1b[A", "Down": "\x1b[B", "Right": "\x1b[C", "Left": "\x1b[D",
    "PgUp": "\x1b[5~", "PgDn": "\x1b[6~", "Ins": "\x1b[2~", "Del": "\x1b[3~",
    "BS": "\x7f", "Esc": "\x1b", "Enter": "\r",
}
KEYS = {
    "xterm-256color": {**COMMON, "F1": "\x1bOP", "Home": "\x1b[H", "End": "\x1b[F"},
    "tmux-256color": {**COMMON, "F1": "\x1bOP", "Home": "\x1b[1~", "End": "\x1b[4~"},
    "linux": {**COMMON, "F1": "\x1b[[A", "Home": "\x1b[1~", "End": "\x1b[4~"},
}
# How the menu's white frame is drawn: a bright colour where the terminal has 16
# colours, bold where it has 8.
BRIGHT_WHITE = {"xterm-256color": "\x1b[97m", "tmux-256color": "\x1b[97m",
                "linux": "\x1b[1m\x1b[37m"}


def sample_items():
    with open(os.path.join(EXAMPLES, "GROCERS.DTA"), "rb") as f:
        lines = f.read().split(b"\r\n")[:-1]
    return [(l[:20].decode(), l[20:40].decode(), float(l[40:57])) for l in lines]


def list_line(group, item, price, quantity):
    """A list file line: the names, then price, quantity and total as 17-character reals."""
    return (group + item).encode() + b"".join(
        (" " + ("%.10E" % v)).encode() for v in (price, quantity, price * quantity)) + b"\r\n"


class Session:
    """The program in a terminal of one kind, with keys sent as that terminal sends them."""

    def __init__(self, test, term):
        self.test = test
        self.keymap = KEYS[term]
        self.dir = tempfile.mkdtemp(prefix="grocer-e2e-options-")
        test.addCleanup(shutil.rmtree, self.dir, True)
        shutil.copy(os.path.join(EXAMPLES, "GROCERS.DTA"), self.dir)
        self.t = start([GROCER], term=term, cwd=self.dir)

    def press(self, *keys):
        for key in keys:
            self.t.raw(self.keymap[key] if key in self.keymap else key)

    def read(self, name):
        with open(os.path.join(self.dir, name), "rb") as f:
            return f.read()

    def wait_row(self, row, text, what=None):
        """Waits until screen row `row` (1-based) contains text."""
        return self.t.wait_until(lambda s: text in (s.split("\n") + [""] * 25)[row - 1],
                                 what or "%r on row %d" % (text, row))

    def field(self, row):
        """The quantity field of item form row `row` (1-20), between its brackets."""
        return self.t.lines()[row + 1][16:20]


class EveryOption(unittest.TestCase):
    term = "xterm-256color"

    def test_main_paths(self):
        items = sample_items()
        s = Session(self, self.term)
        t = s.t
        with t:
            # The date: leave the picker, type 10-14-87 (the eighth character ends it).
            t.wait_for(PICKER)
            s.press("Enter")
            t.wait_for(DATE_PROMPT)
            t.type("10-14-87")
            t.wait_for(MENU)
            # The colour in force where the frame's first corner is drawn.
            before_corner = t.screen(colors=True).split("\n")[0].split("╔")[0]
            self.assertIn(BRIGHT_WHITE[self.term], before_corner)

            # 1: quantities on two pages, F1 on the first.
            t.type("1")
            t.wait_for(FORM)
            s.wait_row(3, "1. Bagels, 6 ct")
            t.type("3")
            s.press("Down")
            t.type("2")
            s.press("PgDn")
            s.wait_row(3, "21. Toasted Oats")
            t.type("1")
            s.press("PgUp")
            s.wait_row(3, "1. Bagels, 6 ct")
            self.assertEqual(s.field(1), "[3 ]")
            self.assertEqual(s.field(2), "[2 ]")
            s.press("F1")
            t.wait_for(MENU)
            self.assertEqual(s.read("10-14-87.DAT"),
                             list_line(*items[0][:3], 3) + list_line(*items[1][:3], 2) +
                             list_line(*items[20][:3], 1))

            # 4: on the screen with its total, then on the printer.
            t.type("4")
            t.wait_for(QUESTIONS["4"])
            t.type("s")
            screen = t.wait_for("Total Price = ")
            self.assertIn(" 3   Bagels, 6 ct         At  2.99  Each Totals    8.97", screen)
            self.assertIn("Total Price =  19.74", screen)
            s.press("Enter")
            t.wait_for(MENU)
            t.type("4")
            t.wait_for(QUESTIONS["4"])
            t.type("P")
            t.wait_for(MENU)
            printed = s.read("LPT1")
            self.assertIn(b"Grocery Shopping List For The Week Of 10-14-87.DAT\r\n", printed)
            self.assertIn(b"         Buy   3   Bagels, 6 ct         At  2.99  Each Totals    8.97",
                          printed)
            self.assertTrue(printed.endswith(b"Total Price =  19.74\r\n\x0c\r\n"))

            # 2: mark the second line, take a mark back with Del, F1.
            t.type("2")
            t.wait_for("[Delete Items From Grocery List]")
            s.press("Down")
            t.type("d")
            s.press("Down")
            t.type("D")
            s.press("Left", "Del")
            s.press("F1")
            t.wait_for(MENU)
            self.assertEqual(s.read("10-14-87.DAT"),
                             list_line(*items[0][:3], 3) + list_line(*items[20][:3], 1))

            # 3: the list first, then the database with its quantities preset.
            t.type("3")
            t.wait_for(CONTINUE)
            s.press("Enter")
            t.wait_for("[Add Items To Grocery List]")
            s.wait_row(3, "1. Bagels, 6 ct")
            self.assertEqual(s.field(1), "[ 3]")
            s.press("Down", "Down", "Down", "Down")
            t.type("4")
            s.press("F1")
            t.wait_for(MENU)
            self.assertEqual(s.read("10-14-87.DAT"),
                             list_line(*items[0][:3], 3) + list_line(*items[4][:3], 4) +
                             list_line(*items[20][:3], 1))

            # 5: a new price for the first item (typing over 2.99), F1 saves.
            t.type("5")
            t.wait_for("Change Item In Database")
            s.wait_row(3, "2.99")
            s.press("Enter", "Enter")
            t.type("3")
            s.press("F1")
            t.wait_for(MENU)
            database = s.read("GROCERS.DTA")
            self.assertTrue(database.startswith(
                b"Bakery              Bagels, 6 ct         3.9900000000E+00\r\n"))

            # 6: delete the third item.
            t.type("6")
            t.wait_for("[Delete Items From Database]")
            s.wait_row(5, "3. English Muffins")
            s.press("Down", "Down")
            t.type("d")
            s.press("F1")
            t.wait_for(MENU)
            database = s.read("GROCERS.DTA")
            self.assertNotIn(b"English Muffins", database)
            self.assertEqual(len(database), 56 * 59)

            # 7: the database first, then one new item typed with the editing keys.
            t.type("7")
            for page in ("    21.  ", "    41.  ", "Hit ENTER"):
                t.wait_for(CONTINUE)
                s.press("Enter")
                if page != "Hit ENTER":
                    t.wait_for(page)
            t.wait_for("Do You Want To Add A Data Item ?  (Y/N)")
            self.assertIn("FoodGroups Available", t.screen())
            t.type("y")
            t.wait_for("Enter The Food Group : [")
            t.type("Bakery")
            s.press("Enter")
            t.type("Ryex")
            s.press("BS", "Home", "Ins")
            t.type("Dark ")
            s.press("End", "Enter", "Del", "Del", "Del", "Del", "Del")
            t.type("3.19")
            s.press("F1")
            t.wait_for("Do You Want To Add A Data Item ?  (Y/N)")
            t.type("n")
            t.wait_for(MENU)
            database = s.read("GROCERS.DTA")
            self.assertEqual(database[59:118],
                             b"Bakery              Dark Rye             3.1900000000E+00\r\n")

            # 8: the database on the screen and on the printer.
            t.type("8")
            t.wait_for(QUESTIONS["8"])
            t.type("s")
            screen = t.wait_for(CONTINUE)
            self.assertIn("     2.  Bakery                 Dark Rye                3.19", screen)
            s.press("Enter", "Enter", "Enter")
            t.wait_for(MENU)
            t.type("8")
            t.wait_for(QUESTIONS["8"])
            t.type("p")
            t.wait_for(MENU)
            printed = s.read("LPT1")
            self.assertIn(b"          Bakery                 Dark Rye                3.19\r\n",
                          printed)

            # 9: Esc in the picker, a new date; its list does not exist yet.
            t.type("9")
            t.wait_for(PICKER)
            s.press("Esc")
            t.wait_for(DATE_PROMPT)
            t.type("11-02-87")
            t.wait_for(MENU)
            t.type("4")
            t.wait_for(QUESTIONS["4"])
            t.type("s")
            t.wait_for("File 11-02-87.DAT Does Not Exist")
            s.press("Enter")
            t.wait_for(MENU)

            # A lone Esc leaves option 1 without writing anything.
            t.type("1")
            t.wait_for(FORM)
            s.wait_row(3, "1. Bagels, 6 ct")
            t.type("5")
            s.press("Esc")
            t.wait_for(MENU)
            self.assertFalse(os.path.exists(os.path.join(s.dir, "11-02-87.DAT")))

            t.type("0")
            self.assertEqual(t.exit_code(), 0)
            self.assertTrue(all(t.restored().values()), t.restored())


if __name__ == "__main__":
    if len(sys.argv) > 1 and sys.argv[1] in KEYS:
        EveryOption.term = sys.argv.pop(1)
    tmux_terminal.run_tests(GROCER_BIN=GROCER)
