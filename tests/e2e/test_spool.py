"""grocer-spool, the reader of a named pipe LPT1 that prints each listing as one lp job,
with an lp and an lpstat that stand in for CUPS: the program's listings arrive as one job
each, converted to UTF-8 with line feeds and no empty page at the end, titled by listing
and date; its options reach lp; an empty pipe is no job; an empty LPT1 file (the program
makes one where there is none) becomes its pipe, also while the program runs; and what
keeps it from printing (an LPT1 of the user's, no lp, no such printer, no default one,
no CUPS) it says at once and stops, having made nothing; a signal stops it cleanly."""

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
from screens import DATE_PROMPT, GROCER, MENU, PICKER, QUESTIONS  # noqa: E402
from tmux_terminal import start  # noqa: E402

SPOOL = os.environ.get("GROCER_SPOOL", os.path.join(
    os.path.dirname(os.path.abspath(__file__)), "..", "..", "scripts", "grocer-spool"))
# lp that keeps each job and its arguments, the job under its name once it is whole.
FAKE_LP = """#!/bin/sh
n=$(ls "$LP_JOBS" | grep -c '^job')
printf '%s\\n' "$@" > "$LP_JOBS/args$n"
cat > "$LP_JOBS/.job"
mv "$LP_JOBS/.job" "$LP_JOBS/job$n"
"""
# lpstat as CUPS answers what grocer-spool asks: the printers are $LP_PRINTERS, the
# default one $LP_DEFAULT, those refusing jobs $LP_REJECTING; $LP_SCHEDULER "down"
# is a CUPS that does not run.
FAKE_LPSTAT = """#!/bin/sh
while [ "$1" = -h ] || [ "$1" = -U ]; do shift 2; done
case $1 in
-r)
  [ "${LP_SCHEDULER:-}" = down ] && echo "scheduler is not running" || echo "scheduler is running" ;;
-d)
  [ -n "${LP_DEFAULT:-}" ] && echo "system default destination: $LP_DEFAULT" ||
    echo "no system default destination" ;;
-a)
  for printer in ${LP_PRINTERS:-}; do
    [ "$printer" = "$2" ] || continue
    case " ${LP_REJECTING:-} " in
    *" $2 "*) echo "$2 not accepting requests since Sat 02 Jan 2027 10:00:00 AM UTC -" ;;
    *) echo "$2 accepting requests since Sat 02 Jan 2027 10:00:00 AM UTC" ;;
    esac
    exit 0
  done
  echo "lpstat: Invalid destination name in list \\"$2\\"." >&2
  exit 1 ;;
esac
"""
# Everything grocer-spool runs but lp and lpstat.
TOOLS = ["cat", "date", "grep", "iconv", "ls", "mkfifo", "mktemp", "mv", "readlink", "rm",
         "sed", "wc"]


def wait_until(predicate, timeout=10):
    deadline = time.monotonic() + timeout
    while not predicate():
        if time.monotonic() > deadline:
            return False
        time.sleep(0.02)
    return True


class Spool:
    """grocer-spool started in a scratch directory, with the stand-ins for lp and
    lpstat and the tools it needs alone on PATH; printers PDF (the default) and Office."""

    def __init__(self, test, *lp_options, lp=True, **cups):
        self.test = test
        self.dir = self.make_dir("grocer-spool-")
        self.jobs = self.make_dir("grocer-spool-jobs-")
        self.tmp = self.make_dir("grocer-spool-tmp-")
        bin_dir = self.make_dir("grocer-spool-bin-")
        for tool in TOOLS:
            os.symlink(shutil.which(tool), os.path.join(bin_dir, tool))
        if lp:
            for name, script in (("lp", FAKE_LP), ("lpstat", FAKE_LPSTAT)):
                with open(os.path.join(bin_dir, name), "w") as f:
                    f.write(script)
                os.chmod(os.path.join(bin_dir, name), 0o755)
        self.env = dict(os.environ, PATH=bin_dir, LP_JOBS=self.jobs, TMPDIR=self.tmp,
                        LP_PRINTERS="PDF Office", LP_DEFAULT="PDF")
        self.env.update(cups)
        self.lp_options = list(lp_options)
        self.process = None

    def make_dir(self, prefix):
        path = tempfile.mkdtemp(prefix=prefix)
        self.test.addCleanup(shutil.rmtree, path, True)
        return path

    def path(self, name):
        return os.path.join(self.dir, name)

    def start(self):
        self.process = subprocess.Popen([SPOOL] + self.lp_options, cwd=self.dir, env=self.env,
                                        stdin=subprocess.DEVNULL, stderr=subprocess.PIPE,
                                        start_new_session=True)
        self.test.addCleanup(self.stop)
        self.test.assertTrue(wait_until(lambda: self.is_pipe()))
        return self

    def is_pipe(self):
        try:
            return stat.S_ISFIFO(os.lstat(self.path("LPT1")).st_mode)
        except FileNotFoundError:
            return False

    def run(self):
        """Runs it to its end (it refuses to start); returns (exit code, what it said)."""
        result = subprocess.run([SPOOL] + self.lp_options, cwd=self.dir, env=self.env,
                                stdin=subprocess.DEVNULL, capture_output=True, text=True,
                                timeout=10)
        return result.returncode, result.stderr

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

    def arguments(self, number):
        """The arguments lp got for the job, one by one."""
        return self.read("args%d" % number).decode().split("\n")[:-1]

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

    def test_each_listing_becomes_one_lp_job_in_utf8_with_its_title(self):
        on_file = self.listings_on_a_file()
        self.assertIn(b"Caf\x82 au Lait", on_file[0])
        self.assertEqual(on_file[1].count(b"\x0c"), 2)  # a page break, then the end
        spool = Spool(self, "-d", "Office").start()
        listings.set_up(spool.dir)
        self.assertEqual(listings.print_listings(GROCER, spool.dir), 0)
        self.assertTrue(wait_until(lambda: len(spool.recorded()) >= 2))
        jobs = spool.recorded()
        self.assertEqual(jobs, [listings.as_text_job(listing) for listing in on_file])
        self.assertIn("Café au Lait".encode(), jobs[0])
        self.assertTrue(jobs[1].endswith(b"\x0c"))
        today = time.strftime("%m-%d-%y")
        self.assertEqual(spool.arguments(0), ["-s", "-t", "Price list " + today, "-d", "Office"])
        self.assertEqual(spool.arguments(1),
                         ["-s", "-t", "Grocery list " + listings.DATE, "-d", "Office"])
        self.assertEqual(spool.stop(), 0)
        self.assertEqual(len(spool.recorded()), 2)  # the end of the program is no job
        self.assertEqual(os.listdir(spool.tmp), [])

    def test_titles_of_the_other_listings_and_a_title_of_the_users(self):
        today = time.strftime("%m-%d-%y")
        cases = [("an empty price list", b"\x0c\r\n", "grocer listing " + today),
                 ("an empty grocery list", b"\r\n" + b"=" * 79 + b"\r\n\r\n" + b" " * 48 +
                  b" Total Price =   0.00\r\n\x0c\r\n", "Grocery list")]
        spool = Spool(self, "-t", "Mine").start()
        for number, (what, listing, title) in enumerate(cases):
            with self.subTest(what):
                self.assertTrue(wait_until(lambda: self.has_reader(spool)))
                with open(spool.path("LPT1"), "wb") as f:
                    f.write(listing)
                self.assertTrue(wait_until(lambda: len(spool.recorded()) > number))
                # The user's own title comes last: lp takes that one.
                self.assertEqual(spool.arguments(number), ["-s", "-t", title, "-t", "Mine"])

    def test_a_writer_that_writes_nothing_is_no_job(self):
        spool = Spool(self).start()
        for _ in range(2):
            self.assertTrue(wait_until(lambda: self.has_reader(spool)))
        with open(spool.path("LPT1"), "wb") as f:
            f.write(b"one\r\n\x0c\r\n")
        self.assertTrue(wait_until(lambda: len(spool.recorded()) == 1))
        self.assertEqual(spool.recorded(), [b"one\n\x0c"])

    @staticmethod
    def has_reader(spool):
        """Opens and closes the pipe if a reader waits: an empty job for it."""
        try:
            os.close(os.open(spool.path("LPT1"), os.O_WRONLY | os.O_NONBLOCK))
        except OSError:
            return False
        # As the program does after each job: the reader sees the end before anyone opens
        # the pipe again, or it would close it under the next writer.
        time.sleep(0.05)
        return True

    def test_an_empty_lpt1_file_becomes_its_pipe_also_while_the_program_runs(self):
        spool = Spool(self)
        listings.set_up(spool.dir)
        with start([GROCER], cwd=spool.dir, timeout=20) as t:
            t.wait_for(PICKER)
            with open(spool.path("LPT1"), "rb") as f:
                self.assertEqual(f.read(), b"")  # the program made it
            spool.start()
            t.keys("Enter")
            t.wait_for(DATE_PROMPT)
            t.type(listings.DATE)
            t.wait_for(MENU)
            t.type("8")
            t.wait_for(QUESTIONS["8"])
            t.type("p")
            t.wait_for(MENU)
            self.assertTrue(wait_until(lambda: len(spool.recorded()) == 1))
            self.assertTrue(spool.recorded()[0].startswith(b"-" * 79 + b"\n"))
            t.type("0")
            self.assertEqual(t.exit_code(), 0)

    def test_what_keeps_it_from_printing_is_said_at_once_and_nothing_is_made(self):
        printouts = b"printed before\r\n"
        cases = [
            ("an LPT1 with printouts", dict(lpt1=printouts), 2,
             "grocer-spool: LPT1 is a file holding earlier printouts (16 bytes), which are "
             "kept; move it away (mv LPT1 LPT1.old) and start grocer-spool again\n"),
            ("an LPT1 that leads to a device", dict(link="/dev/usb/lp0"), 2,
             "grocer-spool: LPT1 is a link to /dev/usb/lp0, not a named pipe; remove the link "
             "(rm LPT1) or run grocer-spool elsewhere\n"),
            ("an LPT1 that is a folder", dict(folder=True), 2,
             "grocer-spool: LPT1 is not a named pipe; remove it or run grocer-spool "
             "elsewhere\n"),
            ("no lp", dict(lp=False), 3,
             "grocer-spool: lp is not installed; install the package cups-client (as root: "
             "apt-get install cups-client)\n"),
            ("a printer that is not there", dict(options=["-d", "MyPrinter"]), 3,
             "grocer-spool: there is no printer MyPrinter; lpstat -p lists the printers, "
             "name one with -d\n"
             "  (lpstat: Invalid destination name in list \"MyPrinter\".)\n"),
            ("no default printer", dict(cups={"LP_DEFAULT": ""}), 3,
             "grocer-spool: there is no default printer; name one with -d (lpstat -p lists the "
             "printers), or make one the default (lpoptions -d PRINTER)\n"
             "  (lpstat: no system default destination)\n"),
            ("a printer that refuses jobs", dict(options=["-dOffice"],
                                                 cups={"LP_REJECTING": "Office"}), 3,
             "grocer-spool: the printer Office does not take jobs now; as root, cupsaccept "
             "Office lets it\n"
             "  (lpstat: Office not accepting requests since Sat 02 Jan 2027 10:00:00 AM UTC -)\n"),
            ("no CUPS", dict(cups={"LP_SCHEDULER": "down"}), 3,
             "grocer-spool: CUPS does not answer; start it (as root: service cups start), or "
             "name its server with -h\n"
             "  (lpstat: scheduler is not running)\n"),
        ]
        for what, setup, exit_code, message in cases:
            with self.subTest(what):
                spool = Spool(self, *setup.get("options", []), lp=setup.get("lp", True),
                              **setup.get("cups", {}))
                if "lpt1" in setup:
                    with open(spool.path("LPT1"), "wb") as f:
                        f.write(setup["lpt1"])
                if "link" in setup:
                    os.symlink(setup["link"], spool.path("LPT1"))
                if setup.get("folder"):
                    os.mkdir(spool.path("LPT1"))
                before = sorted(os.listdir(spool.dir))
                self.assertEqual(spool.run(), (exit_code, message))
                self.assertEqual(sorted(os.listdir(spool.dir)), before)
                if "lpt1" in setup:
                    with open(spool.path("LPT1"), "rb") as f:
                        self.assertEqual(f.read(), setup["lpt1"])
                self.assertEqual(os.listdir(spool.tmp), [])

    def test_the_default_printer_and_the_server_of_the_options(self):
        spool = Spool(self, "-h", "printserver:631", LP_DEFAULT="Office").start()
        with open(spool.path("LPT1"), "wb") as f:
            f.write(b"one\r\n\x0c\r\n")
        self.assertTrue(wait_until(lambda: len(spool.recorded()) == 1))
        self.assertEqual(spool.arguments(0)[-2:], ["-h", "printserver:631"])

    def test_a_signal_stops_it_with_nothing_left_behind(self):
        spool = Spool(self).start()
        time.sleep(0.2)
        self.assertEqual(spool.stop(), 0)
        self.assertEqual(os.listdir(spool.tmp), [])
        self.assertFalse(self.has_reader(spool))  # its reader went with it


if __name__ == "__main__":
    tmux_terminal.run_tests(GROCER_BIN=GROCER, GROCER_SPOOL=SPOOL)
