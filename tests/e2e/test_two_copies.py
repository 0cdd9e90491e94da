"""Two copies of the program in one folder, each in a terminal of its own: a save never
silently undoes what the other copy saved after this one read the file. The later save
leaves the file with the other copy's work and keeps its own beside it, under the name
its message gives."""

import fcntl
import os
import shlex
import signal
import subprocess
import sys
import time
import unittest

sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
import tmux_terminal  # noqa: E402
from scratch_folder import ScratchFolder  # noqa: E402
from screens import CONTINUE, FORM, GROCER, MENU, to_menu  # noqa: E402
from tmux_terminal import start  # noqa: E402

CHANGED = "<<ERROR>> File %s was changed meanwhile"
KEPT = "Your changes are saved beside it as %s"

DATABASE = (b"Bakery              Whole Wheat Bread    1.2900000000E+00\r\n"
            b"Dairy               Milk, 1 gal          2.4900000000E+00\r\n")
LIST = (b"Dairy               Milk, 1 gal          2.4900000000E+00"
        b" 2.0000000000E+00 4.9800000000E+00\r\n")


class Folder(ScratchFolder):
    def __init__(self, test):
        super().__init__(test, "grocer-e2e-copies-")
        self.write("GROCERS.DTA", DATABASE)
        self.write("10-14-87.DAT", LIST)


def open_copy(test, folder):
    """A copy of the program at its main menu, on the list of 10-14-87."""
    t = start([GROCER], cwd=folder.dir)
    test.addCleanup(t.close)
    to_menu(t, "10-14-87")
    return t


def add_eggs(t):
    """At option 7's question: one item entered, then "n" to save."""
    t.type("y")
    t.wait_for("Enter The Food Group")
    t.type("Dairy")
    t.keys("Enter")
    t.type("Eggs, 1 dozen")
    t.keys("Enter")
    t.type("1.89")
    t.keys("F1")
    t.wait_for("Do You Want To Add A Data Item ?")
    t.type("n")


class TwoCopies(unittest.TestCase):
    def test_a_database_saved_by_the_other_copy_is_not_undone(self):
        folder = Folder(self)
        b = open_copy(self, folder)
        b.type("7")  # B starts adding items: it has read the database
        b.wait_for(CONTINUE)
        b.keys("Enter")
        b.wait_for("Do You Want To Add A Data Item ?")

        a = open_copy(self, folder)
        a.type("5")  # A changes the bread's price and saves
        a.wait_for("Change Item In Database")
        a.keys("Enter", "Enter")
        a.type("1.39")
        a.keys("F1")
        a.wait_for(MENU)
        changed = folder.read("GROCERS.DTA")
        self.assertIn(b"Whole Wheat Bread    1.3900000000E+00", changed)

        add_eggs(b)  # B adds eggs and saves: A's price stays, B's eggs are kept beside it
        screen = b.wait_for(CHANGED % "GROCERS.DTA")
        self.assertIn(KEPT % "GROCERS.K01", screen)
        b.keys("Enter")
        b.wait_for(MENU)
        self.assertEqual(folder.read("GROCERS.DTA"), changed)
        self.assertEqual(folder.read("GROCERS.K01"),
                         b"Bakery              Whole Wheat Bread    1.2900000000E+00\r\n"
                         b"Dairy               Eggs, 1 dozen        1.8900000000E+00\r\n"
                         b"Dairy               Milk, 1 gal          2.4900000000E+00\r\n")
        self.assertEqual(folder.hidden(), [])

        b.type("7")  # B again, now on the database as A left it: saved
        b.wait_for(CONTINUE)
        b.keys("Enter")
        b.wait_for("Do You Want To Add A Data Item ?")
        add_eggs(b)
        b.wait_for(MENU)
        saved = folder.read("GROCERS.DTA")
        self.assertIn(b"Whole Wheat Bread    1.3900000000E+00", saved)
        self.assertIn(b"Eggs, 1 dozen        1.8900000000E+00", saved)
        for t in (a, b):
            t.type("0")
            self.assertEqual(t.exit_code(), 0)

    def test_a_list_saved_by_the_other_copy_is_not_undone(self):
        folder = Folder(self)
        b = open_copy(self, folder)
        b.type("3")  # B starts adding to the list: it has read it
        b.wait_for(CONTINUE)
        b.keys("Enter")
        b.wait_for("[Add Items To Grocery List]")

        a = open_copy(self, folder)
        a.type("2")  # A deletes the milk from the list
        a.wait_for("[Delete Items From Grocery List]")
        a.type("D")
        a.keys("F1")
        a.wait_for(MENU)
        self.assertEqual(folder.read("10-14-87.DAT"), b"")

        b.type("3")  # B orders three loaves and saves: the list stays empty, B's is kept
        b.keys("F1")
        screen = b.wait_for(CHANGED % "10-14-87.DAT")
        self.assertIn(KEPT % "10-14-87.K01", screen)
        b.keys("Enter")
        b.wait_for(MENU)
        self.assertEqual(folder.read("10-14-87.DAT"), b"")
        self.assertEqual(folder.read("10-14-87.K01"),
                         b"Bakery              Whole Wheat Bread    1.2900000000E+00"
                         b" 3.0000000000E+00 3.8700000000E+00\r\n" + LIST)

        a.type("1")  # a list created anew is refused too when the old one changed meanwhile
        a.wait_for(FORM)
        b.type("1")
        b.wait_for(FORM)
        b.type("2")
        b.keys("F1")
        b.wait_for(MENU)
        by_b = folder.read("10-14-87.DAT")
        self.assertEqual(len(by_b), 93)
        a.type("5")
        a.keys("F1")
        screen = a.wait_for(CHANGED % "10-14-87.DAT")
        self.assertIn(KEPT % "10-14-87.K02", screen)
        a.keys("Enter")
        a.wait_for(MENU)
        self.assertEqual(folder.read("10-14-87.DAT"), by_b)
        self.assertEqual(folder.read("10-14-87.K02"),
                         b"Bakery              Whole Wheat Bread    1.2900000000E+00"
                         b" 5.0000000000E+00 6.4500000000E+00\r\n")
        for t in (a, b):
            t.type("0")
            self.assertEqual(t.exit_code(), 0)


class LockHeld:
    """Another process holding the lock of a folder or a file for the given seconds:
    exclusive, as another copy's save holds its folder's, or shared (flock -s)."""

    def __init__(self, test, path, seconds, shared=False):
        code = ("import fcntl, os, sys, time\n"
                "fd = os.open(sys.argv[1], os.O_RDONLY)\n"
                "fcntl.flock(fd, fcntl.LOCK_SH if sys.argv[3] == 'shared' else fcntl.LOCK_EX)\n"
                "print('locked', flush=True)\n"
                "time.sleep(float(sys.argv[2]))\n")
        self.process = subprocess.Popen(
            [sys.executable, "-c", code, path, str(seconds), "shared" if shared else "exclusive"],
            stdout=subprocess.PIPE, text=True)
        test.addCleanup(self.end)
        test.assertEqual(self.process.stdout.readline().strip(), "locked")

    def end(self):
        self.process.kill()
        self.process.wait()
        self.process.stdout.close()


def folder_lock_is_free(folder):
    """Whether a save of another copy could take the folder's lock now."""
    fd = os.open(folder, os.O_RDONLY)
    try:
        fcntl.flock(fd, fcntl.LOCK_EX | fcntl.LOCK_NB)
        return True
    except BlockingIOError:
        return False
    finally:
        os.close(fd)


def open_option_5(t):
    t.type("5")
    t.wait_for("Change Item In Database")


def change_bread_price(t):
    """In option 5: the bread's price typed as 1.39, then F1 saves."""
    t.keys("Enter", "Enter")
    t.type("1.39")
    t.keys("F1")


class WaitForTheOtherCopy(unittest.TestCase):
    def test_a_resize_or_a_continued_stop_redraws_and_the_save_goes_on_waiting(self):
        folder = Folder(self)
        t = open_copy(self, folder)
        open_option_5(t)
        LockHeld(self, folder.dir, 2.3)
        change_bread_price(t)
        time.sleep(0.3)
        t.resize(80, 24)
        t.wait_for("Needs 80x25 - now 80x24")
        t.resize(80, 25)
        os.kill(t.pid(), signal.SIGCONT)
        screen = t.wait_for(MENU, timeout=10)
        self.assertNotIn("being saved elsewhere", screen)
        self.assertIn(b"Whole Wheat Bread    1.3900000000E+00", folder.read("GROCERS.DTA"))
        t.type("0")
        self.assertEqual(t.exit_code(), 0)

    def test_a_copy_stopped_while_it_waits_holds_no_lock_while_stopped(self):
        # A file with a second link is rewritten in place: the save holds the folder's
        # lock while it waits for the file's own, which another process keeps shared.
        folder = Folder(self)
        os.link(folder.path("GROCERS.DTA"), folder.path("GROCERS.LNK"))
        with start(["bash", "--norc", "--noprofile", "-i"], cwd=folder.dir,
                   env={"PS1": "$ "}, timeout=20) as t:
            t.wait_for("$")
            t.type(shlex.quote(GROCER))
            t.keys("Enter")
            to_menu(t, "10-14-87")
            open_option_5(t)
            LockHeld(self, folder.path("GROCERS.DTA"), 60, shared=True)
            change_bread_price(t)
            time.sleep(0.3)
            t.keys("C-z")
            t.wait_until(lambda s: s.rstrip().endswith("$"), "the shell's prompt")
            self.assertTrue(folder_lock_is_free(folder.dir), "no lock held while stopped")
            self.assertEqual(folder.read("GROCERS.DTA"), DATABASE)
            self.assertIn(b"Whole Wheat Bread    1.3900000000E+00",
                          folder.read("GROCERS.K01"), "kept before the stop")
            t.type("fg")
            t.keys("Enter")
            screen = t.wait_for("being saved elsewhere", timeout=10)
            self.assertIn("ESC leaves yours in GROCERS.K01", screen)
            t.keys("Escape")
            t.wait_for(MENU)
            t.type("0")
            t.wait_until(lambda s: s.rstrip().endswith("$"), "the shell's prompt")

    def test_ctrl_c_ends_the_wait_and_the_program(self):
        folder = Folder(self)
        t = open_copy(self, folder)
        open_option_5(t)
        LockHeld(self, folder.dir, 20)
        change_bread_price(t)
        time.sleep(0.3)
        t.keys("C-c")
        self.assertEqual(t.exit_code(timeout=3), 130)
        self.assertTrue(all(t.restored().values()), t.restored())
        self.assertEqual(folder.read("GROCERS.DTA"), DATABASE)
        self.assertEqual(folder.hidden(), [])


if __name__ == "__main__":
    tmux_terminal.run_tests(GROCER_BIN=GROCER)
