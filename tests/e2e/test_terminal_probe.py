"""Real-terminal tests of the terminal platform, with the probe program (terminal_probe.cpp):
glyphs, colours, key decoding per terminal type, small and resized terminals, and every
way out restoring the terminal."""

import os
import signal
import sys
import time
import unittest

sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
import tmux_terminal  # noqa: E402
from tmux_terminal import start  # noqa: E402

PROBE = os.environ.get("GROCER_PROBE", "")
TERMS = ["xterm-256color", "screen-256color", "tmux-256color", "linux"]
READY = "q quits"


def probe(term="xterm-256color", **options):
    return start([PROBE], term=term, **options)


class KeyLog:
    """Sends keys to the probe and waits for each logged line ("#3: 00 3B")."""

    def __init__(self, terminal):
        self.terminal = terminal
        self.count = 0

    def expect(self, send, hex_bytes):
        send()
        self.count += 1
        self.terminal.wait_for_line("#%d: %s" % (self.count, hex_bytes))

    def key(self, name, hex_bytes):
        self.expect(lambda: self.terminal.keys(name), hex_bytes)

    def raw(self, data, hex_bytes):
        self.expect(lambda: self.terminal.raw(data), hex_bytes)


class Screen(unittest.TestCase):
    def test_frame_shows_as_box_drawing(self):
        for term in TERMS:
            with self.subTest(term=term), probe(term) as t:
                lines = t.wait_for(READY).split("\n")
                self.assertEqual(lines[0], "╔" + "═" * 38 + "╗")
                self.assertTrue(lines[1].startswith("║ Terminal probe  TERM=" + term))
                self.assertEqual(lines[1][39], "║")
                self.assertEqual(lines[2], "╚" + "═" * 38 + "╝")

    def test_colours_in_cga_order(self):
        # CGA blue is ANSI 4 and red ANSI 1; bright colours are 90-97 with 16 colours
        # and bold with 8 (the Linux console).
        cases = [
            ("xterm-256color", ["\x1b[93m\x1b[44mYellow on blue", "\x1b[97m\x1b[41mWhite on red",
                                "\x1b[32mGreen", "\x1b[96mLight cyan",
                                "\x1b[30m\x1b[47mBlack on grey", "\x1b[5m\x1b[91mBlinking"]),
            ("linux", ["\x1b[1m\x1b[33m\x1b[44mYellow on blue", "\x1b[36mLight cyan",
                       "\x1b[30m\x1b[47mBlack on grey"]),
        ]
        for term, expected in cases:
            with self.subTest(term=term), probe(term) as t:
                t.wait_for(READY)
                row = t.screen(colors=True).split("\n")[3]
                for sgr in expected:
                    self.assertIn(sgr, row)

    def test_fallbacks(self):
        # No colours: reverse video where the background is not black, bold for bright.
        with probe("vt100") as t:
            t.wait_for(READY)
            row = t.screen(colors=True).split("\n")[3]
            self.assertIn("\x1b[1;7mYellow on blue", row)
            self.assertIn("\x1b[7mBlack on grey", row)
            self.assertIn(" Green ", row)
        # An unknown $TERM falls back to xterm.
        with probe("no-such-terminal") as t:
            t.wait_for(READY)
            self.assertIn("\x1b[44mYellow on blue", t.screen(colors=True))
        # Outside UTF-8 the frame is drawn in ASCII.
        with probe(env={"LANG": "C"}) as t:
            lines = t.wait_for(READY).split("\n")
            self.assertEqual(lines[0], "+" + "-" * 38 + "+")
            self.assertEqual(lines[1][0], "|")

    def test_tone_rings_the_bell(self):
        with probe() as t:
            t.wait_for(READY)
            self.assertEqual(t.query("#{window_bell_flag}"), "0")
            t.keys("b")
            t.wait_for("beeped")
            self.assertEqual(t.query("#{window_bell_flag}"), "1")

    def test_larger_terminal_draws_at_top_left(self):
        with probe(width=100, height=30) as t:
            lines = t.wait_for(READY).split("\n")
            self.assertTrue(lines[0].startswith("╔═"))
            self.assertEqual(lines[4], "q quits, d waits, b beeps")

    def test_cursor_follows_the_console(self):
        with probe() as t:
            t.wait_for(READY)
            t.keys("a")
            t.wait_for("#1: 61")
            self.assertEqual(t.cursor(), (0, 7))  # the log's next line


class Keys(unittest.TestCase):
    KEYS = [
        ("F1", "00 3B"), ("F2", "00 3C"), ("F4", "00 3E"), ("F5", "00 3F"), ("F9", "00 43"),
        ("F10", "00 44"), ("Up", "00 48"), ("Down", "00 50"), ("Left", "00 4B"),
        ("Right", "00 4D"), ("PPage", "00 49"), ("NPage", "00 51"), ("Home", "00 47"),
        ("End", "00 4F"), ("IC", "00 52"), ("DC", "00 53"), ("BSpace", "08"),
        ("Enter", "0D"), ("Escape", "1B"), ("a", "61"), ("M-x", "00 2D"),
    ]

    def test_keys_of_each_terminal_type(self):
        for term in TERMS:
            with self.subTest(term=term), probe(term) as t:
                t.wait_for(READY)
                log = KeyLog(t)
                for name, hex_bytes in self.KEYS:
                    log.key(name, hex_bytes)

    # What other terminals send, sent as bytes (tmux itself always sends xterm's).
    SEQUENCES = {
        "linux": [
            (b"\x1b[[A", "00 3B"), (b"\x1b[[E", "00 3F"), (b"\x1b[17~", "00 40"),
            (b"\x1b[21~", "00 44"), (b"\x1b[1~", "00 47"), (b"\x1b[4~", "00 4F"),
            (b"\x1b[2~", "00 52"), (b"\x1b[3~", "00 53"), (b"\x1b[5~", "00 49"),
            (b"\x1b[6~", "00 51"), (b"\x1b[A", "00 48"), (b"\x7f", "08"),
        ],
        "xterm-256color": [
            (b"\x1b[11~", "00 3B"),   # PuTTY, rxvt F1
            (b"\x1bOP", "00 3B"),     # xterm F1
            (b"\x1b[7~", "00 47"),    # rxvt Home
            (b"\x1b[8~", "00 4F"),    # rxvt End
            (b"\x1b[H", "00 47"),
            (b"\x1bOF", "00 4F"),
            (b"\x1bOA", "00 48"),     # application cursor mode
            (b"\x1b[1;5A", "00 48"),  # Ctrl+Up
            (b"\x1b[3;2~", "00 53"),  # Shift+Del
            (b"\x08", "08"),
            ("é".encode(), "82"),
        ],
    }

    def test_other_terminals_sequences(self):
        for term, sequences in self.SEQUENCES.items():
            with self.subTest(term=term), probe(term) as t:
                t.wait_for(READY)
                log = KeyLog(t)
                for data, hex_bytes in sequences:
                    log.raw(data, hex_bytes)

    def test_unknown_sequence_is_swallowed_whole(self):
        with probe() as t:
            t.wait_for(READY)
            t.raw(b"\x1b[99~")
            t.raw(b"\x1b[Z")
            t.raw("€".encode())
            t.keys("x")
            screen = t.wait_for_line("#1: 78")
            self.assertNotIn("#2", screen)

    def test_lone_escape_then_letter_are_two_keys(self):
        with probe() as t:
            t.wait_for(READY)
            log = KeyLog(t)
            log.key("Escape", "1B")
            log.key("x", "78")


class Resize(unittest.TestCase):
    def test_too_small_until_resized(self):
        with probe(height=24) as t:
            t.wait_for("Needs 80x25 - now 80x24")
            t.keys("a")  # thrown away while the message shows
            time.sleep(0.3)  # nothing shows when it is; give the probe time to read it
            t.resize(80, 25)
            screen = t.wait_for(READY)
            self.assertTrue(screen.startswith("╔"))
            self.assertNotIn("Needs", screen)
            t.keys("b")
            screen = t.wait_for("#1: 62")
            self.assertNotIn("61", screen)

    def test_message_fits_a_narrow_terminal(self):
        with probe(width=12, height=5) as t:
            lines = t.wait_for("Needs 80x25").split("\n")
            self.assertEqual(lines[0].rstrip(), "Needs 80x25")
            self.assertEqual(lines[1:], [""] * (len(lines) - 1))
            t.resize(30, 5)
            t.wait_for("Needs 80x25 - now 30x5")

    def test_resize_during_a_wait_keeps_the_wait(self):
        with probe() as t:
            t.wait_for(READY)
            t.keys("d")
            t.wait_for("delay...")
            t.resize(80, 24)
            t.wait_for("Needs 80x25 - now 80x24")
            t.resize(80, 25)
            t.wait_for("delay... done")
            t.keys("z")
            t.wait_for("#2: 7A")

    def test_keys_typed_during_a_delay_wait_their_turn(self):
        with probe() as t:
            t.wait_for(READY)
            t.keys("d")
            t.wait_for("delay...")
            # A person's Esc and the next key, some way apart: they must stay two keys
            # even though the program only asks for them once the delay is over.
            t.keys("x", "Escape")
            time.sleep(0.2)
            t.keys("y")
            screen = t.wait_for_line("#4: 79")
            self.assertIn("delay... done\n#2: 78\n#3: 1B\n", screen)


class Exits(unittest.TestCase):
    def assertRestored(self, t):
        for check, ok in t.restored().items():
            self.assertTrue(ok, check)

    def test_each_way_out_restores_the_terminal(self):
        cases = [
            ("q", lambda t: t.keys("q"), 0),
            ("ctrl-c", lambda t: t.keys("C-c"), 130),
            ("sigterm", lambda t: t.send_signal(signal.SIGTERM), 128 + signal.SIGTERM),
            ("sighup", lambda t: t.send_signal(signal.SIGHUP), 128 + signal.SIGHUP),
            ("crash", lambda t: t.send_signal(signal.SIGSEGV), 128 + signal.SIGSEGV),
        ]
        for name, end, exit_code in cases:
            with self.subTest(name), probe() as t:
                t.wait_for(READY)
                end(t)
                self.assertEqual(t.exit_code(), exit_code)
                self.assertRestored(t)

    def test_ctrl_c_while_too_small(self):
        with probe(height=24) as t:
            t.wait_for("Needs 80x25")
            t.keys("C-c")
            self.assertEqual(t.exit_code(), 130)
            self.assertRestored(t)

    def test_sigterm_during_a_delay(self):
        with probe() as t:
            t.wait_for(READY)
            t.keys("d")
            t.wait_for("delay...")
            t.send_signal(signal.SIGTERM)
            self.assertEqual(t.exit_code(), 128 + signal.SIGTERM)
            self.assertRestored(t)


if __name__ == "__main__":
    if not tmux_terminal.available():
        print("tmux is not installed: skipped")
        sys.exit(77)
    if not os.access(PROBE, os.X_OK):
        print("set GROCER_PROBE to the terminal_probe binary")
        sys.exit(2)
    unittest.main(verbosity=2)
