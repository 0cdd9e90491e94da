"""Real-terminal save tests: the program itself saving under a file-size limit, as an
unprivileged user (root ignores file modes, so when the tests run as root the program
runs as nobody), into a file of a shared group, and through links."""

import os
import shlex
import stat
import sys
import unittest

sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
import tmux_terminal  # noqa: E402
from scratch_folder import ScratchFolder  # noqa: E402
from screens import EXAMPLES, GROCER, MENU, to_menu  # noqa: E402
from tmux_terminal import start  # noqa: E402

NOBODY = 65534
SHARED_GROUP = 4242  # a household's group, nobody's primary one
IS_ROOT = os.geteuid() == 0
with open(os.path.join(EXAMPLES, "GROCERS.DTA"), "rb") as f:
    SAMPLE = f.read()
# The sample database after option 5 types a 3 over the first price, 2.99.
CHANGED_FIRST_LINE = b"Bakery              Bagels, 6 ct         3.9900000000E+00\r\n"


def as_user(groups=()):
    """The program as nobody (with these supplementary groups) when running as root."""
    if not IS_ROOT:
        return [GROCER]
    group_option = "--groups=" + ",".join(map(str, groups)) if groups else "--clear-groups"
    return ["setpriv", "--reuid=%d" % NOBODY, "--regid=%d" % NOBODY, group_option, GROCER]


class Folder(ScratchFolder):
    """A scratch folder anyone may write, holding the sample database."""

    def __init__(self, test):
        super().__init__(test, "grocer-e2e-saves-")
        os.chmod(self.dir, 0o777)
        self.write("GROCERS.DTA", SAMPLE)


def change_first_price(t):
    """Option 5: a 3 typed over the first price, then F1 saves."""
    t.type("5")
    t.wait_for("Change Item In Database")
    t.wait_for("2.99")
    t.keys("Enter", "Enter")
    t.type("3")
    t.keys("F1")


class SaveThatCannotFinish(unittest.TestCase):
    def assert_ends_with(self, t, code, folder):
        self.assertEqual(t.exit_code(), code)
        self.assertIn("Runtime error %03d at GROCERS.DTA." % code, t.screen())
        self.assertTrue(all(t.restored().values()), t.restored())
        self.assertEqual(folder.read("GROCERS.DTA"), SAMPLE)
        self.assertEqual(folder.hidden(), [])

    def test_beyond_the_file_size_limit_is_write_error_101(self):
        folder = Folder(self)
        # 2 blocks of 512 bytes; the database is 3363 bytes.
        command = ["sh", "-c", "ulimit -f 2 && exec %s" % shlex.quote(GROCER)]
        with start(command, cwd=folder.dir) as t:
            to_menu(t, "10-14-87")
            change_first_price(t)
            self.assert_ends_with(t, 101, folder)

    def test_a_file_the_user_may_not_write_is_refused_with_error_5(self):
        folder = Folder(self)
        if IS_ROOT:
            os.chown(folder.path("GROCERS.DTA"), NOBODY, NOBODY)
        os.chmod(folder.path("GROCERS.DTA"), 0o444)
        with start(as_user(), cwd=folder.dir) as t:
            to_menu(t, "10-14-87")
            change_first_price(t)
            self.assert_ends_with(t, 5, folder)
        self.assertEqual(stat.S_IMODE(os.stat(folder.path("GROCERS.DTA")).st_mode), 0o444)


class SaveKeepsWhatTheUserSetUp(unittest.TestCase):
    def save_changed_price(self, folder, command):
        with start(command, cwd=folder.dir) as t:
            to_menu(t, "10-14-87")
            change_first_price(t)
            t.wait_for(MENU)
            t.type("0")
            self.assertEqual(t.exit_code(), 0)

    @unittest.skipUnless(IS_ROOT, "needs root to give the file to a shared group")
    def test_the_shared_group_stays(self):
        cases = [
            # what, owner, mode, the saver's groups, renamed
            ("another member's file", 0, 0o664, [SHARED_GROUP], True),
            ("the saver's own file in a group they left", NOBODY, 0o644, [], False),
        ]
        for what, owner, mode, groups, renamed in cases:
            with self.subTest(what):
                folder = Folder(self)
                name = folder.path("GROCERS.DTA")
                os.chown(name, owner, SHARED_GROUP)
                os.chmod(name, mode)
                inode = os.stat(name).st_ino
                self.save_changed_price(folder, as_user(groups))
                after = os.stat(name)
                self.assertEqual(after.st_gid, SHARED_GROUP)
                self.assertEqual(stat.S_IMODE(after.st_mode), mode)
                self.assertEqual(after.st_ino != inode, renamed)
                self.assertTrue(folder.read("GROCERS.DTA").startswith(CHANGED_FIRST_LINE))
                self.assertEqual(folder.hidden(), [])

    def test_links_stay(self):
        folder = Folder(self)
        os.mkdir(folder.path("shared"))
        os.chmod(folder.path("shared"), 0o777)
        os.rename(folder.path("GROCERS.DTA"), folder.path("shared/GROCERS.DTA"))
        os.symlink("shared/GROCERS.DTA", folder.path("GROCERS.DTA"))
        os.link(folder.path("shared/GROCERS.DTA"), folder.path("shared/BACKUP.DTA"))
        if IS_ROOT:
            os.chown(folder.path("shared/GROCERS.DTA"), NOBODY, NOBODY)
        inode = os.stat(folder.path("shared/GROCERS.DTA")).st_ino
        self.save_changed_price(folder, as_user())
        self.assertEqual(os.readlink(folder.path("GROCERS.DTA")), "shared/GROCERS.DTA")
        for name in ("shared/GROCERS.DTA", "shared/BACKUP.DTA"):
            self.assertTrue(folder.read(name).startswith(CHANGED_FIRST_LINE), name)
            self.assertEqual(os.stat(folder.path(name)).st_ino, inode)
        self.assertEqual(folder.hidden(), [])
        self.assertEqual(folder.hidden("shared"), [])


if __name__ == "__main__":
    tmux_terminal.run_tests(GROCER_BIN=GROCER)
