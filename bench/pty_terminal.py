"""A program in a pseudo-terminal of a given size, and xterm's bytes for the keys.

    with PtyProgram([binary], cwd=scratch) as program:
        startup = program.read_until_quiet()
        program.send(xterm_bytes("<PgDn>"))
        page = program.read_until_quiet()

Standard library only. Every byte the program writes is read as it comes, so it never
blocks on a full terminal, and timed, so the caller can tell when a screen was complete.
"""

import codecs
import fcntl
import os
import select
import signal
import struct
import termios
import time

QUIET_SECONDS = 0.15

# What xterm sends for each key of the key script notation (normal cursor-key mode,
# which is the mode the program leaves the terminal in).
XTERM_KEYS = {
    "F1": b"\x1bOP", "F2": b"\x1bOQ", "F3": b"\x1bOR", "F4": b"\x1bOS",
    "F5": b"\x1b[15~", "F6": b"\x1b[17~", "F7": b"\x1b[18~", "F8": b"\x1b[19~",
    "F9": b"\x1b[20~", "F10": b"\x1b[21~",
    "Up": b"\x1b[A", "Down": b"\x1b[B", "Right": b"\x1b[C", "Left": b"\x1b[D",
    "Home": b"\x1b[H", "End": b"\x1b[F", "PgUp": b"\x1b[5~", "PgDn": b"\x1b[6~",
    "Ins": b"\x1b[2~", "Del": b"\x1b[3~",
    "Enter": b"\r", "Esc": b"\x1b", "BS": b"\x7f", "Tab": b"\t", "lt": b"<",
}


def xterm_bytes(press):
    """xterm's bytes for one key press in key script notation: "a", "<Down>"."""
    if press.startswith("<") and press.endswith(">") and len(press) > 2:
        return XTERM_KEYS[press[1:-1]]
    return press.encode("cp437")


class PtyProgram:
    """A command on the slave side of a fresh pseudo-terminal of rows x cols."""

    def __init__(self, argv, cwd, rows=25, cols=80, term="xterm-256color"):
        self.argv = [str(a) for a in argv]
        self.cwd = str(cwd)
        self.rows, self.cols = rows, cols
        self.env = {k: v for k, v in os.environ.items() if not k.startswith("LC_")}
        self.env.update({"TERM": term, "LANG": "C.UTF-8"})
        self.pid = None
        self.fd = None
        self.started_at = None

    def start(self):
        master, slave = os.openpty()
        fcntl.ioctl(master, termios.TIOCSWINSZ, struct.pack("HHHH", self.rows, self.cols, 0, 0))
        self.started_at = time.monotonic()
        pid = os.fork()
        if pid == 0:  # the child: a session of its own with the pty as its terminal
            try:
                os.close(master)
                os.setsid()
                fcntl.ioctl(slave, termios.TIOCSCTTY, 0)
                for fd in (0, 1, 2):
                    os.dup2(slave, fd)
                if slave > 2:
                    os.close(slave)
                os.chdir(self.cwd)
                os.execve(self.argv[0], self.argv, self.env)
            finally:
                os._exit(127)
        os.close(slave)
        self.pid, self.fd = pid, master
        return self

    def send(self, data):
        os.write(self.fd, data)

    def read_until_quiet(self, quiet=QUIET_SECONDS, at_least=0.0, timeout=10.0):
        """Everything the program writes until it has been quiet for `quiet` seconds
        (and at least `at_least` seconds have passed); returns (bytes, the time of the
        last byte on the time.monotonic clock, or None)."""
        start = time.monotonic()
        data = bytearray()
        last = None
        while True:
            now = time.monotonic()
            since = now - (last if last is not None else start)
            if since >= quiet and now - start >= at_least:
                return bytes(data), last
            if now - start > timeout:
                raise TimeoutError("the program did not go quiet within %.1f s" % timeout)
            wait = max(quiet - since, at_least - (now - start), 0.001)
            ready, _, _ = select.select([self.fd], [], [], wait)
            if not ready:
                continue
            try:
                chunk = os.read(self.fd, 65536)
            except OSError:  # the program has gone and the slave is closed
                chunk = b""
            if not chunk:
                return bytes(data), last
            data += chunk
            last = time.monotonic()

    def close(self):
        if self.pid is not None:
            try:
                os.kill(self.pid, signal.SIGKILL)
            except ProcessLookupError:
                pass
            os.waitpid(self.pid, 0)
            self.pid = None
        if self.fd is not None:
            os.close(self.fd)
            self.fd = None

    def __enter__(self):
        return self.start() if self.pid is None else self

    def __exit__(self, *exc):
        self.close()
        return False


class ScreenModel:
    """What an xterm would show after the bytes fed to it: the glyphs, and each cell's
    look as (foreground, background, blinks) with None for the terminal's own colour.

    Knows the sequences ncurses sends to xterm-256color; any other control sequence is
    an error, so a check against it cannot pass by ignoring what it does not know. Erases
    fill with the current background (xterm's bce)."""

    IGNORED_FINALS = "hlt"  # modes, window operations
    IGNORED_SGR = (1, 4, 7, 22, 24, 27)  # bold, underline, reverse: not kept
    PLAIN = (None, None, False)

    def __init__(self, rows=25, cols=80):
        self.rows, self.cols = rows, cols
        self.cells = [[" "] * cols for _ in range(rows)]
        self.cell_looks = [[self.PLAIN] * cols for _ in range(rows)]
        self.look = self.PLAIN
        self.row = self.col = 0
        self.top, self.bottom = 0, rows - 1
        self.pending_wrap = False
        self.last = " "
        self._decoder = codecs.getincrementaldecoder("utf-8")()
        self._text = ""

    def feed(self, data):
        self._text += self._decoder.decode(data)
        i = 0
        text = self._text
        while i < len(text):
            ch = text[i]
            if ch == "\x1b":
                end = self._escape(text, i)
                if end is None:
                    break  # incomplete sequence: wait for more bytes
                i = end
                continue
            self._control(ch) if ord(ch) < 32 else self._glyph(ch)
            i += 1
        self._text = text[i:]

    def lines(self):
        return ["".join(row) for row in self.cells]

    def looks(self):
        """Each row's cell looks: (foreground, background, blinks), colours 0-255."""
        return [list(row) for row in self.cell_looks]

    # --- internals ------------------------------------------------------------------

    def _escape(self, text, i):
        if i + 1 >= len(text):
            return None
        kind = text[i + 1]
        if kind == "[":
            j = i + 2
            while j < len(text) and not ("@" <= text[j] <= "~"):
                j += 1
            if j >= len(text):
                return None
            self._csi(text[i + 2:j], text[j])
            return j + 1
        if kind in "()*+":
            return i + 3 if i + 2 < len(text) else None
        if kind == "M":
            self._reverse_index()
        elif kind == "D":
            self._index()
        elif kind == "E":
            self.col = 0
            self._index()
        elif kind not in "=>78":
            raise ValueError("unknown escape sequence ESC %r" % kind)
        return i + 2

    def _csi(self, params, final):
        private = params[:1] in ("?", ">", "=")
        values = [int(p) if p.isdigit() else 0 for p in params.lstrip("?>=").split(";")]
        n = max(values[0], 1)
        if private or final in self.IGNORED_FINALS:
            return
        if final == "m":
            self._sgr(values)
            return
        self.pending_wrap = False
        if final in "Hf":
            self.row = min(max(values[0], 1), self.rows) - 1
            self.col = min(max(values[1] if len(values) > 1 else 1, 1), self.cols) - 1
        elif final == "d":
            self.row = min(n, self.rows) - 1
        elif final in "G`":
            self.col = min(n, self.cols) - 1
        elif final == "A":
            self.row = max(self.row - n, 0)
        elif final == "B":
            self.row = min(self.row + n, self.rows - 1)
        elif final == "C":
            self.col = min(self.col + n, self.cols - 1)
        elif final == "D":
            self.col = max(self.col - n, 0)
        elif final == "K":
            span = {0: range(self.col, self.cols), 1: range(0, self.col + 1),
                    2: range(self.cols)}[values[0]]
            for c in span:
                self._erase(self.row, c)
        elif final == "J":
            if values[0] == 0:
                self._csi("0", "K")
                rows = range(self.row + 1, self.rows)
            else:
                rows = range(self.rows) if values[0] in (2, 3) else range(self.row)
            for r in rows:
                for c in range(self.cols):
                    self._erase(r, c)
        elif final == "X":
            for c in range(self.col, min(self.col + n, self.cols)):
                self._erase(self.row, c)
        elif final == "b":
            for _ in range(n):
                self._glyph(self.last)
        elif final == "r":
            self.top = max(values[0], 1) - 1
            self.bottom = (values[1] if len(values) > 1 and values[1] else self.rows) - 1
            self.row = self.col = 0
        elif final in "ST":
            for _ in range(n):
                self._scroll(up=final == "S")
        elif final in "LM":
            saved = self.top
            self.top = self.row
            for _ in range(n):
                self._scroll(up=final == "M")
            self.top = saved
        elif final in "@P":
            for line, blank in ((self.cells[self.row], " "),
                                (self.cell_looks[self.row], self._erased_look())):
                rest = line[self.col:]
                rest = [blank] * n + rest if final == "@" else rest[n:] + [blank] * n
                line[self.col:] = rest[: self.cols - self.col]
        else:
            raise ValueError("unknown control sequence CSI %r %r" % (params, final))

    def _control(self, ch):
        if ch == "\r":
            self.col = 0
        elif ch == "\n":
            self._index()
        elif ch == "\b":
            self.col = max(self.col - 1, 0)
        elif ch == "\t":
            self.col = min((self.col // 8 + 1) * 8, self.cols - 1)
        elif ch in "\x07\x0e\x0f":
            return
        else:
            raise ValueError("unknown control character %r" % ch)
        self.pending_wrap = False

    def _glyph(self, ch):
        if self.pending_wrap:
            self.col = 0
            self._index()
            self.pending_wrap = False
        self.cells[self.row][self.col] = ch
        self.cell_looks[self.row][self.col] = self.look
        self.last = ch
        if self.col == self.cols - 1:
            self.pending_wrap = True
        else:
            self.col += 1

    def _index(self):
        if self.row == self.bottom:
            self._scroll(up=True)
        elif self.row < self.rows - 1:
            self.row += 1

    def _reverse_index(self):
        if self.row == self.top:
            self._scroll(up=False)
        elif self.row > 0:
            self.row -= 1

    def _scroll(self, up):
        for grid, blank in ((self.cells, [" "] * self.cols),
                            (self.cell_looks, [self._erased_look()] * self.cols)):
            region = grid[self.top:self.bottom + 1]
            region = region[1:] + [blank] if up else [blank] + region[:-1]
            grid[self.top:self.bottom + 1] = region

    def _erased_look(self):
        return (None, self.look[1], False)

    def _erase(self, row, col):
        self.cells[row][col] = " "
        self.cell_looks[row][col] = self._erased_look()

    def _sgr(self, values):
        foreground, background, blinks = self.look
        i = 0
        while i < len(values):
            v = values[i]
            if v == 0:
                foreground, background, blinks = self.PLAIN
            elif v in (5, 25):
                blinks = v == 5
            elif 30 <= v <= 37 or 90 <= v <= 97:
                foreground = v - 30 if v < 90 else v - 90 + 8
            elif 40 <= v <= 47 or 100 <= v <= 107:
                background = v - 40 if v < 100 else v - 100 + 8
            elif v in (38, 48) and i + 2 < len(values) and values[i + 1] == 5:
                if v == 38:
                    foreground = values[i + 2]
                else:
                    background = values[i + 2]
                i += 2
            elif v == 39:
                foreground = None
            elif v == 49:
                background = None
            elif v not in self.IGNORED_SGR:
                raise ValueError("unknown SGR parameter %d" % v)
            i += 1
        self.look = (foreground, background, blinks)
