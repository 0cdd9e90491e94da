"""Real-terminal test of the grocery date selection at start-up: the picker's box of
saved lists, the highlight bar moved by the arrow keys, and the picked date at the prompt."""

import os
import shutil
import sys
import tempfile
import time
import unittest

sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
import tmux_terminal  # noqa: E402
from screens import DATE_PROMPT, GROCER, MENU, PICKER  # noqa: E402
from tmux_terminal import start  # noqa: E402

SAVED = ["01-05-87", "02-10-87", "03-15-87"]
BAR = "\x1b[30m\x1b[47m"  # black on light grey
PROMPT = "Enter New Grocery Date  ex.(10-14-87)  :  ("


def today():
    return time.strftime("%m-%d-%y")


def bar_row(screen):
    """The row of the coloured screen on which the bar's colours start, or None."""
    for row, line in enumerate(screen.split("\n")):
        if BAR in line:
            return row
    return None


class PickASavedDate(unittest.TestCase):
    def setUp(self):
        self.dir = tempfile.mkdtemp(prefix="grocer-e2e-date-")
        self.addCleanup(shutil.rmtree, self.dir, True)
        for date in SAVED:
            with open(os.path.join(self.dir, date + ".DAT"), "wb"):
                pass

    def test_arrow_keys_move_the_bar_and_enter_picks_the_date(self):
        names = sorted(set(SAVED + [today()]))
        with start([GROCER], cwd=self.dir) as t:
            t.wait_for(PICKER)
            lines = t.lines()
            self.assertEqual(lines[13], " " * 34 + "┌──────────┐")
            for i, name in enumerate(names):
                self.assertEqual(lines[14 + i], " " * 34 + "│ %s │" % name)
            self.assertEqual(lines[14 + len(names)], " " * 34 + "└──────────┘")
            self.assertEqual(bar_row(t.screen(colors=True)), 14)
            t.keys("Down")
            t.wait_until(lambda s: bar_row(s) == 15, "the bar on row 16", colors=True)
            t.keys("Down")
            t.wait_until(lambda s: bar_row(s) == 16, "the bar on row 17", colors=True)
            t.keys("Up")
            t.wait_until(lambda s: bar_row(s) == 15, "the bar back on row 16", colors=True)
            t.keys("Enter")
            screen = t.wait_for(PROMPT + names[1] + ")")
            self.assertIn(DATE_PROMPT, screen)
            t.keys("Enter")
            t.wait_for(MENU)
            t.keys("0")
            self.assertEqual(t.exit_code(), 0)
        self.assertTrue(os.path.exists(os.path.join(self.dir, today() + ".DAT")))


if __name__ == "__main__":
    tmux_terminal.run_tests(GROCER_BIN=GROCER)
