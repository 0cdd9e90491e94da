"""A real terminal for end-to-end tests: a command runs in a detached tmux pane.

    from tmux_terminal import start

    with start([binary], term="xterm-256color") as t:
        t.wait_for("Main menu")
        t.keys("F1", "Down", "Enter")
        t.type("Bread")
        screen = t.wait_for("Bread")
        t.resize(80, 24)
        assert t.exit_code() == 0

Every terminal has its own tmux server on a private socket (tmux -L), so tests never
touch a user's tmux and run in parallel; close() (or leaving the with block) kills it.
Waits poll the screen until what they expect shows up or the timeout passes.
"""

import os
import re
import shlex
import shutil
import subprocess
import sys
import tempfile
import time
import unittest
import uuid

DEFAULT_TIMEOUT = 10.0
POLL_INTERVAL = 0.02
SETTLE_TIME = 1.0  # at most, for a screen caught half drawn to be drawn whole
SESSION = "e2e"


def available():
    """True when tmux is installed."""
    return shutil.which("tmux") is not None


def run_tests(**programs):
    """The main of a real-terminal test script: "skipped" (77) without tmux, a setup
    fault (2) when a program named by its environment variable is missing, otherwise
    the script's tests."""
    if not available():
        print("tmux is not installed: skipped")
        sys.exit(77)
    missing = [name for name, path in programs.items() if not os.access(path, os.X_OK)]
    if missing:
        print("set %s to the program%s" % (" and ".join(missing), "s" if len(missing) > 1 else ""))
        sys.exit(2)
    unittest.main(module="__main__", verbosity=2)


class TerminalError(AssertionError):
    pass


class Terminal:
    """A command running in a tmux pane of a given size and terminal type."""

    def __init__(self, command, term="xterm-256color", width=80, height=25, cwd=None,
                 env=None, timeout=DEFAULT_TIMEOUT, config=(), record=False,
                 outlive_interrupt=False):
        """config: more lines for tmux.conf ("set -g alternate-screen off"); record: keep
        every byte the command writes to the terminal, for output()."""
        self.command = [str(part) for part in command]
        self.term = term
        self.width = width
        self.height = height
        self.cwd = cwd or os.getcwd()
        self.env = {"LANG": "C.UTF-8", **(env or {})}
        self.timeout = timeout
        self.config = list(config)
        self.record = record
        # The wrapper shell outlives the terminal's interrupt (Wine's console leaves it on
        # and passes it to the program as Ctrl-C; the shell would die of it too).
        self.outlive_interrupt = outlive_interrupt
        self._socket = "grocer-e2e-%d-%s" % (os.getpid(), uuid.uuid4().hex[:12])
        self._dir = None

    # --- life cycle -----------------------------------------------------------------

    def start(self):
        self._dir = tempfile.mkdtemp(prefix="grocer-e2e-")
        config = os.path.join(self._dir, "tmux.conf")
        with open(config, "w") as f:
            f.write("set -g default-terminal %s\n" % shlex.quote(self.term))
            f.write("set -g default-shell /bin/sh\n")
            f.write("set -g status off\n")          # the status line would take a row
            f.write("set -g remain-on-exit on\n")
            f.write("set -g escape-time 0\n")
            f.write("set -g history-limit 100\n")
            for line in self.config:
                f.write(line + "\n")
        # Recording starts in the same tmux command as the pane, before it is read from.
        record = ([";", "pipe-pane", "-t", SESSION, "cat > " + shlex.quote(self._output_path())]
                  if self.record else [])
        try:
            self._tmux("-f", config, "new-session", "-d", "-s", SESSION,
                       "-x", str(self.width), "-y", str(self.height), "-c", self.cwd,
                       self._wrapper(), *record)
        except BaseException:
            self.close()
            raise
        return self

    def close(self):
        """Kills the tmux server and everything in it; safe to call twice."""
        if self._dir is None:
            return
        subprocess.run(self._base() + ["kill-server"], env=self._tmux_env(),
                       stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL)
        shutil.rmtree(self._dir, ignore_errors=True)
        self._dir = None

    def __enter__(self):
        return self if self._dir is not None else self.start()

    def __exit__(self, *exc):
        self.close()
        return False

    # --- input ----------------------------------------------------------------------

    def keys(self, *names):
        """Sends keys by tmux name: "F1", "Up", "PPage", "NPage", "Home", "End", "IC",
        "DC", "BSpace", "Escape", "Enter", "C-c", or plain characters ("a")."""
        self._tmux("send-keys", "-t", SESSION, *names)

    def type(self, text):
        """Sends text literally, character by character."""
        self._tmux("send-keys", "-t", SESSION, "-l", text)

    def raw(self, data):
        """Sends bytes exactly as given, e.g. another terminal's key sequence."""
        if isinstance(data, str):
            data = data.encode()
        self._tmux("send-keys", "-t", SESSION, "-H", *("%02x" % b for b in data))

    # --- output ---------------------------------------------------------------------

    def screen(self, colors=False, joined=False):
        """The pane as text, one line per row (trailing blanks dropped); with colors,
        the SGR escape sequences that set each cell's attributes are kept; joined, a
        line that wrapped at the pane's edge is one line again."""
        args = (["capture-pane", "-p", "-t", SESSION] + (["-e"] if colors else [])
                + (["-J"] if joined else []))
        return self._tmux(*args)

    def look(self):
        """What a person sees: per row, each cell as (character, colours, attributes),
        where a blank shows only its background (its foreground colour is invisible) and
        blanks at a row's end in the terminal's own colours are left out."""
        rows = []
        state = (None, None, frozenset())  # capture-pane carries colours from row to row
        for row in self.screen(colors=True).split("\n"):
            cells, state = _visible_cells(row, state)
            rows.append(cells)
        return rows

    def output(self):
        """Every byte written to the terminal so far (with record=True)."""
        with open(self._output_path(), "rb") as f:
            return f.read()

    def _output_path(self):
        return os.path.join(self._dir, "output")

    def lines(self):
        rows = self.screen().split("\n")[: self.height]
        return rows + [""] * (self.height - len(rows))

    def wait_until(self, predicate, what, timeout=None, colors=False):
        deadline = time.monotonic() + (timeout or self.timeout)
        while True:
            screen = self.screen(colors)
            if predicate(screen):
                return self._settled(screen, predicate, colors)
            if time.monotonic() > deadline:
                raise TerminalError("%s did not happen within %.1f s; the screen:\n%s"
                                    % (what, timeout or self.timeout, screen))
            time.sleep(POLL_INTERVAL)

    def _settled(self, screen, predicate, colors):
        """The screen once a capture shows it unchanged: a terminal can be caught half
        way through one refresh's output, the first rows new and the rest not yet."""
        deadline = time.monotonic() + SETTLE_TIME
        while time.monotonic() < deadline:
            time.sleep(POLL_INTERVAL)
            again = self.screen(colors)
            if again == screen or not predicate(again):
                break
            screen = again
        return screen

    def wait_for(self, text, timeout=None, colors=False):
        """Waits until text shows on the screen; returns the screen."""
        return self.wait_until(lambda s: text in s, repr(text), timeout, colors)

    def wait_for_line(self, line, timeout=None):
        """Waits until a whole row reads line (trailing blanks aside); returns the screen."""
        return self.wait_until(lambda s: line in s.split("\n"), "the line %r" % line, timeout)

    def wait_gone(self, text, timeout=None):
        return self.wait_until(lambda s: text not in s, "%r going away" % text, timeout)

    def cursor(self):
        """(column, row) of the cursor, 0-based."""
        x, y = self.query("#{cursor_x} #{cursor_y}").split()
        return int(x), int(y)

    # --- terminal -------------------------------------------------------------------

    def resize(self, width, height):
        self._tmux("resize-window", "-t", SESSION, "-x", str(width), "-y", str(height))
        self.width, self.height = width, height

    # --- the command ----------------------------------------------------------------

    def pid(self, generations=1):
        """The command's process id (a child of the wrapper shell); with generations=2,
        that of the command's child (a program started from a shell run as the command)."""
        pid = int(self.query("#{pane_pid}"))
        for _ in range(generations):
            pid = self._child(pid)
        return pid

    def _child(self, parent):
        deadline = time.monotonic() + self.timeout
        while time.monotonic() < deadline:
            for entry in os.listdir("/proc"):
                if entry.isdigit() and _parent_pid(entry) == parent:
                    return int(entry)
            time.sleep(POLL_INTERVAL)
        raise TerminalError("the command's process was not found")

    def send_signal(self, signal_number, generations=1):
        os.kill(self.pid(generations), signal_number)

    def keypad(self):
        """True while the pane's keypad and cursor keys are in application mode."""
        return self.query("#{keypad_flag} #{keypad_cursor_flag}") == "1 1"

    def exit_code(self, timeout=None):
        """Waits for the command to end and returns its exit status (128 + n when
        signal n ended it)."""
        path = os.path.join(self._dir, "exit")
        deadline = time.monotonic() + (timeout or self.timeout)
        while not os.path.exists(path):
            if time.monotonic() > deadline:
                raise TerminalError("the command did not end within %.1f s; the screen:\n%s"
                                    % (timeout or self.timeout, self.screen()))
            time.sleep(POLL_INTERVAL)
        with open(path) as f:
            return int(f.read().strip())

    def restored(self):
        """After the command ended: what it left of the terminal's modes, as a dict of
        checks that should all be True."""
        self.exit_code()
        with open(os.path.join(self._dir, "stty.before")) as f:
            before = f.read()
        with open(os.path.join(self._dir, "stty.after")) as f:
            after = f.read()
        alternate, cursor, keypad, keypad_cursor = self.query(
            "#{alternate_on} #{cursor_flag} #{keypad_flag} #{keypad_cursor_flag}").split()
        return {
            "tty modes": before == after,
            "normal screen": alternate == "0",
            "cursor shown": cursor == "1",
            "keypad in normal mode": keypad == "0" and keypad_cursor == "0",
        }

    # --- plumbing -------------------------------------------------------------------

    def _wrapper(self):
        # The shell stays after the command so the pane keeps what it left behind.
        d = shlex.quote(self._dir)
        exports = " ".join("%s=%s" % (k, shlex.quote(v)) for k, v in self.env.items())
        trap = "trap : INT; " if self.outlive_interrupt else ""
        return ("%sulimit -c 0 2>/dev/null; export %s; stty -g > %s/stty.before; %s; rc=$?; "
                "stty -g > %s/stty.after; echo $rc > %s/exit.tmp; mv %s/exit.tmp %s/exit; "
                "exec sleep 100000" % (trap, exports, d, shlex.join(self.command), d, d, d, d))

    def _base(self):
        return ["tmux", "-L", self._socket, "-u"]

    def _tmux_env(self):
        env = {k: v for k, v in os.environ.items()
               if k != "TMUX" and not k.startswith("LC_")}
        env.update(self.env)
        env.setdefault("TERM", "xterm")
        return env

    def _tmux(self, *args):
        result = subprocess.run(self._base() + list(args), env=self._tmux_env(),
                                capture_output=True, text=True)
        if result.returncode != 0:
            raise TerminalError("tmux %s failed: %s" % (args[0], result.stderr.strip()))
        return result.stdout.rstrip("\n")

    def query(self, fmt):
        """A tmux format about the pane, e.g. "#{window_bell_flag}" (1 once it rang)."""
        return self._tmux("display-message", "-p", "-t", SESSION, fmt)


def _visible_cells(row, state):
    cells = []
    fg, bg, attrs = state
    i = 0
    while i < len(row):
        if row.startswith("\x1b[", i):
            end = row.index("m", i)
            codes = [int(c) if c else 0 for c in row[i + 2:end].split(";")]
            while codes:
                code = codes.pop(0)
                if code == 0:
                    fg, bg, attrs = None, None, frozenset()
                elif code in (38, 48):
                    value = ("256", codes[1]) if codes[0] == 5 else ("rgb", tuple(codes[1:4]))
                    codes = codes[2:] if codes[0] == 5 else codes[4:]
                    fg, bg = (value, bg) if code == 38 else (fg, value)
                elif 30 <= code <= 37 or 90 <= code <= 97:
                    fg = code
                elif code == 39:
                    fg = None
                elif 40 <= code <= 47 or 100 <= code <= 107:
                    bg = code
                elif code == 49:
                    bg = None
                elif 21 <= code <= 29:
                    attrs = attrs - {code - 20, 1 if code == 22 else code - 20}
                else:
                    attrs = attrs | {code}
            i = end + 1
            continue
        ch = row[i]
        if ch == " " and not attrs & {4, 7}:
            cells.append((" ", None, bg, frozenset()))
        elif ch == " ":
            cells.append((" ", fg if 7 in attrs else None, bg, attrs & {4, 7}))
        else:
            cells.append((ch, fg, bg, attrs))
        i += 1
    while cells and cells[-1] == (" ", None, None, frozenset()):
        cells.pop()
    return cells, (fg, bg, attrs)


_SEQUENCE = re.compile(rb"\x1b\[([0-9;?]*)([@-~])|\x1b[()][0-9A-Za-z]|\x1b.|[\x00-\x1f\x7f]")


def last_erase(output):
    """Of bytes written to a terminal: the background (an SGR code or sequence, None for
    the terminal's own) in which the screen was last erased to its end, and the text
    drawn after that erase; None when nothing erased the screen."""
    background, last, drawn = None, None, b""
    at = 0
    for match in _SEQUENCE.finditer(output):
        drawn += output[at:match.start()]
        at = match.end()
        params, final = match.group(1), match.group(2)
        if final == b"m":
            codes = [int(c) if c else 0 for c in params.split(b";")]
            while codes:
                code = codes.pop(0)
                if code in (0, 49):
                    background = None
                elif 40 <= code <= 47 or 100 <= code <= 107:
                    background = code
                elif code in (38, 48):
                    length = 2 if codes and codes[0] == 5 else 4
                    if code == 48:
                        background = tuple(codes[:length])
                    codes = codes[length:]
        elif final == b"J" and params in (b"", b"0", b"2"):
            last, drawn = (background,), b""
    drawn += output[at:]
    return None if last is None else (last[0], drawn.decode(errors="replace"))


def _parent_pid(pid):
    try:
        with open("/proc/%s/stat" % pid) as f:
            stat = f.read()
    except OSError:
        return None
    # The name in parentheses may hold blanks; the parent id is the second field after it.
    return int(stat.rsplit(")", 1)[1].split()[1])


def start(command, term="xterm-256color", **options):
    """Starts command (a list of arguments) in a new terminal; use it in a with block."""
    return Terminal(command, term=term, **options).start()
