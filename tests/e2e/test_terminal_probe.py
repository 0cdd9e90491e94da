"""Real-terminal tests of the terminal platform, with the probe program (terminal_probe.cpp):
glyphs, colours, key decoding per terminal type, small and resized terminals, every
way out restoring the terminal, and suspending with Ctrl-Z."""

import os
import shlex
import signal
import sys
import threading
import time
import unittest

sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
import tmux_terminal  # noqa: E402
from tmux_terminal import start  # noqa: E402

PROBE = os.environ.get("GROCER_PROBE", "")
TERMS = ["xterm-256color", "screen-256color", "tmux-256color", "linux"]
READY = "q quits"
# In a sanitizer build the sanitizer's own handlers report these faults and end the
# program with its exit code, 1.
SANITIZER_SIGNALS = ({signal.SIGSEGV, signal.SIGBUS, signal.SIGFPE}
                     if os.environ.get("GROCER_SANITIZED") == "1" else set())


def crash_exit_code(number):
    """The exit code after a fault signal: the sanitizer's, or the shell's 128 + n."""
    return 1 if number in SANITIZER_SIGNALS else 128 + number


def probe(term="xterm-256color", **options):
    return start([PROBE], term=term, **options)


def signal_name(number):
    try:
        return signal.Signals(number).name
    except ValueError:  # a real-time signal without a name of its own
        return "SIGRTMIN+%d" % (number - signal.SIGRTMIN)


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
            self.assertEqual(lines[4], "q quits, d waits, b beeps, s crashes")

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
            (b"\x1b[P", "00 53"),    # st Delete, keypad in normal mode
            (b"\x1b[4h", "00 52"),   # st Insert, keypad in normal mode
            (b"\x1bOp", "30"),       # the keypad in application mode
            (b"\x1bOM", "0D"),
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

    def test_keypad_in_application_mode(self):
        # The keypad's keys type what they show and the cursor keys keep working.
        with probe() as t:
            t.wait_for(READY)
            self.assertTrue(t.keypad())
            log = KeyLog(t)
            for name, hex_bytes in [("KP1", "31"), ("KP0", "30"), ("KP9", "39"), ("KP.", "2E"),
                                    ("KPEnter", "0D"), ("KP*", "2A"), ("KP-", "2D"),
                                    ("KP+", "2B"), ("KP/", "2F"), ("Up", "00 48"),
                                    ("Home", "00 47"), ("DC", "00 53"), ("F1", "00 3B")]:
                log.key(name, hex_bytes)

    def test_nul_is_no_key(self):
        # Ctrl-Space and Ctrl-@ send NUL; the key after it keeps its meaning.
        with probe() as t:
            t.wait_for(READY)
            log = KeyLog(t)
            log.raw(b"\x00;", "3B")
            log.raw(b"\x00P", "50")
            t.keys("C-Space")
            log.key("x", "78")

    def test_enter_and_ctrl_j_whatever_the_tty_modes(self):
        for modes in ["icrnl", "inlcr", "icrnl inlcr", "igncr"]:
            command = ["sh", "-c", "stty %s; exec %s" % (modes, shlex.quote(PROBE))]
            with self.subTest(modes=modes), start(command) as t:
                t.wait_for(READY)
                log = KeyLog(t)
                log.key("Enter", "0D")
                log.key("C-j", "0A")
                log.key("Enter", "0D")

    def test_escdelay_sets_the_escape_delay(self):
        with probe(env={"ESCDELAY": "600"}) as t:
            t.wait_for(READY)
            log = KeyLog(t)
            t.keys("Escape")
            time.sleep(0.2)  # a person's Esc and x, within the delay: Alt+X
            log.key("x", "00 2D")
            log.key("Escape", "1B")  # alone, once the delay ran out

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
    # What ends the program, with the exit code it gets (a signal that is a fault of the
    # program itself goes on to the handler that was there before, or its default action:
    # crash_exit_code).
    SIGNALS = [signal.SIGQUIT, signal.SIGUSR1, signal.SIGUSR2, signal.SIGALRM,
               signal.SIGVTALRM, signal.SIGPROF, signal.SIGIO, signal.SIGXCPU,
               signal.SIGPWR, signal.SIGSTKFLT, signal.SIGRTMIN, signal.SIGRTMIN + 5,
               signal.SIGRTMAX, signal.SIGINT, signal.SIGTRAP, signal.SIGSYS,
               signal.SIGBUS, signal.SIGABRT]

    def test_every_ending_signal_restores_the_terminal(self):
        results = {}

        def run(number):
            try:
                with probe() as t:
                    t.wait_for(READY)
                    t.send_signal(number)
                    results[number] = (t.exit_code(), t.restored())
            except Exception as error:  # reported below, in the test's own thread
                results[number] = error

        threads = [threading.Thread(target=run, args=(n,)) for n in self.SIGNALS]
        for thread in threads:
            thread.start()
        for thread in threads:
            thread.join()
        for number in self.SIGNALS:
            with self.subTest(signal=signal_name(number)):
                result = results[number]
                if isinstance(result, Exception):
                    raise result
                code, restored = result
                self.assertEqual(code, crash_exit_code(number))
                for check, ok in restored.items():
                    self.assertTrue(ok, check)

    def test_signals_that_do_not_end_the_program(self):
        with probe() as t:
            t.wait_for(READY)
            for number in [signal.SIGCHLD, signal.SIGURG, signal.SIGWINCH, signal.SIGCONT]:
                t.send_signal(number)
            log = KeyLog(t)
            log.key("x", "78")
            self.assertTrue(t.keypad())
            t.keys("q")
            self.assertEqual(t.exit_code(), 0)

    def assertRestored(self, t):
        for check, ok in t.restored().items():
            self.assertTrue(ok, check)

    def test_each_way_out_restores_the_terminal(self):
        cases = [
            ("q", lambda t: t.keys("q"), 0),
            ("ctrl-c", lambda t: t.keys("C-c"), 130),
            ("sigterm", lambda t: t.send_signal(signal.SIGTERM), 128 + signal.SIGTERM),
            ("sighup", lambda t: t.send_signal(signal.SIGHUP), 128 + signal.SIGHUP),
            ("crash", lambda t: t.send_signal(signal.SIGSEGV), crash_exit_code(signal.SIGSEGV)),
        ]
        for name, end, exit_code in cases:
            with self.subTest(name), probe() as t:
                t.wait_for(READY)
                end(t)
                self.assertEqual(t.exit_code(), exit_code)
                self.assertRestored(t)

    def test_a_fault_restores_the_terminal_then_reaches_the_handler_there_before(self):
        """A write to a page it may not write: the probe's own handler, the sanitizer's
        (whose report must survive) or the default action gets the fault as it happened
        (SEGV_ACCERR, code 2, from the kernel, not a signal raised again)."""
        if SANITIZER_SIGNALS:
            # Where the fault happened, from the context the kernel gave.
            before = (1, ["ERROR: AddressSanitizer: SEGV on unknown address",
                          "The signal is caused by a WRITE memory access.", " in Crash "])
        else:
            before = (128 + signal.SIGSEGV, [])
        cases = [("a handler of its own", {"GROCER_PROBE_CRASH_HANDLER": "1"},
                  (42, ["probe's own handler: signal 11, code 2"])),
                 ("what the build has", {}, before)]
        for name, env, (exit_code, report) in cases:
            with self.subTest(name), probe(env=env) as t:
                t.wait_for(READY)
                t.keys("s")
                self.assertEqual(t.exit_code(), exit_code)
                self.assertRestored(t)
                screen = t.screen()
                self.assertNotIn(READY, screen)  # the program's screen went with it
                for line in report:
                    self.assertIn(line, screen)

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


SHELL_PROMPT = "shell>"


def in_shell():
    """An interactive shell with job control, in which the probe is started."""
    return start(["bash", "--norc", "--noprofile", "-i"], env={"PS1": SHELL_PROMPT + " "})


def run_in_shell(t, command):
    t.wait_for(SHELL_PROMPT)
    t.type(command)
    t.keys("Enter")


def state(pid):
    with open("/proc/%d/stat" % pid) as f:
        return f.read().rsplit(")", 1)[1].split()[0]


class Suspend(unittest.TestCase):
    """Ctrl-Z (or SIGTSTP from outside) stops the program with the terminal given back; fg
    puts the terminal back into the program's modes and redraws the exact screen."""

    def suspended(self, t, pid):
        t.wait_for("Stopped")
        t.wait_until(lambda s: state(pid) == "T", "the probe stopped")
        self.assertEqual(t.query("#{alternate_on} #{cursor_flag}"), "0 1")
        self.assertFalse(t.keypad())

    def resumed(self, t, look):
        t.type("fg")
        t.keys("Enter")
        t.wait_until(lambda s: t.look() == look, "the screen drawn again")
        self.assertTrue(t.keypad())
        self.assertEqual(t.query("#{alternate_on}"), "1")

    def test_ctrl_z_and_sigtstp_then_fg(self):
        with in_shell() as t:
            run_in_shell(t, shlex.quote(PROBE))
            t.wait_for(READY)
            log = KeyLog(t)
            log.key("a", "61")
            pid = t.pid(generations=2)
            look = t.look()
            t.keys("C-z")
            self.suspended(t, pid)
            self.resumed(t, look)
            # Typing goes on where it was, raw: the Ctrl-Z was no key.
            log.key("b", "62")
            look = t.look()
            os.kill(pid, signal.SIGTSTP)
            self.suspended(t, pid)
            self.resumed(t, look)
            log.key("Escape", "1B")
            t.keys("C-c")  # still the break key
            run_in_shell(t, "echo rc=$?")
            t.wait_for("rc=130")

    def test_ctrl_z_during_a_delay(self):
        with in_shell() as t:
            run_in_shell(t, shlex.quote(PROBE))
            t.wait_for(READY)
            t.keys("d")
            t.wait_for("delay...")
            pid = t.pid(generations=2)
            t.keys("C-z")
            self.suspended(t, pid)
            t.type("fg")
            t.keys("Enter")
            t.wait_for("delay... done")
            t.keys("q")
            run_in_shell(t, "echo rc=$?")
            t.wait_for("rc=0")

    def test_without_job_control_ctrl_z_does_not_stop(self):
        # Nothing could continue the program: it carries on with the screen drawn again.
        with probe() as t:
            t.wait_for(READY)
            log = KeyLog(t)
            t.keys("C-z")
            log.key("x", "78")
            self.assertTrue(t.keypad())
            t.keys("q")
            self.assertEqual(t.exit_code(), 0)
            self.assertTrue(all(t.restored().values()), t.restored())


if __name__ == "__main__":
    tmux_terminal.run_tests(GROCER_PROBE=PROBE)
