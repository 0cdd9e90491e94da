"""grocer-spool, the reader of a named pipe LPT1 that prints each listing as one lp job,
with an lp that records what it gets: the program's listings arrive as one job each,
converted to UTF-8 with line feeds and no empty page at the end; its options reach lp;
an empty pipe is no job; it refuses an LPT1 that is no pipe; a signal stops it cleanly."""

import os
import shutil
import signal
import stat
import subprocess
import sys
import tempfile
import time
import unittest

sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
import tmux_terminal  # noqa: E402
import listings  # noqa: E402

GROCER = os.environ.get("GROCER_BIN", "")
SPOOL = os.environ.get("GROCER_SPOOL", os.path.join(
    os.path.dirname(os.path.abspath(__file__)), "..", "..", "scripts", "grocer-spool"))
FAKE_LP = """#!/bin/sh
n=$(ls "$LP_JOBS" | grep -c '^job')
cat > "$LP_JOBS/job$n"
printf '%s\\n' "$*" > "$LP_JOBS/args$n"
"""


def wait_until(predicate, timeout=10):
    deadline = time.monotonic() + timeout
    while not predicate():
        if time.monotonic() > deadline:
            return False
        time.sleep(0.02)
    return True


class Spool:
    """grocer-spool started in a scratch directory, with the recording lp first on PATH."""

    def __init__(self, test, *lp_options):
        self.test = test
        self.dir = self.make_dir("grocer-spool-")
        self.jobs = self.make_dir("grocer-spool-jobs-")
        self.tmp = self.make_dir("grocer-spool-tmp-")
        bin_dir = self.make_dir("grocer-spool-bin-")
        with open(os.path.join(bin_dir, "lp"), "w") as f:
            f.write(FAKE_LP)
        os.chmod(os.path.join(bin_dir, "lp"), 0o755)
        self.env = dict(os.environ, PATH=bin_dir + os.pathsep + os.environ["PATH"],
                        LP_JOBS=self.jobs, TMPDIR=self.tmp)
        self.lp_options = list(lp_options)
        self.process = None

    def make_dir(self, prefix):
        path = tempfile.mkdtemp(prefix=prefix)
        self.test.addCleanup(shutil.rmtree, path, True)
        return path

    def start(self):
        self.process = subprocess.Popen([SPOOL] + self.lp_options, cwd=self.dir, env=self.env,
                                        stdin=subprocess.DEVNULL, stderr=subprocess.PIPE,
                                        start_new_session=True)
        self.test.addCleanup(self.stop)
        pipe = os.path.join(self.dir, "LPT1")
        self.test.assertTrue(wait_until(lambda: os.path.exists(pipe)))
        self.test.assertTrue(stat.S_ISFIFO(os.stat(pipe).st_mode))
        return self

    def stop(self):
        """SIGTERM; returns the exit code."""
        if self.process.poll() is None:
            self.process.send_signal(signal.SIGTERM)
        code = self.process.wait(timeout=10)
        self.process.stderr.close()
        return code

    def recorded(self):
        names = sorted(n for n in os.listdir(self.jobs) if n.startswith("job"))
        return [self.read(n) for n in names]

    def read(self, name):
        with open(os.path.join(self.jobs, name), "rb") as f:
            return f.read()


class GrocerSpool(unittest.TestCase):
    def listings_on_a_file(self):
        directory = tempfile.mkdtemp(prefix="grocer-spool-file-")
        self.addCleanup(shutil.rmtree, directory, True)
        listings.set_up(directory)
        self.assertEqual(listings.print_listings(GROCER, directory), 0)
        with open(os.path.join(directory, "LPT1"), "rb") as f:
            return listings.split_listings(f.read())

    def test_each_listing_becomes_one_lp_job_in_utf8(self):
        on_file = self.listings_on_a_file()
        self.assertIn(b"Caf\x82 au Lait", on_file[0])
        self.assertEqual(on_file[1].count(b"\x0c"), 2)  # a page break, then the end
        spool = Spool(self, "-d", "PDF").start()
        listings.set_up(spool.dir)
        self.assertEqual(listings.print_listings(GROCER, spool.dir, env=spool.env), 0)
        self.assertTrue(wait_until(lambda: len(spool.recorded()) >= 2))
        jobs = spool.recorded()
        self.assertEqual(jobs, [listings.as_text_job(listing) for listing in on_file])
        self.assertIn("Café au Lait".encode(), jobs[0])
        self.assertTrue(jobs[1].endswith(b"\x0c"))
        self.assertEqual(spool.read("args0"), b"-s -d PDF\n")
        self.assertEqual(spool.stop(), 0)
        self.assertEqual(len(spool.recorded()), 2)  # the end of the program is no job
        self.assertEqual(os.listdir(spool.tmp), [])

    def test_a_writer_that_writes_nothing_is_no_job(self):
        spool = Spool(self).start()
        for _ in range(2):
            self.assertTrue(wait_until(lambda: self.has_reader(spool)))
        with open(os.path.join(spool.dir, "LPT1"), "wb") as f:
            f.write(b"one\r\n\x0c\r\n")
        self.assertTrue(wait_until(lambda: len(spool.recorded()) == 1))
        self.assertEqual(spool.recorded(), [b"one\n\x0c"])

    @staticmethod
    def has_reader(spool):
        """Opens and closes the pipe if a reader waits: an empty job for it."""
        try:
            os.close(os.open(os.path.join(spool.dir, "LPT1"), os.O_WRONLY | os.O_NONBLOCK))
        except OSError:
            return False
        return True

    def test_an_lpt1_that_is_no_pipe_is_refused(self):
        spool = Spool(self)
        with open(os.path.join(spool.dir, "LPT1"), "wb") as f:
            f.write(b"printed before\r\n")
        result = subprocess.run([SPOOL], cwd=spool.dir, env=spool.env, capture_output=True,
                                text=True, timeout=10)
        self.assertEqual(result.returncode, 2)
        self.assertEqual(result.stderr,
                         "grocer-spool: LPT1 is not a named pipe; remove it or run elsewhere\n")
        with open(os.path.join(spool.dir, "LPT1"), "rb") as f:
            self.assertEqual(f.read(), b"printed before\r\n")

    def test_a_signal_stops_it_with_nothing_left_behind(self):
        spool = Spool(self).start()
        time.sleep(0.2)
        self.assertEqual(spool.stop(), 0)
        self.assertEqual(os.listdir(spool.tmp), [])
        self.assertFalse(self.has_reader(spool))  # its reader went with it


if __name__ == "__main__":
    tmux_terminal.run_tests(GROCER_BIN=GROCER, GROCER_SPOOL=SPOOL)
