"""Printing through a named pipe LPT1, as a spooler reads it: each listing reaches the
reader as one job, ended while the program goes on, and holds the same bytes that a file
LPT1 gets; a spooler that does not come back for the next job is run-time error 160 after
a bounded wait, and the break key ends that wait; a printer that takes its time has the
PRINTING screen on the terminal before it gets the first byte."""

import fcntl
import os
import shutil
import sys
import tempfile
import termios
import threading
import time
import unittest

sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
import listings  # noqa: E402
import tmux_terminal  # noqa: E402
from screens import EXAMPLES, FORM, GROCER, MENU, QUESTIONS, to_menu  # noqa: E402
from tmux_terminal import start  # noqa: E402

LIST = (b"Dairy               Milk, 1 gal          3.5900000000E+00"
        b" 2.0000000000E+00 7.1800000000E+00\r\n")


class Scratch:
    """A scratch directory with the sample database and a list for 10-14-87."""

    def __init__(self, test):
        self.dir = tempfile.mkdtemp(prefix="grocer-e2e-printing-")
        test.addCleanup(shutil.rmtree, self.dir, True)
        shutil.copy(os.path.join(EXAMPLES, "GROCERS.DTA"), self.dir)
        with open(self.path("10-14-87.DAT"), "wb") as f:
            f.write(LIST)

    def path(self, name):
        return os.path.join(self.dir, name)


class PipeSpooler:
    """Reads the pipe as a spooler loop does: open, everything up to the end is one job,
    open again; an empty one is no job. At most `limit` jobs."""

    def __init__(self, path, limit=10):
        self.path = path
        self.limit = limit
        self.jobs = []
        self.stopping = False
        self.changed = threading.Condition()
        self.thread = threading.Thread(target=self._run, daemon=True)
        self.thread.start()

    def _run(self):
        while len(self.jobs) < self.limit:
            with open(self.path, "rb") as pipe:  # waits for a writer
                job = pipe.read()
            if self.stopping:
                break
            if not job:
                continue
            with self.changed:
                self.jobs.append(job)
                self.changed.notify_all()

    def wait_for_jobs(self, count, timeout=10):
        with self.changed:
            self.changed.wait_for(lambda: len(self.jobs) >= count, timeout)
            return list(self.jobs)

    def stop(self):
        self.stopping = True
        while self.thread.is_alive():
            try:  # a reader waiting for a writer is woken by one that comes and goes
                os.close(os.open(self.path, os.O_WRONLY | os.O_NONBLOCK))
            except OSError:
                pass
            self.thread.join(0.01)


def print_listing(t, option, back_to_menu=True):
    t.type(option)
    t.wait_for(QUESTIONS[option])
    t.type("p")
    if back_to_menu:
        t.wait_for(MENU)


def start_with_spooler(test, scratch, limit=10):
    os.mkfifo(scratch.path("LPT1"))
    spooler = PipeSpooler(scratch.path("LPT1"), limit)
    test.addCleanup(spooler.stop)
    # The program opens LPT1 at start-up: the spooler must be waiting on it by then.
    deadline = time.monotonic() + 5
    while not _has_reader(scratch.path("LPT1")) and time.monotonic() < deadline:
        time.sleep(0.01)
    return spooler, start([GROCER], cwd=scratch.dir)


def _has_reader(path):
    """Whether a reader waits on the pipe (it is woken with an empty job)."""
    try:
        os.close(os.open(path, os.O_WRONLY | os.O_NONBLOCK))
    except OSError:
        return False
    return True


class SlowReader:
    """A printer that takes its time: it holds the pipe open with the smallest buffer the
    kernel allows (a page) and takes nothing until told to, so that the program's write
    blocks once that page is full."""

    PAGE = 4096

    def __init__(self, path):
        self.path = path
        self.fd = None

    def open(self):
        self.fd = os.open(self.path, os.O_RDONLY | os.O_NONBLOCK)
        fcntl.fcntl(self.fd, fcntl.F_SETPIPE_SZ, self.PAGE)
        fcntl.fcntl(self.fd, fcntl.F_SETFL, fcntl.fcntl(self.fd, fcntl.F_GETFL) & ~os.O_NONBLOCK)

    def unread(self):
        """How many bytes wait in the pipe."""
        return int.from_bytes(fcntl.ioctl(self.fd, termios.FIONREAD, b"\0" * 4), "little")

    def read_job(self):
        """Everything up to the writer's close; the pipe is closed after it."""
        job = b""
        while chunk := os.read(self.fd, 65536):
            job += chunk
        os.close(self.fd)
        self.fd = None
        return job

    def close(self):
        if self.fd is not None:
            os.close(self.fd)


class ASlowPrinter(unittest.TestCase):
    def test_printing_shows_before_the_printer_takes_the_first_byte(self):
        scratch = Scratch(self)
        # The sample database twice over: each listing is longer than the pipe's page.
        listings.set_up(scratch.dir)
        with open(scratch.path("GROCERS.DTA"), "rb") as f:
            data = f.read()
        with open(scratch.path("GROCERS.DTA"), "wb") as f:
            f.write(data + data)
        with open(scratch.path(listings.DATE + ".DAT"), "wb") as f:
            f.write(listings.every_item_list(data + data))
        os.mkfifo(scratch.path("LPT1"))
        reader = SlowReader(scratch.path("LPT1"))
        self.addCleanup(reader.close)
        reader.open()
        with start([GROCER], cwd=scratch.dir) as t:
            to_menu(t, "10-14-87")
            for option in ["8", "4"]:
                with self.subTest(option=option):
                    if reader.fd is None:
                        reader.open()  # the program opens the pipe again for each job
                    print_listing(t, option, back_to_menu=False)
                    screen = t.wait_for("PRINTING", timeout=5)
                    self.assertEqual(screen.strip(), "PRINTING")  # the question has gone
                    self.assertEqual(t.lines()[9], " " * 34 + "PRINTING")
                    time.sleep(0.3)
                    self.assertEqual(reader.unread(), SlowReader.PAGE)  # the program waits
                    self.assertIn("PRINTING", t.screen())  # and keeps it on meanwhile
                    job = reader.read_job()
                    self.assertGreater(len(job), SlowReader.PAGE)
                    self.assertTrue(job.endswith(b"\x0c\r\n"), job[-20:])
                    t.wait_for(MENU)
            t.type("0")
            self.assertEqual(t.exit_code(), 0)


# Run-time error 160 of a printer that is not ready, and of a pipe that nothing reads.
NOT_READY = "Runtime error 160 at LPT1."
NOTHING_READS = "Runtime error 160 at LPT1 (a pipe nothing reads: run grocer-spool, or rm LPT1)."


class APrinterOutOfReach(unittest.TestCase):
    """LPT1 leading to a printer that is off or unplugged, or to a spooler that is not
    running: the program starts, plans and saves as ever; printing is the not-ready
    printer's run-time error, with the terminal restored, every file as it was and
    nothing created through the link."""

    def setUp(self):
        self.today = time.strftime("%m-%d-%y") + ".DAT"

    def plan_save_and_print(self, scratch, message):
        with start([GROCER], cwd=scratch.dir, timeout=20) as t:
            to_menu(t, "10-14-87")
            t.type("1")
            t.wait_for(FORM)
            t.type("3")
            t.keys("F1")
            t.wait_for(MENU)
            saved = read(scratch.path("10-14-87.DAT"))
            print_listing(t, "4", back_to_menu=False)
            self.assertEqual(t.exit_code(timeout=20), 160)
            self.assertIn(message, t.screen())
            self.assertTrue(all(t.restored().values()), t.restored())
        return saved

    def test_the_program_starts_and_printing_is_error_160(self):
        cases = [("a link to a device that is not there", lambda s: os.symlink(
                      s.path("devices/lp0"), s.path("LPT1")), NOT_READY),
                 ("a link into a folder that is not there", lambda s: os.symlink(
                      s.path("usb/lp0"), s.path("LPT1")), NOT_READY),
                 ("a spooler's pipe that nobody reads", lambda s: os.mkfifo(s.path("LPT1")),
                  NOTHING_READS)]
        for what, make_lpt1, message in cases:
            with self.subTest(what):
                scratch = Scratch(self)
                os.mkdir(scratch.path("devices"))
                make_lpt1(scratch)
                database = read(scratch.path("GROCERS.DTA"))
                saved = self.plan_save_and_print(scratch, message)
                self.assertEqual(len(saved), 93)  # the list of one item was saved
                self.assertEqual(read(scratch.path("10-14-87.DAT")), saved)
                self.assertEqual(read(scratch.path("GROCERS.DTA")), database)
                self.assertEqual(sorted(os.listdir(scratch.dir)),
                                 sorted(["10-14-87.BAK", "10-14-87.DAT", "GROCERS.DTA", "LPT1",
                                         "devices", self.today]))
                self.assertEqual(os.listdir(scratch.path("devices")), [])


def read(path):
    with open(path, "rb") as f:
        return f.read()


class PrintingThroughAPipe(unittest.TestCase):
    def printed_to_a_file(self):
        """What options 8 and 4 print on a file LPT1."""
        scratch = Scratch(self)
        with start([GROCER], cwd=scratch.dir) as t:
            to_menu(t, "10-14-87")
            print_listing(t, "8")
            print_listing(t, "4")
            t.type("0")
            self.assertEqual(t.exit_code(), 0)
        with open(scratch.path("LPT1"), "rb") as f:
            return f.read()

    def test_each_listing_is_one_job_that_ends_while_the_program_goes_on(self):
        on_file = self.printed_to_a_file()
        scratch = Scratch(self)
        spooler, t = start_with_spooler(self, scratch)
        with t:
            to_menu(t, "10-14-87")
            print_listing(t, "8")
            jobs = spooler.wait_for_jobs(1)
            self.assertEqual(len(jobs), 1)
            self.assertTrue(jobs[0].startswith(b"-" * 79 + b"\r\n"), jobs[0][:100])
            self.assertTrue(jobs[0].endswith(b"\r\n\x0c\r\n"), jobs[0][-100:])
            print_listing(t, "4")
            jobs = spooler.wait_for_jobs(2)
            self.assertEqual(len(jobs), 2)
            self.assertTrue(jobs[1].startswith(b"=" * 79 + b"\r\n"), jobs[1][:100])
            self.assertIn(MENU, t.screen())  # the program went on
            t.type("0")
            self.assertEqual(t.exit_code(), 0)
        self.assertEqual(jobs[0] + jobs[1], on_file)
        self.assertEqual(spooler.wait_for_jobs(2), jobs)  # nothing more at the end

    def print_past_the_spoolers_last_job(self, t, spooler):
        """Option 8 printed as the spooler's one job, then option 4 waiting for it."""
        to_menu(t, "10-14-87")
        print_listing(t, "8")
        self.assertEqual(len(spooler.wait_for_jobs(1)), 1)
        print_listing(t, "4", back_to_menu=False)
        t.wait_for("PRINTING")

    def test_a_spooler_that_does_not_come_back_is_error_160_after_a_bounded_wait(self):
        scratch = Scratch(self)
        spooler, t = start_with_spooler(self, scratch, limit=1)
        with t:
            self.print_past_the_spoolers_last_job(t, spooler)
            self.assertEqual(t.exit_code(timeout=30), 160)
            self.assertIn(NOTHING_READS, t.screen())
            self.assertTrue(all(t.restored().values()), t.restored())

    def test_the_break_key_ends_the_wait_for_a_spooler(self):
        scratch = Scratch(self)
        spooler, t = start_with_spooler(self, scratch, limit=1)
        with t:
            self.print_past_the_spoolers_last_job(t, spooler)
            t.keys("C-c")
            self.assertEqual(t.exit_code(timeout=3), 130)
            self.assertTrue(all(t.restored().values()), t.restored())


if __name__ == "__main__":
    tmux_terminal.run_tests(GROCER_BIN=GROCER)
