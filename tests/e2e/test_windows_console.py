"""grocer.exe in a real Windows console. Wine run in a tmux pane draws the console's cells
as terminal text, colours included, and hands tmux's keys to the program as console key
events. The main paths run beside the Linux program, given the same keys in a pane of
its own: the two show the same screens, cell for cell and colour for colour, and leave
the same files and the same printer output, byte for byte. The ways out give the user's
own screen back.

Environment: GROCER_EXE (grocer.exe), GROCER_PROBE (terminal_probe.exe), GROCER_RESIZE
(console_resize.exe), GROCER_WINE (wine), WINEPREFIX, and GROCER_BIN (the Linux program;
without it the comparisons are skipped).
"""

import os
import re
import shutil
import subprocess
import sys
import tempfile
import time
import unittest

sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
import idle_cost  # noqa: E402
import tmux_terminal  # noqa: E402
from tmux_terminal import TerminalError, start  # noqa: E402

EXE = os.environ.get("GROCER_EXE", "")
PROBE = os.environ.get("GROCER_PROBE", "")
RESIZE = os.environ.get("GROCER_RESIZE", "")
WINE = os.environ.get("GROCER_WINE", "")
LINUX = os.environ.get("GROCER_BIN", "")
WINE_ENV = {"WINEPREFIX": os.environ.get("WINEPREFIX", ""), "WINEDEBUG": "-all",
            "WINEDLLOVERRIDES": "mscoree,mshtml="}
EXAMPLES = os.path.join(os.path.dirname(os.path.abspath(__file__)), "..", "..", "examples")
MENU = "Enter The Number Of The Desired Function."
PICKER = "Use arrow keys to view or select previous grocery dates"
DATE_PROMPT = "Hit <ENTER> To Accept Selected Date Or"
CONTINUE = "Hit ENTER to continue..."
FORM = "[Create A New Grocery List]"
# Wine takes a moment to start, the first time in a prefix longer.
TIMEOUT = 30
# The keys as xterm sends them, which both Wine's console and the Linux program decode.
XTERM = {
    "Up": "\x1b[A", "Down": "\x1b[B", "Right": "\x1b[C", "Left": "\x1b[D", "Home": "\x1b[H",
    "End": "\x1b[F", "PgUp": "\x1b[5~", "PgDn": "\x1b[6~", "Ins": "\x1b[2~", "Del": "\x1b[3~",
    "F1": "\x1bOP", "BS": "\x7f", "Esc": "\x1b", "Enter": "\r",
}


def folder(test, prefix):
    path = tempfile.mkdtemp(prefix=prefix)
    test.addCleanup(shutil.rmtree, path, True)
    shutil.copy(os.path.join(EXAMPLES, "GROCERS.DTA"), path)
    return path


def windows_program(cwd, command=None, **options):
    """grocer.exe (or a command line for cmd.exe) in a pane of its own, under Wine."""
    args = [WINE, EXE] if command is None else [WINE, "cmd", "/c", command]
    return start(args, cwd=cwd, env=WINE_ENV, timeout=TIMEOUT, outlive_interrupt=True, **options)


def as_seen(look):
    """Cells as a console shows them: Wine draws the console's black background and light
    grey text as the terminal's own colours, which are those here; and the console cannot
    blink, where a terminal can."""
    blank = (" ", 37, 40, frozenset())
    rows = []
    for row in look:
        cells = [(ch, 37 if fg is None else fg, 40 if bg is None else bg, attrs - {5})
                 for ch, fg, bg, attrs in row]
        while cells and cells[-1] == blank:
            cells.pop()
        rows.append(cells)
    while rows and not rows[-1]:
        rows.pop()
    return rows


def files(path):
    names = {}
    for name in sorted(os.listdir(path)):
        with open(os.path.join(path, name), "rb") as f:
            names[name] = f.read()
    return names


class Side:
    """One program in its pane and its folder."""

    def __init__(self, name, terminal, path):
        self.name, self.t, self.dir = name, terminal, path


class SideBySide:
    """The Windows program and the Linux program given the same keys. Each step waits
    until the two show the same screen, or fails with both screens."""

    def __init__(self, test, lpt1=None):
        self.test = test
        self.windows = Side("Windows", None, folder(test, "grocer-e2e-windows-"))
        self.linux = Side("Linux", None, folder(test, "grocer-e2e-linux-"))
        self.windows.t = windows_program(self.windows.dir)
        test.addCleanup(self.windows.t.close)
        # A terminal type without background colour erase: the blanks it clears tmux would
        # capture as empty, whatever their colour; written out, they keep it.
        self.linux.t = start([LINUX], term="screen-256color", cwd=self.linux.dir,
                             timeout=TIMEOUT)
        test.addCleanup(self.linux.t.close)
        self.sides = (self.windows, self.linux)

    def keys(self, *names):
        for name in names:
            for side in self.sides:
                side.t.raw(XTERM[name])

    def type(self, text):
        for side in self.sides:
            side.t.type(text)

    def wait_for(self, text):
        for side in self.sides:
            side.t.wait_for(text)

    def same_screen(self, what):
        """Waits until both show the same cells in the same colours, the cursor where the
        other's is; returns the screen's text."""
        deadline = time.monotonic() + TIMEOUT
        while True:
            looks = [(as_seen(side.t.look()), side.t.cursor()) for side in self.sides]
            if looks[0] == looks[1]:
                return self.windows.t.screen()
            if time.monotonic() > deadline:
                self.test.fail("%s: the screens differ\n--- Windows\n%s\n--- Linux\n%s\n%s"
                               % (what, self.windows.t.screen(), self.linux.t.screen(),
                                  first_difference(looks[0], looks[1])))
            time.sleep(0.1)

    def step(self, what, *keys, text=None, wait=None):
        """Keys (names of XTERM), or text typed; then the same screen on both."""
        if keys:
            self.keys(*keys)
        if text is not None:
            self.type(text)
        if wait is not None:
            self.wait_for(wait)
        return self.same_screen(what)


def first_difference(a, b):
    (cells_a, cursor_a), (cells_b, cursor_b) = a, b
    if cursor_a != cursor_b:
        return "the cursor: %s and %s" % (cursor_a, cursor_b)
    for row, (ra, rb) in enumerate(zip(cells_a, cells_b), 1):
        if ra != rb:
            for col in range(max(len(ra), len(rb))):
                ca = ra[col] if col < len(ra) else None
                cb = rb[col] if col < len(rb) else None
                if ca != cb:
                    return "row %d column %d: %s and %s" % (row, col + 1, ca, cb)
    return "rows: %d and %d" % (len(cells_a), len(cells_b))


@unittest.skipUnless(LINUX and os.access(LINUX, os.X_OK), "GROCER_BIN names no Linux program")
class AsOnLinux(unittest.TestCase):
    def test_main_paths_give_the_same_screens_and_files(self):
        p = SideBySide(self)
        p.wait_for(PICKER)
        p.same_screen("the date picker")
        p.step("the date prompt", "Enter", wait=DATE_PROMPT)
        p.step("the main menu", text="10-14-87", wait=MENU)

        # 1: quantities on two pages, PgDn and PgUp, F1 saves.
        p.step("option 1", text="1", wait="[Create A New Grocery List]")
        p.step("quantities typed", text="3")
        p.step("the next field", "Down")
        p.step("a second quantity", text="2")
        p.step("the second page", "PgDn", wait="21. Toasted Oats")
        p.step("a quantity there", text="1")
        p.step("the first page again", "PgUp", wait="1. Bagels, 6 ct")
        p.step("F1 saves", "F1", wait=MENU)

        # 4: on the screen, then on the printer.
        p.step("option 4's question", text="4", wait="Output Grocery List to Screen or Printer ?")
        p.step("the list on the screen", text="s", wait="Total Price = ")
        p.step("back at the menu", "Enter", wait=MENU)
        p.step("option 4 again", text="4", wait="Output Grocery List to Screen or Printer ?")
        p.step("printed", text="P", wait=MENU)

        # 5: Esc leaves the database alone; then a name edited with the editing keys.
        p.step("option 5", text="5", wait="Change Item In Database")
        p.step("an edit thrown away", text="9")
        p.step("Esc", "Esc", wait=MENU)
        p.step("option 5 again", text="5", wait="Change Item In Database")
        p.step("to the name", "Enter")
        p.step("End of the name", "End")
        p.step("a letter deleted", "BS")
        p.step("Home of the name", "Home")
        p.step("insert mode", "Ins")
        p.step("typed in front", text="Big ")
        p.step("a letter deleted under the cursor", "Del")
        p.step("F1 saves", "F1", wait=MENU)

        p.step("0 ends", text="0")
        for side in p.sides:
            self.assertEqual(side.t.exit_code(), 0, side.name)
        windows, linux = files(p.windows.dir), files(p.linux.dir)
        # The printer: the device file LPT1 on Linux; no LPT1 in Wine, so the file beside
        # the lists.
        self.assertEqual(windows.pop("PRINTOUT.PRN"), linux.pop("LPT1"))
        self.assertEqual(windows, linux)
        self.assertIn(b"Bakery              Big agels, 6 ct      2.9900000000E+00\r\n",
                      windows["GROCERS.DTA"])
        self.assertIn(b"Bagels, 6 ct         2.9900000000E+00 3.0000000000E+00",
                      windows["10-14-87.DAT"])

    def test_printing_on_the_lpt1_device(self):
        # Wine's LPT1 is what its prefix's dosdevices/lpt1 leads to: here a file.
        device = os.path.join(WINE_ENV["WINEPREFIX"], "dosdevices", "lpt1")
        printed = os.path.join(tempfile.mkdtemp(prefix="grocer-e2e-lpt1-"), "printed")
        self.addCleanup(shutil.rmtree, os.path.dirname(printed), True)
        open(printed, "wb").close()
        os.symlink(printed, device)
        self.addCleanup(os.remove, device)
        p = SideBySide(self)
        p.wait_for(PICKER)
        p.step("the date prompt", "Enter", wait=DATE_PROMPT)
        p.step("the main menu", "Enter", wait=MENU)
        p.step("option 8's question", text="8", wait="Output Data File to Screen or Printer ?")
        p.step("printed", text="p", wait=MENU)
        p.step("0 ends", text="0")
        for side in p.sides:
            self.assertEqual(side.t.exit_code(), 0, side.name)
        windows, linux = files(p.windows.dir), files(p.linux.dir)
        with open(printed, "rb") as f:
            self.assertEqual(f.read(), linux.pop("LPT1"))
        self.assertEqual(windows, linux)  # no PRINTOUT.PRN


class TheHelp(unittest.TestCase):
    def test_it_says_where_printed_listings_go(self):
        result = subprocess.run([WINE, EXE, "--help"], env=dict(os.environ, **WINE_ENV),
                                stdin=subprocess.DEVNULL, capture_output=True, timeout=TIMEOUT)
        self.assertEqual(result.returncode, 0)
        lines = result.stdout.decode().replace("\r\n", "\n").split("\n")
        self.assertEqual(lines[0], "usage: grocer [--help | --version]")
        self.assertEqual(lines[3:5], [
            "Printed listings go to the printer port LPT1 where the computer has one; where",
            "it has none, they are added to the file PRINTOUT.PRN in the current folder."])
        self.assertIn("See grocer(1) for the keys, the files and printing.", lines)


def windows_path(path):
    """A path of this system as Wine's programs name it (its drive Z: is /)."""
    return "Z:" + os.path.abspath(path).replace("/", "\\")


class WaysOut(unittest.TestCase):
    """Each end gives the console back to the cmd.exe the program was started from: its
    window shows what it showed, and typing in it works again (echoed, one line at a
    time); a console left in the program's modes would show the program's screen still,
    and no typing."""

    def start_in_cmd(self, program, *arguments, path=None):
        t = start([WINE, "cmd"], cwd=path or folder(self, "grocer-e2e-windows-"), env=WINE_ENV,
                  timeout=TIMEOUT, outlive_interrupt=True)
        self.addCleanup(t.close)
        t.wait_for(">")
        t.type(" ".join([windows_path(program), *arguments]))
        t.keys("Enter")
        return t

    # Keys typed before cmd.exe reads again can be lost: its prompt comes first.
    def wait_for_prompt(self, t):
        t.wait_until(lambda s: s.rstrip().endswith(">"), "the prompt after the program")

    def assert_console_back(self, t, gone, exit_code, *lines):
        t.wait_gone(gone)
        self.wait_for_prompt(t)
        t.type("echo back with %errorlevel%")
        t.keys("Enter")
        screen = t.wait_for_line("back with %d" % exit_code)
        self.assertRegex(screen, r"(?m)^[A-Z]:\\.*>echo back with %errorlevel%$")
        self.assertNotIn(gone, screen)
        for line in lines:
            self.assertIn(line, screen)

    def run_to_menu(self, t):
        t.wait_for(PICKER)
        t.keys("Enter")
        t.wait_for(DATE_PROMPT)
        t.keys("Enter")
        t.wait_for(MENU)

    def test_0(self):
        t = self.start_in_cmd(EXE)
        self.run_to_menu(t)
        t.type("0")
        self.assert_console_back(t, "Main Menu", 0)

    # Wine's cmd.exe does not outlive the terminal's interrupt: the program runs on its own
    # here, and its screen must go (a console left in its modes would go on showing it).
    def test_the_break_key(self):
        path = folder(self, "grocer-e2e-windows-")
        with windows_program(path) as t:
            self.run_to_menu(t)
            t.type("1")
            t.wait_for("[Create A New Grocery List]")
            t.keys("C-c")
            self.assertEqual(t.exit_code(), 130)
            self.assertNotIn("Create A New Grocery List", t.wait_gone("Create A New Grocery List"))
        self.assertEqual(sorted(os.listdir(path))[-1], "GROCERS.DTA")

    def test_a_run_time_error(self):
        path = folder(self, "grocer-e2e-windows-")
        with open(os.path.join(path, "GROCERS.DTA"), "wb") as f:
            f.write(b"Bakery              Bagels, 6 ct          two dollars\r\n")
        t = self.start_in_cmd(EXE, path=path)
        self.run_to_menu(t)
        t.type("1")
        self.assert_console_back(t, "Main Menu", 106, "Runtime error 106 at GROCERS.DTA line 1.")

    def test_a_crash_and_an_exception_nothing_catches(self):
        for key, what in (("c", "a crash"), ("t", "terminated: the probe's own fault")):
            with self.subTest(what):
                t = self.start_in_cmd(PROBE, "faults")
                t.wait_for("Terminal probe")
                t.type(key)
                t.wait_gone("Terminal probe")
                self.wait_for_prompt(t)
                # The fault's own exit code, whatever it is; the system's report is left
                # to it.
                t.type("echo back with %errorlevel%")
                t.keys("Enter")
                screen = t.wait_until(lambda s: re.search(r"(?m)^back with ", s), "the echo")
                self.assertRegex(screen, r"(?m)^[A-Z]:\\.*>echo back with %errorlevel%$")
                self.assertRegex(screen, r"(?m)^back with -?[1-9][0-9]*$")
                if key == "t":
                    self.assertIn(what, screen)
                t.close()

    def test_a_window_too_small(self):
        path = folder(self, "grocer-e2e-windows-")
        with windows_program(path, height=24) as t:
            t.wait_for_line("Needs 80x25 - now 80x24")
            self.assertNotIn(PICKER, t.screen())
            t.keys("Enter", "5")  # thrown away
            # Wine's console on a busy machine can lose a ^C that comes in right behind
            # other keys: the break key comes once those have been taken.
            time.sleep(1)
            t.keys("C-c")
            self.assertEqual(t.exit_code(), 130)
            self.assertNotIn("Needs 80x25", t.wait_gone("Needs 80x25"))


class TheWindow(unittest.TestCase):
    def test_made_large_enough_the_program_goes_on(self):
        # Wine's console keeps the size its terminal had at the start: the window is made
        # larger from inside the console, by a helper that waits in the background. What
        # Wine then draws is its own affair; that the program goes on shows in its keys.
        path = folder(self, "grocer-e2e-windows-")
        t = start([WINE, "cmd"], cwd=path, env=WINE_ENV, timeout=TIMEOUT, height=24,
                  outlive_interrupt=True)
        self.addCleanup(t.close)
        t.wait_for(">")
        t.type("start /b %s go 80 25" % windows_path(RESIZE))
        t.keys("Enter")
        t.wait_until(lambda s: s.count(">") >= 2, "the prompt again")
        t.type(windows_path(EXE))
        t.keys("Enter")
        t.wait_for_line("Needs 80x25 - now 80x24")
        t.keys("Enter", "Enter", "0")  # thrown away while the message shows
        time.sleep(0.5)
        go = os.path.join(path, "go")
        open(go, "w").close()
        deadline = time.monotonic() + TIMEOUT
        while os.path.exists(go) and time.monotonic() < deadline:
            time.sleep(0.05)
        self.assertFalse(os.path.exists(go), "the helper did not make the window larger")
        t.wait_gone("Needs 80x25")
        time.sleep(0.5)  # the program looks at the size five times a second
        t.keys("Enter")  # the picker
        t.keys("Enter")  # the date prompt
        t.type("0")  # the main menu
        t.wait_until(lambda s: s.rstrip().endswith(">"), "the prompt after the program")
        t.type("echo back with %errorlevel%")
        t.keys("Enter")
        t.wait_for_line("back with 0")


def own_prefix(test):
    """A Wine prefix of the test's own (about 10 s to make), so that the CPU time of its
    server is the program's alone; its server is stopped at the end."""
    path = tempfile.mkdtemp(prefix="grocer-e2e-wine-")
    env = {**os.environ, **WINE_ENV, "WINEPREFIX": path}
    wineserver = shutil.which("wineserver") or "/usr/lib/wine/wineserver"
    test.addCleanup(shutil.rmtree, path, True)
    test.addCleanup(subprocess.run, [wineserver, "-k"], env=env)
    subprocess.run([WINE, "wineboot", "-i"], env=env, stdin=subprocess.DEVNULL,
                   stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL, timeout=240, check=True)
    return path


def prefix_processes(prefix):
    """The program's processes under Wine, its console's and the prefix's server: those
    that do the work of drawing."""
    names = {"grocer.exe", "conhost.exe", "wineserver", "wineserver64"}
    mark = ("WINEPREFIX=%s" % prefix).encode()
    pids = []
    for entry in os.listdir("/proc"):
        if not entry.isdigit():
            continue
        try:
            with open("/proc/%s/comm" % entry) as f:
                name = f.read().strip()
            with open("/proc/%s/environ" % entry, "rb") as f:
                environment = f.read().split(b"\0")
        except OSError:
            continue
        if name in names and mark in environment:
            pids.append(int(entry))
    return pids


class AtRest(unittest.TestCase):
    """Waiting for a key, the program sends nothing to the terminal and Wine's console and
    server do next to no work: a size event that brings no new size (Wine queues one for
    every fitting of the buffer, and one comes here from outside) draws nothing; a new
    size is drawn, and the program is at rest again after it."""

    def assert_at_rest(self, t, pids, what):
        sent, cpu = idle_cost.measure(t, pids)
        self.assertEqual(sent, 0, "%s: bytes sent to the terminal in %.0f s"
                         % (what, idle_cost.IDLE_SECONDS))
        self.assertLessEqual(cpu, idle_cost.CPU_LIMIT, "%s: CPU seconds" % what)

    def resize_when(self, path, go):
        """Tells a helper started in the background to set the window's size."""
        signal_file = os.path.join(path, go)
        open(signal_file, "w").close()
        deadline = time.monotonic() + TIMEOUT
        while os.path.exists(signal_file) and time.monotonic() < deadline:
            time.sleep(0.05)
        self.assertFalse(os.path.exists(signal_file), "the helper did not set the size")

    def test_waiting_for_a_key_costs_nothing(self):
        prefix = own_prefix(self)
        path = folder(self, "grocer-e2e-windows-")
        env = {**WINE_ENV, "WINEPREFIX": prefix}
        t = start([WINE, "cmd"], cwd=path, env=env, timeout=TIMEOUT, outlive_interrupt=True,
                  record=True)
        self.addCleanup(t.close)
        t.wait_for(">")
        for go, size in (("same", "80 25"), ("larger", "90 30")):
            t.type("start /b %s %s %s" % (windows_path(RESIZE), go, size))
            t.keys("Enter")
            t.wait_until(lambda s, n=2 + (go == "larger"): s.count(">") >= n, "the prompt again")
        t.type(windows_path(EXE))
        t.keys("Enter")
        t.wait_for(PICKER)
        pids = prefix_processes(prefix)
        self.assertEqual(len(pids), 3, "the program, its console and the server")
        self.assert_at_rest(t, pids, "the date picker")
        t.keys("Enter")
        t.wait_for(DATE_PROMPT)
        t.keys("Enter")
        t.wait_for(MENU)
        self.assert_at_rest(t, pids, "the main menu")

        before = len(t.output())
        self.resize_when(path, "same")
        time.sleep(1)
        self.assertEqual(t.output()[before:], b"", "a size event of the same size")
        self.resize_when(path, "larger")
        t.wait_until(lambda s: len(t.output()) > before, "the screen drawn again")
        self.assert_at_rest(t, pids, "the main menu after the window grew")

        t.type("1")
        t.wait_for(FORM)
        self.assert_at_rest(t, pids, "option 1's form")
        t.raw(XTERM["Esc"])
        t.wait_for(MENU)
        t.type("0")
        t.wait_until(lambda s: s.rstrip().endswith(">"), "the prompt after the program")


if __name__ == "__main__":
    if not (WINE and os.access(WINE, os.X_OK) and all(map(os.path.exists, (EXE, PROBE, RESIZE)))):
        print("set GROCER_WINE, GROCER_EXE, GROCER_PROBE and GROCER_RESIZE to wine, grocer.exe,"
              " the probe and the resize helper")
        sys.exit(2)
    tmux_terminal.run_tests()
