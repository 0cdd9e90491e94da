"""The program at rest while the user is: waiting for a key in the date picker, at the
main menu and in a form, it sends nothing to its terminal and uses next to no CPU; a
resize signal that brings no new size draws nothing, and a real resize draws the screen
once."""

import os
import shutil
import signal
import sys
import tempfile
import time
import unittest

sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
import idle_cost  # noqa: E402
import tmux_terminal  # noqa: E402
from screens import DATE_PROMPT, EXAMPLES, FORM, GROCER, MENU, PICKER, to_menu  # noqa: E402
from tmux_terminal import start  # noqa: E402

# ncurses clears the screen (clear_screen, xterm's "ESC [ H ESC [ 2 J") to draw it whole.
CLEAR = b"\x1b[2J"


class AtRest(unittest.TestCase):
    def setUp(self):
        self.dir = tempfile.mkdtemp(prefix="grocer-e2e-rest-")
        self.addCleanup(shutil.rmtree, self.dir, True)
        shutil.copy(os.path.join(EXAMPLES, "GROCERS.DTA"), self.dir)

    def assert_at_rest(self, t, what):
        sent, cpu = idle_cost.measure(t, [t.pid()])
        self.assertEqual(sent, 0, "%s: bytes sent to the terminal in %.0f s"
                         % (what, idle_cost.IDLE_SECONDS))
        self.assertLessEqual(cpu, idle_cost.CPU_LIMIT, "%s: CPU seconds" % what)

    def test_waiting_for_a_key_costs_nothing(self):
        with start([GROCER], cwd=self.dir, record=True) as t:
            t.wait_for(PICKER)
            self.assert_at_rest(t, "the date picker")
            t.keys("Enter")
            t.wait_for(DATE_PROMPT)
            t.keys("Enter")
            t.wait_for(MENU)
            self.assert_at_rest(t, "the main menu")
            t.type("1")
            t.wait_for(FORM)
            self.assert_at_rest(t, "option 1's form")
            t.keys("Escape")
            t.wait_for(MENU)
            t.type("0")
            self.assertEqual(t.exit_code(), 0)

    def test_only_a_new_size_is_drawn_and_once(self):
        with start([GROCER], cwd=self.dir, record=True) as t:
            to_menu(t)
            idle_cost.settle(t)
            before = len(t.output())
            for _ in range(3):
                t.send_signal(signal.SIGWINCH)
            time.sleep(1)
            self.assertEqual(t.output()[before:], b"", "a resize signal of the same size")

            t.resize(100, 30)
            t.wait_until(lambda s: len(t.output()) > before, "the screen drawn again")
            idle_cost.settle(t)
            drawn = t.output()[before:]
            self.assertEqual(drawn.count(CLEAR), 1, drawn)
            self.assertEqual(t.lines()[24].rstrip(), " " * 16 + MENU)
            self.assert_at_rest(t, "the main menu after the resize")
            t.type("0")
            self.assertEqual(t.exit_code(), 0)


if __name__ == "__main__":
    tmux_terminal.run_tests(GROCER_BIN=GROCER)
