"""Two copies of the program in one folder, each in a terminal of its own: a save never
silently undoes what the other copy saved after this one read the file. The later save
leaves the file with the other copy's work and keeps its own beside it, under the name
its message gives."""

import os
import sys
import unittest

sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
import tmux_terminal  # noqa: E402
from scratch_folder import ScratchFolder  # noqa: E402
from tmux_terminal import start  # noqa: E402

GROCER = os.environ.get("GROCER_BIN", "")
MENU = "Enter The Number Of The Desired Function."
DATE_PROMPT = "Hit <ENTER> To Accept Selected Date Or"
CONTINUE = "Hit ENTER to continue..."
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
    t.wait_for("Use arrow keys to view or select previous grocery dates")
    t.keys("Enter")
    t.wait_for(DATE_PROMPT)
    t.type("10-14-87")
    t.wait_for(MENU)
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
        a.wait_for("[Create A New Grocery List]")
        b.type("1")
        b.wait_for("[Create A New Grocery List]")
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


if __name__ == "__main__":
    tmux_terminal.run_tests(GROCER_BIN=GROCER)
