"""Real-terminal tests of the main menu: the framed menu as a person sees it, option 8
on the screen, the end with "0", and a terminal one row too short."""

import os
import shutil
import sys
import tempfile
import unittest

sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
import tmux_terminal  # noqa: E402
from screens import CONTINUE, EXAMPLES, GROCER, MENU, to_menu  # noqa: E402
from tmux_terminal import start  # noqa: E402

TERMS = ["xterm-256color", "tmux-256color", "linux"]


class MainMenu(unittest.TestCase):
    def setUp(self):
        self.dir = tempfile.mkdtemp(prefix="grocer-e2e-menu-")
        self.addCleanup(shutil.rmtree, self.dir, True)
        shutil.copy(os.path.join(EXAMPLES, "GROCERS.DTA"), self.dir)

    def test_menu_option_8_and_end(self):
        for term in TERMS:
            with self.subTest(term=term), start([GROCER], term=term, cwd=self.dir) as t:
                to_menu(t)
                lines = t.lines()
                self.assertEqual(lines[0], "      ╔" + "═" * 27 + "[Main Menu]" + "═" * 26 + "╗")
                self.assertEqual(lines[2], "      ║      Create A Grocery Shopping List"
                                 "....................1       ║")
                self.assertEqual(lines[20], "      ║      End Program" + "." * 39 + "0       ║")
                self.assertEqual(lines[23], "      ╚" + "═" * 64 + "╝")
                self.assertEqual(lines[24].rstrip(), " " * 16 + MENU)
                self.assertEqual(t.cursor(), (63, 24))
                t.type("8")
                t.wait_for("Output Data File to Screen or Printer ?   (S/P)")
                t.type("s")
                screen = t.wait_for(CONTINUE)
                self.assertIn("[Database Contents]", screen)
                self.assertIn("     1.  Bakery                 Bagels, 6 ct            2.99", screen)
                t.keys("Enter")
                t.wait_for("    21.  ")
                t.keys("Enter")
                t.wait_for("    41.  ")
                t.keys("Enter")
                t.wait_for(MENU)
                t.type("0")
                self.assertEqual(t.exit_code(), 0)
                self.assertTrue(all(t.restored().values()), t.restored())

    def test_too_small_terminal_waits_for_room(self):
        with start([GROCER], cwd=self.dir, height=24) as t:
            t.wait_for("Needs 80x25 - now 80x24")
            t.resize(80, 25)
            to_menu(t)
            t.resize(80, 24)
            t.wait_for("Needs 80x25 - now 80x24")
            t.resize(80, 25)
            screen = t.wait_for(MENU)
            self.assertIn("[Main Menu]", screen)
            t.type("0")
            self.assertEqual(t.exit_code(), 0)


if __name__ == "__main__":
    tmux_terminal.run_tests(GROCER_BIN=GROCER)
