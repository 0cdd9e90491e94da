"""grocer-spool, the reader of a named pipe LPT1 that prints each listing as one lp job,
with an lp and an lpstat that stand in for CUPS: the program's listings arrive as one job
each, converted to UTF-8 with line feeds and no empty page at the end, titled by listing
and date; its options reach lp; an empty pipe is no job; an empty LPT1 file (the program
makes one where there is none) becomes its pipe, also while the program runs; and what
keeps it from printing (an LPT1 of the user's, no lp, no such printer, no default one,
no CUPS) it says at once and stops, having made nothing; a signal stops it cleanly, a
listing under way printed whole, with LPT1 again what it was, so that the program goes
on printing to the file. Running the program (grocer-spool grocer), it writes nothing
over the program's screen, prints on while the program is suspended, ends with it, and
tells after it what became of each listing: a listing lp refused kept beside the lists
and named, a paused printer named, before the program too."""

import os
import shlex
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
from screens import DATE_PROMPT, GROCER, MENU, PICKER, QUESTIONS, to_menu  # noqa: E402
from tmux_terminal import start  # noqa: E402

SPOOL = os.environ.get("GROCER_SPOOL", os.path.join(
    os.path.dirname(os.path.abspath(__file__)), "..", "..", "scripts", "grocer-spool"))
# The state of the stand-in CUPS: $LP_PRINTERS, the default one $LP_DEFAULT, those
# refusing jobs $LP_REJECTING, those paused $LP_PAUSED; $LP_SCHEDULER "down" is a CUPS
# that does not run. $LP_CHANGES, when it is there, changes them while grocer-spool runs.
STATE = """[ -f "${LP_CHANGES:-}" ] && . "$LP_CHANGES"
"""
# lp that keeps each job it takes and its arguments, the job under its name once it is
# whole; it refuses a job for a printer that is not there or refuses jobs, as CUPS does.
FAKE_LP = "#!/bin/sh\n" + STATE + """destination() {
  printer=${LP_DEFAULT:-}
  while [ $# -gt 0 ]; do
    case $1 in
    -d) printer=$2 && shift ;;
    -d*) printer=${1#-d} ;;
    esac
    shift
  done
  echo "$printer"
}
printer=$(destination "$@")
case " ${LP_PRINTERS:-} " in
*" $printer "*) ;;
*) echo "lp: Error - The printer or class does not exist." >&2 && exit 1 ;;
esac
case " ${LP_REJECTING:-} " in
*" $printer "*) echo "lp: Destination \\"$printer\\" is not accepting jobs." >&2 && exit 1 ;;
esac
n=$(ls "$LP_JOBS" | grep -c '^job')
printf '%s\\n' "$@" > "$LP_JOBS/args$n"
cat > "$LP_JOBS/.job"
mv "$LP_JOBS/.job" "$LP_JOBS/job$n"
"""
# lpstat as CUPS answers what grocer-spool asks.
FAKE_LPSTAT = "#!/bin/sh\n" + STATE + """while [ "$1" = -h ] || [ "$1" = -U ]; do shift 2; done
known() {
  case " ${LP_PRINTERS:-} " in
  *" $1 "*) return 0 ;;
  esac
  echo "lpstat: Invalid destination name in list \\"$1\\"." >&2
  exit 1
}
case $1 in
-r)
  [ "${LP_SCHEDULER:-}" = down ] && echo "scheduler is not running" || echo "scheduler is running" ;;
-d)
  [ -n "${LP_DEFAULT:-}" ] && echo "system default destination: $LP_DEFAULT" ||
    echo "no system default destination" ;;
-a)
  known "$2"
  case " ${LP_REJECTING:-} " in
  *" $2 "*) echo "$2 not accepting requests since Sat 02 Jan 2027 10:00:00 AM UTC -" ;;
  *) echo "$2 accepting requests since Sat 02 Jan 2027 10:00:00 AM UTC" ;;
  esac ;;
-p)
  known "$2"
  case " ${LP_PAUSED:-} " in
  *" $2 "*) printf 'printer %s disabled since Sat 02 Jan 2027 10:00:00 AM UTC -\\n\\tPaused\\n' "$2" ;;
  *) echo "printer $2 is idle.  enabled since Sat 02 Jan 2027 10:00:00 AM UTC" ;;
  esac ;;
esac
"""
# Everything grocer-spool runs but lp and lpstat.
TOOLS = ["cat", "chmod", "date", "grep", "iconv", "ln", "ls", "mkfifo", "mktemp", "mv",
         "readlink", "rm", "sed", "sleep", "tr", "wc"]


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
        self.changes = os.path.join(bin_dir, "changes")
        # What it runs with, beside the environment of the tests.
        self.fakes = dict(PATH=bin_dir, LP_JOBS=self.jobs, TMPDIR=self.tmp,
                          LP_PRINTERS="PDF Office", LP_DEFAULT="PDF", LP_CHANGES=self.changes)
        self.fakes.update(cups)
        self.env = dict(os.environ, **self.fakes)
        self.lp_options = list(lp_options)
        self.process = None
        self.said = None

    def change(self, **state):
        """Changes the stand-in CUPS while grocer-spool runs (LP_REJECTING="PDF")."""
        with open(self.changes, "a") as f:
            f.write("".join("%s='%s'\n" % item for item in state.items()))

    def command(self, *program):
        """grocer-spool running the program, as a command for a terminal."""
        return (["env"] + ["%s=%s" % item for item in self.fakes.items()] + [SPOOL]
                + self.lp_options + list(program))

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

    def stop(self, signal_number=signal.SIGTERM):
        """Sends the signal (SIGTERM) and waits for the end; returns the exit code. What it
        said on its standard error is then in said."""
        if self.said is None:
            if self.process.poll() is None:
                self.process.send_signal(signal_number)
            self.said = self.process.communicate(timeout=10)[1].decode()
        return self.process.returncode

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

    def test_lpt1_is_what_it_was_once_it_ends(self):
        mask = os.umask(0)
        os.umask(mask)
        cases = [("nothing", None), ("the empty file the program made", "file"),
                 ("a pipe", "pipe")]
        for what, before in cases:
            for signal_number in (signal.SIGTERM, signal.SIGHUP, signal.SIGINT):
                with self.subTest(before=what, signal=signal_number.name):
                    spool = Spool(self)
                    if before == "file":
                        open(spool.path("LPT1"), "wb").close()
                        os.chmod(spool.path("LPT1"), 0o600)  # made with another umask
                    if before == "pipe":
                        os.mkfifo(spool.path("LPT1"))
                    spool.start()
                    self.assertTrue(wait_until(lambda: self.has_reader(spool)))
                    self.assertEqual(spool.stop(signal_number), 0)
                    self.assertEqual((spool.said, os.listdir(spool.tmp)), ("", []))
                    if before is None:
                        self.assertEqual(os.listdir(spool.dir), [])
                        continue
                    self.assertEqual(os.listdir(spool.dir), ["LPT1"])
                    mode = os.lstat(spool.path("LPT1")).st_mode
                    if before == "pipe":
                        self.assertTrue(stat.S_ISFIFO(mode))
                        self.assertFalse(self.has_reader(spool))
                    else:
                        self.assertEqual((stat.S_IFMT(mode), stat.S_IMODE(mode)),
                                         (stat.S_IFREG, 0o666 & ~mask))
                        self.assertEqual(os.path.getsize(spool.path("LPT1")), 0)

    def test_a_listing_under_way_when_it_is_stopped_is_read_to_its_end_and_printed(self):
        spool = Spool(self).start()
        with open(spool.path("LPT1"), "wb", buffering=0) as writer:
            writer.write(b"first half\r\n")
            time.sleep(0.1)
            # As kill %1 does: to the whole job, its reader and lp included.
            os.killpg(spool.process.pid, signal.SIGTERM)
            time.sleep(0.5)
            self.assertIsNone(spool.process.poll())  # it waits for the rest
            writer.write(b"second half\r\n\x0c\r\n")
        self.assertEqual(spool.stop(), 0)
        self.assertEqual(spool.recorded(), [b"first half\nsecond half\n\x0c"])
        self.assertEqual(spool.said, 'grocer-spool: "grocer listing %s" went to the printer '
                                     'PDF\n' % time.strftime("%m-%d-%y"))
        self.assertEqual((os.listdir(spool.dir), os.listdir(spool.tmp)), ([], []))

    def test_a_paused_printer_is_named_at_once_and_for_each_listing(self):
        spool = Spool(self, "-d", "Office", LP_PAUSED="Office").start()
        with open(spool.path("LPT1"), "wb") as f:
            f.write(b"one\r\n\x0c\r\n")
        self.assertTrue(wait_until(lambda: len(spool.recorded()) == 1))
        self.assertEqual(spool.stop(), 0)
        today = time.strftime("%m-%d-%y")
        self.assertEqual(spool.said.split("\n"), [
            "grocer-spool: the printer Office is paused: listings wait in its queue until it "
            "is resumed; as root, cupsenable Office resumes it",
            'grocer-spool: "grocer listing %s" waits in the queue of the printer Office, '
            "which is paused; as root, cupsenable Office resumes it" % today, ""])

    def test_the_program_prints_to_the_file_again_once_the_spooler_ended(self):
        on_file = self.listings_on_a_file()
        spool = Spool(self)
        listings.set_up(spool.dir)
        with start([GROCER], cwd=spool.dir, timeout=20) as t:
            to_menu(t, listings.DATE)
            spool.start()  # the program's empty LPT1 becomes its pipe
            for option in ("8", "4"):
                if option == "4":
                    self.assertEqual(spool.stop(), 0)
                    self.assertEqual(os.path.getsize(spool.path("LPT1")), 0)  # a file again
                t.type(option)
                t.wait_for(QUESTIONS[option])
                t.type("p")
                t.wait_for(MENU)
                if option == "8":
                    self.assertTrue(wait_until(lambda: len(spool.recorded()) == 1))
            t.type("0")
            self.assertEqual(t.exit_code(), 0)
        self.assertEqual(spool.recorded(), [listings.as_text_job(on_file[0])])
        with open(spool.path("LPT1"), "rb") as f:
            self.assertEqual(f.read(), on_file[1])
        self.assertEqual(spool.said, 'grocer-spool: "Price list %s" went to the printer PDF\n'
                         % time.strftime("%m-%d-%y"))


report = listings.terminal_lines


class RunningTheProgram(unittest.TestCase):
    """grocer-spool grocer: the spooler runs the program in the terminal and ends with it;
    while the program runs, the spooler writes nothing there; after its end it tells what
    became of each listing, and LPT1 is what it was."""

    def setUp(self):
        self.today = time.strftime("%m-%d-%y")
        self.on_file = GrocerSpool.listings_on_a_file(self)

    def spool(self, *lp_options, **cups):
        spool = Spool(self, *lp_options, **cups)
        listings.set_up(spool.dir)
        return spool

    @staticmethod
    def print_listing(t, option):
        t.type(option)
        t.wait_for(QUESTIONS[option])
        t.type("p")
        t.wait_for(MENU)

    def assert_only_the_lists_are_left(self, spool, *more):
        self.assertEqual(sorted(os.listdir(spool.dir)), sorted(
            ["GROCERS.DTA", listings.DATE + ".DAT", self.today + ".DAT", *more]))
        self.assertEqual(os.listdir(spool.tmp), [])

    def test_it_tells_where_each_listing_went_once_the_program_ended(self):
        spool = self.spool()
        with start(spool.command(GROCER), cwd=spool.dir, timeout=20) as t:
            menu = to_menu(t, listings.DATE)
            for option in ("8", "4"):
                self.print_listing(t, option)
            self.assertTrue(wait_until(lambda: len(spool.recorded()) == 2))
            self.assertEqual(t.screen(), menu)  # nothing over the program's screen
            t.type("0")
            self.assertEqual(t.exit_code(), 0)
            self.assertTrue(all(t.restored().values()), t.restored())
            self.assertEqual(report(t.screen(joined=True)), [
                'grocer-spool: "Price list %s" went to the printer PDF' % self.today,
                'grocer-spool: "Grocery list %s" went to the printer PDF' % listings.DATE])
        self.assertEqual(spool.recorded(), [listings.as_text_job(l) for l in self.on_file])
        self.assert_only_the_lists_are_left(spool)  # no LPT1, as before

    def test_a_listing_lp_refuses_is_kept_and_told_once_the_program_ended(self):
        cases = [("the printer set to refuse jobs", dict(LP_REJECTING="PDF"),
                  "the printer PDF does not take jobs now; as root, cupsaccept PDF lets it",
                  'lp: Destination "PDF" is not accepting jobs.'),
                 ("the queue removed", dict(LP_PRINTERS="Office"),
                  "there is no printer PDF; lpstat -p lists the printers, name one with -d",
                  "lp: Error - The printer or class does not exist.")]
        for what, change, problem, lp_said in cases:
            with self.subTest(what):
                spool = self.spool()
                open(spool.path("LPT1"), "wb").close()  # the program made it at its last start
                with start(spool.command(GROCER), cwd=spool.dir, timeout=20) as t:
                    menu = to_menu(t, listings.DATE)
                    spool.change(**change)
                    self.print_listing(t, "4")
                    kept = spool.path("grocery-list-%s.txt" % listings.DATE)
                    self.assertTrue(wait_until(lambda: os.path.exists(kept)))
                    time.sleep(0.2)
                    self.assertEqual(t.screen(), menu)
                    t.type("0")
                    self.assertEqual(t.exit_code(), 0)
                    kept_name = "grocery-list-%s.txt" % listings.DATE
                    self.assertEqual(report(t.screen(joined=True)), listings.refusal_report(
                        problem, lp_said, kept_name, "lp " + kept_name))
                with open(kept, "rb") as f:
                    self.assertEqual(f.read(), listings.as_text_job(self.on_file[1]))
                self.assertEqual(spool.recorded(), [])
                self.assert_only_the_lists_are_left(spool, "LPT1", os.path.basename(kept))
                self.assertEqual(os.path.getsize(spool.path("LPT1")), 0)

    def test_a_second_refused_listing_is_kept_beside_the_first(self):
        spool = self.spool("-d", "Office", LP_REJECTING="Office")
        spool.fakes["LP_REJECTING"] = ""
        with start(spool.command(GROCER), cwd=spool.dir, timeout=20) as t:
            to_menu(t, listings.DATE)
            spool.change(LP_REJECTING="Office")
            for _ in range(2):
                self.print_listing(t, "4")
            second = spool.path("grocery-list-%s-2.txt" % listings.DATE)
            self.assertTrue(wait_until(lambda: os.path.exists(second)))
            t.type("0")
            self.assertEqual(t.exit_code(), 0)
            told = report(t.screen(joined=True))
        self.assertEqual(told[2::3], [
            "  It is kept in grocery-list-%s%s.txt; to print it: lp -d Office "
            "grocery-list-%s%s.txt" % (listings.DATE, n, listings.DATE, n) for n in ("", "-2")])
        for name in ("grocery-list-%s.txt" % listings.DATE, os.path.basename(second)):
            with open(spool.path(name), "rb") as f:
                self.assertEqual(f.read(), listings.as_text_job(self.on_file[1]))

    def test_a_program_that_cannot_start_leaves_nothing_behind(self):
        spool = Spool(self)
        result = subprocess.run([SPOOL, "/nonexistent/grocer"], cwd=spool.dir, env=spool.env,
                                stdin=subprocess.DEVNULL, capture_output=True, text=True,
                                timeout=10)
        self.assertEqual(result.returncode, 127)
        self.assertIn("/nonexistent/grocer", result.stderr)  # the shell's words
        self.assertEqual((os.listdir(spool.dir), os.listdir(spool.tmp)), ([], []))

    def test_a_paused_printer_is_named_before_the_program_and_for_each_listing(self):
        spool = self.spool(LP_PAUSED="PDF")
        with start(spool.command(GROCER), cwd=spool.dir, timeout=20) as t:
            menu = to_menu(t, listings.DATE)
            self.print_listing(t, "4")
            self.assertTrue(wait_until(lambda: len(spool.recorded()) == 1))
            self.assertEqual(t.screen(), menu)
            t.type("0")
            self.assertEqual(t.exit_code(), 0)
            self.assertEqual(report(t.screen(joined=True)), [
                "grocer-spool: the printer PDF is paused: listings wait in its queue until it "
                "is resumed; as root, cupsenable PDF resumes it",
                'grocer-spool: "Grocery list %s" waits in the queue of the printer PDF, which '
                "is paused; as root, cupsenable PDF resumes it" % listings.DATE])

    def test_a_signal_to_the_spooler_ends_the_program_then_the_spooler(self):
        for signal_number in (signal.SIGTERM, signal.SIGHUP):
            with self.subTest(signal=signal_number.name):
                spool = self.spool()
                with start(spool.command(GROCER), cwd=spool.dir, timeout=20) as t:
                    to_menu(t, listings.DATE)
                    self.print_listing(t, "8")
                    self.assertTrue(wait_until(lambda: len(spool.recorded()) == 1))
                    t.send_signal(signal_number)  # the spooler, which runs the program
                    self.assertEqual(t.exit_code(), 128 + signal_number)
                    self.assertTrue(all(t.restored().values()), t.restored())
                    self.assertEqual(report(t.screen(joined=True)), [
                        'grocer-spool: "Price list %s" went to the printer PDF' % self.today])
                self.assert_only_the_lists_are_left(spool)

    def test_printing_goes_on_while_the_program_is_suspended(self):
        spool = self.spool()
        with start(["bash", "--norc", "--noprofile", "-i"], cwd=spool.dir,
                   env={"PS1": "$ "}, timeout=20) as t:
            t.wait_for("$")
            t.type(shlex.join(spool.command(GROCER)))
            t.keys("Enter")
            menu = to_menu(t, listings.DATE)
            self.print_listing(t, "8")  # the program holds the pipe no more
            self.assertTrue(wait_until(lambda: len(spool.recorded()) == 1))
            t.keys("C-z")
            t.wait_until(lambda s: s.rstrip().endswith("$"), "the shell's prompt")
            with open(spool.path("LPT1"), "wb") as f:
                f.write(b"one\r\n\x0c\r\n")
            self.assertTrue(wait_until(lambda: len(spool.recorded()) == 2))
            t.type("fg")
            t.keys("Enter")
            t.wait_until(lambda s: s == menu, "the menu drawn again")
            self.print_listing(t, "4")
            self.assertTrue(wait_until(lambda: len(spool.recorded()) == 3))
            t.type("0")
            t.wait_for("Grocery list %s" % listings.DATE)
            t.type("echo rc=$?")
            t.keys("Enter")
            t.wait_for("rc=0")
        self.assertEqual(spool.recorded(), [listings.as_text_job(self.on_file[0]),
                                            b"one\n\x0c", listings.as_text_job(self.on_file[1])])
        self.assert_only_the_lists_are_left(spool)


if __name__ == "__main__":
    tmux_terminal.run_tests(GROCER_BIN=GROCER, GROCER_SPOOL=SPOOL)
