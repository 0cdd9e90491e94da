"""Real-terminal fault tests: the program killed between the steps of a save leaves the
old file or the new one, never a mix; Ctrl-C on every kind of screen ends the program
with the terminal restored and no temporary file left behind."""

import os
import shutil
import sys
import unittest

sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
import tmux_terminal  # noqa: E402
from scratch_folder import ScratchFolder  # noqa: E402
from screens import (CONTINUE, DATE_PROMPT, EXAMPLES, FORM, GROCER, MENU,  # noqa: E402
                     PICKER, to_menu)
from tmux_terminal import start  # noqa: E402

FAILPOINTS = os.environ.get("GROCER_FAILPOINTS_BIN", "")
OLD_LIST = (b"Dairy               Milk, 1 gal          3.5900000000E+00"
            b" 2.0000000000E+00 7.1800000000E+00\r\n")
# A second name that makes a save rewrite the list in place, and the list's backup.
SECOND_NAME = "10-14-87.TWO"
SECOND_NAME_AND_BACKUP = (SECOND_NAME, "10-14-87.BAK")


class Scratch(ScratchFolder):
    """A scratch directory with the sample database and an old list for 10-14-87."""

    def __init__(self, test):
        super().__init__(test, "grocer-e2e-faults-")
        shutil.copy(os.path.join(EXAMPLES, "GROCERS.DTA"), self.dir)
        self.write("10-14-87.DAT", OLD_LIST)


class KilledInTheMiddleOfASave(unittest.TestCase):
    def save_list(self, scratch, kill_at):
        """Option 1: a quantity of 3 for the first item, then F1 saves the list."""
        with start([FAILPOINTS], cwd=scratch.dir, env={"GROCER_KILL_AT": kill_at}) as t:
            to_menu(t, "10-14-87")
            t.type("1")
            t.wait_for(FORM)
            t.type("3")
            t.keys("F1")
            return t.exit_code()

    def test_the_file_is_always_the_old_or_the_new_one(self):
        scratch = Scratch(self)
        self.assertEqual(self.save_list_to_menu(scratch), 0)
        new_list = scratch.read("10-14-87.DAT")
        self.assertNotEqual(new_list, OLD_LIST)
        self.assertEqual(len(new_list), 93)
        for step in ["create", "write", "flush", "close", "rename"]:
            with self.subTest(step=step):
                scratch.write("10-14-87.DAT", OLD_LIST)
                code = self.save_list(scratch, step)
                self.assertEqual(code, 128 + 9)
                self.assertEqual(scratch.read("10-14-87.DAT"), OLD_LIST)

    def test_a_rewrite_in_place_killed_at_any_step_is_old_or_new_once_read_again(self):
        """A list with a second name is rewritten in place through its journal; a kill
        after the journal is committed is completed when the list is next read."""
        scratch = Scratch(self)
        self.assertEqual(self.save_list_to_menu(scratch), 0)
        new_list = scratch.read("10-14-87.DAT")
        steps = ["create", "write", "flush", "close", "backup", "rename", "make-room",
                 "rewrite", "remove-journal"]
        for step in steps:
            with self.subTest(step=step):
                for name in os.listdir(scratch.dir):
                    if name.startswith(".") or name in SECOND_NAME_AND_BACKUP:
                        os.remove(scratch.path(name))
                scratch.write("10-14-87.DAT", b"")  # the new list needs room beyond it
                os.link(scratch.path("10-14-87.DAT"), scratch.path(SECOND_NAME))
                self.assertEqual(self.save_list(scratch, step), 128 + 9)
                self.read_list(scratch)
                committed = steps.index(step) >= steps.index("make-room")
                self.assertEqual(scratch.read("10-14-87.DAT"), new_list if committed else b"")
                self.assertEqual(scratch.read(SECOND_NAME), scratch.read("10-14-87.DAT"))
                leftover = [] if committed or step == "create" else [".10-14-87.DAT.saving-%d"
                                                                     % os.geteuid()]
                self.assertEqual(scratch.hidden(), leftover)

    def test_a_save_killed_at_any_step_leaves_a_whole_backup_or_none(self):
        """Renamed and in place: the backup is the list the save replaced, whole, or the
        one before it while the list is still the old one, or there is none."""
        scratch = Scratch(self)
        self.assertEqual(self.save_list_to_menu(scratch), 0)
        new_list = scratch.read("10-14-87.DAT")
        earlier = b"an earlier backup\r\n"
        # A list of the same size as the old one: no room is made.
        steps = ["create", "write", "flush", "close", "backup", "rename", "rewrite",
                 "remove-journal"]
        for in_place in (False, True):
            for step in steps if in_place else steps[:6]:
                with self.subTest(in_place=in_place, step=step):
                    for name in SECOND_NAME_AND_BACKUP:
                        if os.path.exists(scratch.path(name)):
                            os.remove(scratch.path(name))
                    scratch.write("10-14-87.DAT", OLD_LIST)
                    scratch.write("10-14-87.BAK", earlier)
                    if in_place:
                        os.link(scratch.path("10-14-87.DAT"), scratch.path(SECOND_NAME))
                    self.assertEqual(self.save_list(scratch, step), 128 + 9)
                    self.read_list(scratch)
                    now = scratch.read("10-14-87.DAT")
                    self.assertIn(now, (OLD_LIST, new_list))
                    backup = (scratch.read("10-14-87.BAK")
                              if os.path.exists(scratch.path("10-14-87.BAK")) else None)
                    self.assertIn(backup, (None, OLD_LIST) if now == new_list
                                  else (None, OLD_LIST, earlier))

    def read_list(self, scratch):
        """Option 4 on the screen: the list is read, and a cut-off save completed first."""
        def show(t):
            t.wait_for("Output Grocery List to Screen or Printer ?")
            t.type("s")
            t.wait_for(CONTINUE)
            t.keys("Enter")
        self.assertEqual(self.option_to_menu(scratch, "4", show), 0)

    def save_list_to_menu(self, scratch):
        def save(t):
            t.wait_for(FORM)
            t.type("3")
            t.keys("F1")
        return self.option_to_menu(scratch, "1", save)

    def option_to_menu(self, scratch, option, steps):
        """The option chosen, its steps taken, then "0" at the menu: the exit code."""
        with start([FAILPOINTS], cwd=scratch.dir) as t:
            to_menu(t, "10-14-87")
            t.type(option)
            steps(t)
            t.wait_for(MENU)
            t.type("0")
            return t.exit_code()


class CtrlCEverywhere(unittest.TestCase):
    """Each case: how to reach the screen, and the text that shows it is there."""

    CASES = [
        ("date picker", [], PICKER),
        ("date entry", ["Enter"], DATE_PROMPT),
        ("main menu", ["Enter", "Enter"], MENU),
        ("wrong-key pause", ["Enter", "Enter", "x"], "Wrong Key Pressed - Try Again !!"),
        ("question", ["Enter", "Enter", "8"], "Output Data File to Screen or Printer ?"),
        ("listing", ["Enter", "Enter", "8", "s"], CONTINUE),
        ("form field", ["Enter", "Enter", "1"], FORM),
    ]

    def test_ctrl_c_restores_the_terminal_and_leaves_no_temporary_file(self):
        for what, keys, shown in self.CASES:
            with self.subTest(screen=what):
                scratch = Scratch(self)
                with start([GROCER], cwd=scratch.dir) as t:
                    t.wait_for(PICKER)
                    for key in keys:
                        if len(key) == 1:
                            t.type(key)
                        else:
                            t.keys(key)
                    t.wait_for(shown)
                    t.keys("C-c")
                    self.assertEqual(t.exit_code(), 130)
                    self.assertTrue(all(t.restored().values()), t.restored())
                self.assertEqual(scratch.hidden(), [])
                self.assertEqual(scratch.read("10-14-87.DAT"), OLD_LIST)

    def test_ctrl_c_at_the_not_found_screen(self):
        scratch = Scratch(self)
        os.remove(os.path.join(scratch.dir, "GROCERS.DTA"))
        with start([GROCER], cwd=scratch.dir) as t:
            to_menu(t, "10-14-87")
            t.type("8")
            t.type("s")
            t.wait_for("File GROCERS.DTA was not found in sub-directory")
            t.keys("C-c")
            self.assertEqual(t.exit_code(), 130)
            self.assertTrue(all(t.restored().values()), t.restored())


class RuntimeErrors(unittest.TestCase):
    """Failures that end the program: the terminal is restored first, then the message."""

    def test_printer_that_cannot_be_opened_ends_before_the_first_screen(self):
        scratch = Scratch(self)
        os.mkdir(scratch.path("LPT1"))  # no printer out of reach, but a folder's name
        with start([GROCER], cwd=scratch.dir) as t:
            self.assertEqual(t.exit_code(), 5)
            self.assertIn("Runtime error 005 at LPT1.", t.screen())
            self.assertNotIn("Use arrow keys", t.screen())
            self.assertTrue(all(t.restored().values()), t.restored())

    def test_unreadable_number_in_the_database(self):
        scratch = Scratch(self)
        with open(os.path.join(EXAMPLES, "GROCERS.DTA"), "rb") as f:
            lines = f.read().split(b"\r\n")
        scratch.write("GROCERS.DTA", b"\r\n".join([lines[0], b"Dairy     Eggs"] + lines[1:]))
        with start([GROCER], cwd=scratch.dir) as t:
            to_menu(t, "10-14-87")
            t.type("8")
            t.type("s")
            self.assertEqual(t.exit_code(), 106)
            self.assertIn("Runtime error 106 at GROCERS.DTA line 2.", t.screen())
            self.assertTrue(all(t.restored().values()), t.restored())


if __name__ == "__main__":
    tmux_terminal.run_tests(GROCER_BIN=GROCER, GROCER_FAILPOINTS_BIN=FAILPOINTS)
