"""The whole program in the terminals people use it in: a terminal it cannot draw on is
refused before any file is made, "0" leaves a clean screen where no alternate screen
hides it, monochrome terminals still show the field being edited and ERROR, letters
without UTF-8, Ctrl-Z and fg in the middle of the work, and a signal in a form."""

import os
import shlex
import shutil
import signal
import sys
import tempfile
import time
import unittest

sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
import tmux_terminal  # noqa: E402
from screens import (CONTINUE, DATE_PROMPT, EXAMPLES, FORM, GROCER, MENU,  # noqa: E402
                     PICKER, to_menu)
from tmux_terminal import start  # noqa: E402

SHELL_PROMPT = "shell>"


class Scratch:
    def __init__(self, test, database=True):
        self.dir = tempfile.mkdtemp(prefix="grocer-e2e-use-")
        test.addCleanup(shutil.rmtree, self.dir, True)
        if database:
            shutil.copy(os.path.join(EXAMPLES, "GROCERS.DTA"), self.dir)

    def path(self, name):
        return os.path.join(self.dir, name)

    def names(self):
        return sorted(os.listdir(self.dir))


class UnusableTerminal(unittest.TestCase):
    CASES = [
        ("no cursor addressing", [GROCER], {"TERM": "dumb"},
         "grocer: the terminal type dumb has no cursor addressing"),
        ("output to a file", ["sh", "-c", 'exec "$0" > out.txt', GROCER], {},
         "grocer: standard output is not a terminal"),
        ("input from a file", ["sh", "-c", 'exec "$0" < /dev/null', GROCER], {},
         "grocer: standard input is not a terminal"),
    ]

    def test_refused_at_once_before_any_file(self):
        for what, command, env, message in self.CASES:
            with self.subTest(what):
                scratch = Scratch(self)
                with start(command, cwd=scratch.dir, env=env) as t:
                    self.assertEqual(t.exit_code(), 1)
                    self.assertEqual(t.screen(), message)
                    self.assertTrue(all(t.restored().values()), t.restored())
                names = scratch.names()
                if "out.txt" in names:
                    self.assertEqual(os.path.getsize(scratch.path("out.txt")), 0)
                    names.remove("out.txt")
                self.assertEqual(names, ["GROCERS.DTA"])  # no list for today, no LPT1


class NormalEnd(unittest.TestCase):
    """Where no alternate screen hides the program's screen, "0" leaves it clear in the
    terminal's own colours (not black) with the shell going on at the top: the Linux
    console and vt100 have none, and a terminal may ignore it (GNU screen by default,
    tmux with alternate-screen off)."""

    CASES = [("linux", []), ("vt100", []),
             ("tmux-256color", ["set -g alternate-screen off"])]

    def test_0_leaves_a_clean_screen_without_an_alternate_screen(self):
        for term, config in self.CASES:
            with self.subTest(term=term, config=config), start(
                    [GROCER], term=term, cwd=Scratch(self).dir, config=config,
                    record=True) as t:
                to_menu(t)
                t.type("0")
                self.assertEqual(t.exit_code(), 0)
                self.assertEqual(t.screen(), "")
                self.assertEqual(t.cursor(), (0, 0))
                self.assertTrue(all(t.restored().values()), t.restored())
                # Erased last in the terminal's own background, and nothing drawn after.
                self.assertEqual(tmux_terminal.last_erase(t.output()), (None, ""))


class Monochrome(unittest.TestCase):
    # How ERROR and ENTER stand out: reverse video where the terminal cannot blink.
    BLINKING = {"xterm-mono": "\x1b[7m", "vt220": "\x1b[5m"}

    def test_error_stands_out(self):
        for term, sgr in self.BLINKING.items():
            with self.subTest(term=term), start([GROCER], term=term,
                                                cwd=Scratch(self, database=False).dir) as t:
                to_menu(t)
                t.type("8")
                t.type("s")
                screen = t.wait_for("ERROR", colors=True)
                self.assertIn(sgr + "ERROR", screen)
                self.assertIn(sgr + "ENTER", screen)

    def test_the_field_being_edited_is_underlined(self):
        with start([GROCER], term="xterm-mono", cwd=Scratch(self).dir) as t:
            to_menu(t)
            t.type("1")
            t.wait_for(FORM)
            t.wait_until(lambda s: "[\x1b[4m  " in s.split("\n")[2], "an underlined field",
                         colors=True)
            self.assertNotIn("\x1b[4m", t.screen(colors=True).split("\n")[3])
            t.keys("Down")
            t.wait_until(lambda s: "[\x1b[4m  " in s.split("\n")[3], "the next field underlined",
                         colors=True)
            self.assertNotIn("\x1b[4m", t.screen(colors=True).split("\n")[2])


class WithoutUtf8(unittest.TestCase):
    def test_letters_lose_their_accents_frames_are_ascii(self):
        scratch = Scratch(self, database=False)
        with open(scratch.path("GROCERS.DTA"), "wb") as f:
            f.write(b"Dairy".ljust(20) + b"Cr\x8ame Br\x96l\x82e \x9b".ljust(20) +
                    b" 1.5000000000E+00\r\n")
        with start([GROCER], cwd=scratch.dir, env={"LANG": "C"}) as t:
            to_menu(t)
            self.assertTrue(t.lines()[0].startswith("      +-----"))
            t.type("8")
            t.type("s")
            screen = t.wait_for(CONTINUE)
            self.assertIn("1.  Dairy                  Creme Brulee ?          1.50", screen)


def in_shell(scratch):
    return start(["bash", "--norc", "--noprofile", "-i"], cwd=scratch.dir,
                 env={"PS1": SHELL_PROMPT + " "})


class CtrlZ(unittest.TestCase):
    """Ctrl-Z in the date entry and in a form field: fg redraws the exact screen and the
    work goes on where it was; the Ctrl-Z was no key to the program."""

    def suspend_and_resume(self, t):
        look = t.look()
        cursor = t.cursor()
        t.keys("C-z")
        t.wait_until(lambda s: s.rstrip().endswith(SHELL_PROMPT), "the shell's prompt")
        self.assertEqual(t.query("#{alternate_on}"), "0")
        self.assertFalse(t.keypad())
        t.type("fg")
        t.keys("Enter")
        t.wait_until(lambda s: t.look() == look, "the screen drawn again")
        self.assertEqual(t.cursor(), cursor)

    def test_suspend_in_the_date_entry_and_a_form(self):
        scratch = Scratch(self)
        with in_shell(scratch) as t:
            t.wait_for(SHELL_PROMPT)
            t.type(shlex.quote(GROCER))
            t.keys("Enter")
            t.wait_for(PICKER)
            t.keys("Enter")
            t.wait_for(DATE_PROMPT)
            t.type("10-1")
            t.wait_for("(10-1%s)" % time.strftime("%m-%d-%y")[4:])
            self.suspend_and_resume(t)
            t.type("4-87")
            t.wait_for(MENU)
            t.type("1")
            t.wait_for(FORM)
            t.wait_for("1. Bagels, 6 ct")
            t.type("3")
            t.wait_until(lambda s: "[3 ]" in s.split("\n")[2], "the 3 typed")
            self.suspend_and_resume(t)
            t.type("2")  # the second cell of the same field
            t.wait_until(lambda s: "[32]" in s.split("\n")[2], "the 2 typed")
            t.keys("F1")
            screen = t.wait_for(MENU)
            self.assertNotIn("Wrong Key", screen)
            self.suspend_and_resume(t)  # at the menu: no "Wrong Key Pressed" after fg
            t.type("0")
            t.wait_for(SHELL_PROMPT)
            t.type("echo rc=$?")
            t.keys("Enter")
            t.wait_for("rc=0")
        with open(scratch.path("10-14-87.DAT"), "rb") as f:
            self.assertEqual(f.read()[40:91].split()[1], b"3.2000000000E+01")


class SignalsInAForm(unittest.TestCase):
    OLD_LIST = (b"Dairy               Milk, 1 gal          3.5900000000E+00"
                b" 2.0000000000E+00 7.1800000000E+00\r\n")

    def test_signal_ends_the_program_with_the_terminal_restored(self):
        for number in [signal.SIGQUIT, signal.SIGUSR1]:
            with self.subTest(signal=signal.Signals(number).name):
                scratch = Scratch(self)
                with open(scratch.path("10-14-87.DAT"), "wb") as f:
                    f.write(self.OLD_LIST)
                with start([GROCER], cwd=scratch.dir) as t:
                    to_menu(t, "10-14-87")
                    t.type("1")
                    t.wait_for(FORM)
                    t.type("3")
                    t.send_signal(number)
                    self.assertEqual(t.exit_code(), 128 + number)
                    self.assertTrue(all(t.restored().values()), t.restored())
                self.assertEqual([n for n in scratch.names() if n.startswith(".")], [])
                with open(scratch.path("10-14-87.DAT"), "rb") as f:
                    self.assertEqual(f.read(), self.OLD_LIST)


if __name__ == "__main__":
    tmux_terminal.run_tests(GROCER_BIN=GROCER)
