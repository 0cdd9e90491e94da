"""Arguments: --help and --version answer on standard output and exit 0, anything else
is a one-line usage error on standard error with exit code 2; all of them without a
terminal, without touching one, and without creating a file."""

import os
import shutil
import subprocess
import sys
import tempfile
import unittest

sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
import tmux_terminal  # noqa: E402
from screens import GROCER  # noqa: E402
from tmux_terminal import start  # noqa: E402

VERSION = os.environ.get("GROCER_VERSION", "")
USAGE = "usage: grocer [--help | --version]"


def unexpected(argument):
    return "grocer: unexpected argument '%s'; %s\n" % (argument, USAGE)


class Arguments(unittest.TestCase):
    # arguments, exit code, standard output (None: checked on its own), standard error
    CASES = [
        (["--help"], 0, None, ""),
        (["--version"], 0, "grocer %s\n" % VERSION, ""),
        (["-h"], 2, "", unexpected("-h")),
        (["help"], 2, "", unexpected("help")),
        ([""], 2, "", unexpected("")),
        (["--"], 2, "", unexpected("--")),
        (["--help", "x"], 2, "", unexpected("x")),
        (["--version", "--help"], 2, "", unexpected("--help")),
        (["GROCERS.DTA", "--help"], 2, "", unexpected("GROCERS.DTA")),
        # No argument and no terminal: the program itself refuses, before any file.
        ([], 1, "", "grocer: standard input is not a terminal\n"),
    ]

    def run_without_terminal(self, arguments):
        """Runs the program in an empty directory with no terminal at all; returns the
        result and what the directory holds afterwards."""
        directory = tempfile.mkdtemp(prefix="grocer-arguments-")
        self.addCleanup(shutil.rmtree, directory, True)
        env = {"PATH": os.environ.get("PATH", "/usr/bin:/bin"), "LANG": "C.UTF-8"}
        result = subprocess.run([GROCER] + arguments, cwd=directory, env=env,
                                stdin=subprocess.DEVNULL, capture_output=True, text=True,
                                start_new_session=True, timeout=10)
        return result, os.listdir(directory)

    def test_exit_codes_and_messages(self):
        for arguments, code, out, err in self.CASES:
            with self.subTest(arguments=arguments):
                result, left = self.run_without_terminal(arguments)
                self.assertEqual(result.returncode, code)
                if out is not None:
                    self.assertEqual(result.stdout, out)
                self.assertEqual(result.stderr, err)
                self.assertEqual(left, [])

    def test_help_names_the_options_and_the_manual(self):
        result, _ = self.run_without_terminal(["--help"])
        lines = result.stdout.split("\n")
        self.assertEqual(lines[0], USAGE)
        self.assertIn("  --help     show this help and exit", lines)
        self.assertIn("  --version  show the version and exit", lines)
        self.assertIn("See grocer(1) for the keys, the files and printing.", lines)
        self.assertTrue(all(len(line) <= 80 for line in lines))
        self.assertNotIn("\x1b", result.stdout)

    def test_help_says_where_the_backup_is_and_how_to_go_back(self):
        result, _ = self.run_without_terminal(["--help"])
        lines = result.stdout.split("\n")
        self.assertIn("Each save keeps the file it replaces as GROCERS.BAK (a list as "
                      "10-14-87.BAK).", lines)
        self.assertIn("To undo the last save, copy it back: cp GROCERS.BAK GROCERS.DTA "
                      "(Windows: copy).", lines)

    def test_help_says_where_printed_listings_go(self):
        result, _ = self.run_without_terminal(["--help"])
        self.assertIn("\nPrinted listings are added to the file LPT1 there (made empty where there is\n"
                      "none), or go where a link LPT1 leads; grocer-spool grocer prints them with "
                      "CUPS.\n", result.stdout)

    def test_the_version_is_the_projects(self):
        self.assertRegex(VERSION, r"^\d+\.\d+\.\d+$")

    def test_a_write_error_on_standard_output_is_no_success(self):
        if not os.path.exists("/dev/full"):
            self.skipTest("no /dev/full")
        with open("/dev/full", "w") as full:
            for arguments in (["--help"], ["--version"]):
                with self.subTest(arguments=arguments):
                    code = subprocess.run([GROCER] + arguments, stdout=full,
                                          stderr=subprocess.DEVNULL, timeout=10).returncode
                    self.assertNotEqual(code, 0)

    def test_in_a_terminal_the_terminal_is_left_alone(self):
        if not tmux_terminal.available():
            self.skipTest("tmux is not installed")
        for arguments, code in (["--help"], 0), (["--bogus"], 2):
            with self.subTest(arguments=arguments):
                directory = tempfile.mkdtemp(prefix="grocer-arguments-")
                self.addCleanup(shutil.rmtree, directory, True)
                with start([GROCER] + arguments, cwd=directory) as t:
                    self.assertEqual(t.exit_code(), code)
                    self.assertIn(USAGE, t.screen())
                    self.assertTrue(all(t.restored().values()), t.restored())
                self.assertEqual(os.listdir(directory), [])


if __name__ == "__main__":
    if not os.access(GROCER, os.X_OK):
        print("set GROCER_BIN to the grocer binary")
        sys.exit(2)
    unittest.main(verbosity=2)
