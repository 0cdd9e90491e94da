"""Printing for real: the program's listings through grocer-spool to a CUPS printer.

A cupsd of its own (configuration, spool, logs and socket in a scratch directory) gets a
PDF printer (cups-pdf); the program prints option 8's listing and option 4's, which has a
page break, through grocer-spool; then exactly two PDF jobs must arrive, each titled by
its listing and date, with one page per form feed of its listing, and the text read back
from every page (rendered and read with OCR: cups-pdf's fonts hide the text from
pdftotext) must hold the listing's words, the accented ones included; and grocer-spool
naming a printer that this CUPS does not have stops at once with lpstat's words. And what
the user is told when the printer is paused, refuses jobs or loses its queue while the
program runs, when grocer-spool is killed, and with a pipe left behind. Needs
root (cupsd), cups, printer-driver-cups-pdf, poppler-utils, tesseract-ocr and tmux. The
machine is left as it was found: the only file outside the scratch directory, cups-pdf's
configuration for this printer, is removed again, and cupsd is stopped by its pid.

    GROCER_BIN=/usr/bin/grocer GROCER_SPOOL=/usr/bin/grocer-spool test_cups_printing.py

GROCER_CUPS_KEEP=DIR keeps a copy of the PDF jobs in DIR.
"""

import glob
import os
import re
import shutil
import signal
import stat
import subprocess
import sys
import tempfile
import time
import unittest

HERE = os.path.dirname(os.path.abspath(__file__))
sys.path.insert(0, os.path.join(HERE, "..", "e2e"))
import listings  # noqa: E402
from screens import MENU, QUESTIONS, to_menu  # noqa: E402
from tmux_terminal import start  # noqa: E402

SOURCE = os.path.join(HERE, "..", "..")
GROCER = os.environ.get("GROCER_BIN", os.path.join(SOURCE, "build", "grocer"))
SPOOL = os.environ.get("GROCER_SPOOL", os.path.join(SOURCE, "scripts", "grocer-spool"))
TOOLS = ["cupsd", "lpadmin", "lpstat", "lp", "pdfinfo", "pdftoppm", "tesseract", "tmux", "iconv"]
PPD = "/usr/share/ppd/cups-pdf/CUPS-PDF_opt.ppd"
PRINTER = "GrocerPDF"
INSTANCE = "grocertest"  # cups-pdf reads /etc/cups/cups-pdf-INSTANCE.conf for it
INSTANCE_CONF = "/etc/cups/cups-pdf-%s.conf" % INSTANCE


def wait_until(predicate, what, timeout):
    deadline = time.monotonic() + timeout
    while not predicate():
        if time.monotonic() > deadline:
            raise AssertionError("%s did not happen within %d s" % (what, timeout))
        time.sleep(0.1)


class PrivateCups:
    """cupsd with everything of its own in a scratch directory, and a PDF printer whose
    jobs land in `out`."""

    def __init__(self):
        self.root = tempfile.mkdtemp(prefix="grocer-cups-")
        os.chmod(self.root, 0o755)  # filters run as lp
        self.out = os.path.join(self.root, "pdf")
        self.socket = os.path.join(self.root, "cups.sock")
        self.env = dict(os.environ, CUPS_SERVER=self.socket)
        self.cupsd = None
        self.wrote_instance_conf = False

    def path(self, *parts):
        return os.path.join(self.root, *parts)

    def __enter__(self):
        try:
            self.start()
        except BaseException:
            self.close()
            raise
        return self

    def __exit__(self, *exc):
        self.close()
        return False

    def start(self):
        for name in ("etc", "spool", "cache", "state", "log", "tmp", "cups-pdf"):
            os.makedirs(self.path(name), mode=0o755)
        os.chmod(self.path("tmp"), 0o1777)
        self.write(self.path("etc", "cups-files.conf"), [
            "ServerRoot " + self.path("etc"), "RequestRoot " + self.path("spool"),
            "CacheDir " + self.path("cache"), "StateDir " + self.path("state"),
            "TempDir " + self.path("tmp"), "ErrorLog " + self.path("log", "error_log"),
            "AccessLog " + self.path("log", "access_log"),
            "PageLog " + self.path("log", "page_log"), "Printcap " + self.path("printcap"),
            "SystemGroup root"])
        self.write(self.path("etc", "cupsd.conf"), [
            "Listen " + self.socket, "LogLevel info", "Browsing No", "WebInterface No",
            "<Location />", "  Order allow,deny", "  Allow localhost", "</Location>",
            "<Policy default>", "  <Limit All>", "    Order deny,allow", "  </Limit>",
            "</Policy>"])
        if os.path.exists(INSTANCE_CONF):
            raise AssertionError(INSTANCE_CONF + " exists already: not ours to change")
        self.wrote_instance_conf = True
        self.write(INSTANCE_CONF, [
            "Out " + self.out, "Spool " + self.path("cups-pdf"),
            "AnonDirName " + self.out, "Log " + self.path("log"), "GSTmp " + self.path("tmp"),
            "Grp root", "Label 1", "TitlePref 1"])  # files named job_N-<the job's title>
        self.cupsd = subprocess.Popen(
            ["cupsd", "-f", "-c", self.path("etc", "cupsd.conf"),
             "-s", self.path("etc", "cups-files.conf")],
            stdin=subprocess.DEVNULL, stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL)
        wait_until(self.running, "cupsd answering on " + self.socket, 30)
        self.run("lpadmin", "-p", PRINTER, "-v", "cups-pdf:/" + INSTANCE, "-E", "-P", PPD)
        wait_until(lambda: "enabled" in self.run("lpstat", "-p", PRINTER), "the printer", 30)

    def running(self):
        if self.cupsd.poll() is not None:
            raise AssertionError("cupsd ended with %s; its log:\n%s"
                                 % (self.cupsd.returncode, self.log()))
        return subprocess.run(["lpstat", "-r"], env=self.env, capture_output=True,
                              text=True).stdout.strip() == "scheduler is running"

    def run(self, *command):
        result = subprocess.run(command, env=self.env, capture_output=True, text=True)
        if result.returncode != 0:
            raise AssertionError("%s failed: %s%s" % (" ".join(command), result.stdout,
                                                      result.stderr))
        return result.stdout

    def unfinished_jobs(self):
        return self.run("lpstat", "-W", "not-completed", "-o").strip()

    def log(self):
        try:
            with open(self.path("log", "error_log")) as f:
                return f.read()[-3000:]
        except OSError:
            return "(no log)"

    @staticmethod
    def write(path, lines):
        with open(path, "w") as f:
            f.write("\n".join(lines) + "\n")

    def close(self):
        if self.cupsd is not None and self.cupsd.poll() is None:
            subprocess.run(["lpadmin", "-x", PRINTER], env=self.env, capture_output=True)
            self.cupsd.send_signal(signal.SIGTERM)
            try:
                self.cupsd.wait(timeout=30)
            except subprocess.TimeoutExpired:
                self.cupsd.kill()
                self.cupsd.wait()
        if self.wrote_instance_conf and os.path.exists(INSTANCE_CONF):
            os.remove(INSTANCE_CONF)
        shutil.rmtree(self.root, ignore_errors=True)


def job_number(pdf):
    return int(re.search(r"job_(\d+)", os.path.basename(pdf)).group(1))


def title(pdf):
    """The job's title, which cups-pdf writes into the PDF (in parentheses)."""
    info = subprocess.run(["pdfinfo", pdf], capture_output=True, text=True, check=True).stdout
    found = re.search(r"^Title:\s+\((.*)\)$", info, re.M)
    return found.group(1) if found else None


def page_count(pdf):
    info = subprocess.run(["pdfinfo", pdf], capture_output=True, text=True, check=True).stdout
    return int(re.search(r"^Pages:\s+(\d+)", info, re.M).group(1))


# Rows of a rendered page darker than this are ink.
DARK = bytes(1 if value < 128 else 0 for value in range(256))
# Text lines are about 30 pixel rows high at 200 dpi; the rules and the dotted lines
# are a few rows, and OCR reads them as stray letters or merges them with the next line.
MIN_TEXT_ROWS = 12
GAP_ROWS = 24


def read_pgm(path):
    with open(path, "rb") as f:
        data = f.read()
    header = re.match(rb"P5\s+(\d+)\s+(\d+)\s+255\s", data)
    width, height = int(header.group(1)), int(header.group(2))
    pixels = data[header.end():]
    return width, [pixels[row * width:(row + 1) * width] for row in range(height)]


def text_lines(rows):
    """(first, end) row ranges of the printed lines: runs of rows with ink."""
    lines, start = [], None
    for number, row in enumerate(rows + [b""]):
        inked = bool(row) and sum(row.translate(DARK)) > 0
        if inked and start is None:
            start = number
        elif not inked and start is not None:
            lines.append((start, number))
            start = None
    return [(first, end) for first, end in lines if end - first >= MIN_TEXT_ROWS]


def spaced_out(width, rows):
    """The page's text lines alone, with white rows between them."""
    blank = b"\xff" * width
    out = [blank] * GAP_ROWS
    for first, end in text_lines(rows):
        out += rows[first:end] + [blank] * GAP_ROWS
    return out


def read_pages(pdf, work):
    """The text of each page, read back with OCR."""
    prefix = os.path.join(work, os.path.basename(pdf) + "-page")
    subprocess.run(["pdftoppm", "-q", "-r", "200", "-gray", pdf, prefix], check=True)
    texts = []
    for page in sorted(glob.glob(prefix + "-*.pgm")):
        width, rows = read_pgm(page)
        lines = spaced_out(width, rows)
        with open(page + ".lines.pgm", "wb") as f:
            f.write(b"P5\n%d %d\n255\n" % (width, len(lines)) + b"".join(lines))
        texts.append(subprocess.run(["tesseract", page + ".lines.pgm", "-", "--psm", "6"],
                                    capture_output=True, text=True, check=True).stdout)
    return texts


# Glyphs that OCR takes for one another in this font: compared as one.
LOOK_ALIKE = str.maketrans({"l": "1", "i": "1", "|": "1", "o": "0", "@": "0"})


def words(text):
    """Runs of letters and digits, the case and the look-alike glyphs aside: what OCR
    reads back reliably (the rules and dotted lines are no words)."""
    return re.findall(r"\w+", text.casefold().translate(LOOK_ALIKE))


def expected_pages(listing):
    """The text of each printed page: the listing up to each form feed."""
    return listing.decode("cp437").split("\f")[:-1]


class PrintingThroughCups(unittest.TestCase):
    def test_two_listings_arrive_as_two_pdf_jobs_with_their_pages_and_text(self):
        work = tempfile.mkdtemp(prefix="grocer-cups-work-")
        self.addCleanup(shutil.rmtree, work, True)
        on_file = os.path.join(work, "file")
        os.mkdir(on_file)
        listings.set_up(on_file)
        self.assertEqual(listings.print_listings(GROCER, on_file), 0)
        with open(os.path.join(on_file, "LPT1"), "rb") as f:
            printed = listings.split_listings(f.read())

        with PrivateCups() as cups:
            directory = os.path.join(work, "spooled")
            os.mkdir(directory)
            listings.set_up(directory)
            spool = subprocess.Popen([SPOOL, "-d", PRINTER], cwd=directory, env=cups.env,
                                     stdin=subprocess.DEVNULL, stderr=subprocess.PIPE,
                                     start_new_session=True)
            try:
                wait_until(lambda: os.path.exists(os.path.join(directory, "LPT1")),
                           "grocer-spool making LPT1", 10)
                time.sleep(0.5)  # its reader opens the pipe
                self.assertEqual(listings.print_listings(GROCER, directory), 0)
                wait_until(lambda: len(glob.glob(os.path.join(cups.out, "*.pdf"))) >= 2,
                           "two PDF jobs", 120)
                wait_until(lambda: not cups.unfinished_jobs(), "the jobs finishing", 60)
            finally:
                spool.send_signal(signal.SIGTERM)
                told = spool.communicate(timeout=10)[1].decode()
            self.assertEqual(spool.returncode, 0)
            self.assertEqual(told, 'grocer-spool: "Price list %s" went to the printer %s\n'
                             'grocer-spool: "Grocery list %s" went to the printer %s\n'
                             % (time.strftime("%m-%d-%y"), PRINTER, listings.DATE, PRINTER))
            pdfs = sorted(glob.glob(os.path.join(cups.out, "*.pdf")), key=job_number)
            if os.environ.get("GROCER_CUPS_KEEP"):  # a directory to keep the jobs in
                for pdf in pdfs:
                    shutil.copy(pdf, os.environ["GROCER_CUPS_KEEP"])
            self.assertEqual(len(pdfs), 2, pdfs)
            titles = ("Price list " + time.strftime("%m-%d-%y"),
                      "Grocery list " + listings.DATE)
            for pdf, listing, what, job_title in zip(pdfs, printed, ("option 8", "option 4"),
                                                     titles):
                with self.subTest(listing=what):
                    self.assertEqual(title(pdf), job_title)  # as the print queue shows it
                    pages = expected_pages(listing)
                    self.assertEqual(page_count(pdf), len(pages))
                    read = read_pages(pdf, work)
                    for number, (text, expected) in enumerate(zip(read, pages)):
                        with self.subTest(page=number + 1):
                            self.assertEqual(words(text), words(expected),
                                             "page %d read back as:\n%s" % (number + 1, text))
                    # The accent exactly: the code page was converted.
                    self.assertIn("Café au Lait", read[0])
            # A printer this CUPS does not have is said at once, in lpstat's words too.
            elsewhere = os.path.join(work, "elsewhere")
            os.mkdir(elsewhere)
            refused = subprocess.run([SPOOL, "-d", "MyPrinter"], cwd=elsewhere, env=cups.env,
                                     stdin=subprocess.DEVNULL, capture_output=True, text=True,
                                     timeout=30)
            self.assertEqual((refused.returncode, refused.stderr), (3, (
                "grocer-spool: there is no printer MyPrinter; lpstat -p lists the printers, "
                "name one with -d\n"
                "  (lpstat: Invalid destination name in list \"MyPrinter\".)\n")))
            self.assertEqual(os.listdir(elsewhere), [])
        self.assertFalse(os.path.exists(INSTANCE_CONF))


report = listings.terminal_lines


def print_listing(t, option):
    t.type(option)
    t.wait_for(QUESTIONS[option])
    t.type("p")
    t.wait_for(MENU)


def read(path):
    with open(path, "rb") as f:
        return f.read()


class WhatTheUserIsTold(unittest.TestCase):
    """The printer paused or refusing jobs, its queue removed while the program runs,
    grocer-spool killed, no grocer-spool at all: the listings end up printed, kept
    beside the lists or in the file LPT1, the program's screen is never written over,
    and the terminal says what became of each listing and what to do."""

    def setUp(self):
        self.today = time.strftime("%m-%d-%y")
        self.cups = PrivateCups()
        self.cups.__enter__()
        self.addCleanup(self.cups.close)
        self.on_file = self.listings_on_a_file()

    def folder(self, prefix):
        path = tempfile.mkdtemp(prefix="grocer-cups-" + prefix)
        self.addCleanup(shutil.rmtree, path, True)
        listings.set_up(path)
        return path

    def listings_on_a_file(self):
        directory = self.folder("file-")
        self.assertEqual(listings.print_listings(GROCER, directory), 0)
        return listings.split_listings(read(os.path.join(directory, "LPT1")))

    def lists(self, *more):
        return sorted(["GROCERS.DTA", listings.DATE + ".DAT", self.today + ".DAT", *more])

    def pdfs(self):
        return sorted(glob.glob(os.path.join(self.cups.out, "*.pdf")), key=job_number)

    def spooling(self, directory):
        """grocer-spool running the program, in a terminal."""
        return start([SPOOL, "-d", PRINTER, GROCER], cwd=directory, timeout=30,
                     env={"CUPS_SERVER": self.cups.socket})

    def test_a_paused_printer_is_named_and_its_listing_prints_once_it_is_resumed(self):
        self.cups.run("cupsdisable", PRINTER)
        directory = self.folder("paused-")
        with self.spooling(directory) as t:
            menu = to_menu(t, listings.DATE)
            print_listing(t, "4")
            wait_until(lambda: self.cups.unfinished_jobs(), "the job queued", 30)
            time.sleep(0.5)
            self.assertEqual(t.screen(), menu)
            t.type("0")
            self.assertEqual(t.exit_code(), 0)
            self.assertEqual(report(t.screen(joined=True)), [
                "grocer-spool: the printer %s is paused: listings wait in its queue until it "
                "is resumed; as root, cupsenable %s resumes it" % (PRINTER, PRINTER),
                'grocer-spool: "Grocery list %s" waits in the queue of the printer %s, which '
                "is paused; as root, cupsenable %s resumes it"
                % (listings.DATE, PRINTER, PRINTER)])
        self.assertEqual(self.pdfs(), [])
        self.cups.run("cupsenable", PRINTER)
        wait_until(lambda: self.pdfs() and not self.cups.unfinished_jobs(), "the job printed",
                   120)
        pdfs = self.pdfs()
        self.assertEqual(len(pdfs), 1)
        self.assertEqual(title(pdfs[0]), "Grocery list " + listings.DATE)
        self.assertEqual(page_count(pdfs[0]), len(expected_pages(self.on_file[1])))
        self.assertEqual(sorted(os.listdir(directory)), self.lists())  # LPT1 gone, as before

    def test_a_listing_refused_while_the_program_runs_is_kept_and_told(self):
        cases = [("the printer set to refuse jobs", ["cupsreject", PRINTER],
                  "the printer %s does not take jobs now; as root, cupsaccept %s lets it"
                  % (PRINTER, PRINTER),
                  'lp: Destination "%s" is not accepting jobs.' % PRINTER),
                 ("its queue removed", ["lpadmin", "-x", PRINTER],
                  "there is no printer %s; lpstat -p lists the printers, name one with -d"
                  % PRINTER,
                  "lp: Error - The printer or class does not exist.")]
        kept_name = "grocery-list-%s.txt" % listings.DATE
        for what, change, problem, lp_said in cases:
            with self.subTest(what):
                directory = self.folder("refused-")
                open(os.path.join(directory, "LPT1"), "wb").close()  # the program's, as made
                with self.spooling(directory) as t:
                    menu = to_menu(t, listings.DATE)
                    self.cups.run(*change)
                    print_listing(t, "4")
                    kept = os.path.join(directory, kept_name)
                    wait_until(lambda: os.path.exists(kept), "the listing kept", 30)
                    time.sleep(0.5)
                    self.assertEqual(t.screen(), menu)  # nothing written over it
                    t.type("0")
                    self.assertEqual(t.exit_code(), 0)
                    self.assertEqual(report(t.screen(joined=True)), listings.refusal_report(
                        problem, lp_said, kept_name, "lp -d %s %s" % (PRINTER, kept_name)))
                self.assertEqual(read(kept), listings.as_text_job(self.on_file[1]))
                self.assertEqual(sorted(os.listdir(directory)), self.lists("LPT1", kept_name))
                self.assertEqual(read(os.path.join(directory, "LPT1")), b"")  # as it was
                self.assertEqual(self.pdfs(), [])
                # As told, once the printer takes jobs again: the kept listing prints.
                if change[0] == "cupsreject":
                    self.cups.run("cupsaccept", PRINTER)
                else:
                    self.cups.run("lpadmin", "-p", PRINTER, "-v", "cups-pdf:/" + INSTANCE,
                                  "-E", "-P", PPD)
                self.cups.run("lp", "-d", PRINTER, kept)
                wait_until(lambda: self.pdfs() and not self.cups.unfinished_jobs(),
                           "the kept listing printed", 120)
                self.assertEqual(page_count(self.pdfs()[-1]),
                                 len(expected_pages(self.on_file[1])))
                for pdf in self.pdfs():
                    os.remove(pdf)

    def start_spooler(self, directory):
        spool = subprocess.Popen([SPOOL, "-d", PRINTER], cwd=directory, env=self.cups.env,
                                 stdin=subprocess.DEVNULL, stderr=subprocess.PIPE,
                                 start_new_session=True)
        self.addCleanup(lambda: spool.poll() is None and os.killpg(spool.pid, signal.SIGKILL))
        wait_until(lambda: os.path.exists(os.path.join(directory, "LPT1")),
                   "grocer-spool making LPT1", 10)
        time.sleep(0.5)  # its reader opens the pipe
        return spool

    def test_grocer_spool_killed_and_the_program_started_again(self):
        directory = self.folder("killed-")
        spool = self.start_spooler(directory)
        self.assertEqual(listings.print_listings(GROCER, directory, options=["8"]), 0)
        wait_until(lambda: self.pdfs() and not self.cups.unfinished_jobs(), "the job", 120)
        spool.send_signal(signal.SIGTERM)  # kill, as the user would
        self.assertEqual(spool.communicate(timeout=10)[1].decode(),
                         'grocer-spool: "Price list %s" went to the printer %s\n'
                         % (self.today, PRINTER))
        self.assertEqual(spool.returncode, 0)
        self.assertEqual(sorted(os.listdir(directory)), self.lists())  # no LPT1, as before
        # Started again, with no spooler: the listing goes to the file LPT1.
        self.assertEqual(listings.print_listings(GROCER, directory, options=["8"]), 0)
        self.assertEqual(read(os.path.join(directory, "LPT1")), self.on_file[0])
        self.assertEqual(len(self.pdfs()), 1)

    def test_a_pipe_left_behind_is_error_160_saying_what_to_do(self):
        directory = self.folder("left-")
        spool = self.start_spooler(directory)
        os.killpg(spool.pid, signal.SIGKILL)  # all at once: nothing could clean up
        spool.wait(timeout=10)
        spool.stderr.close()
        self.assertTrue(stat.S_ISFIFO(os.lstat(os.path.join(directory, "LPT1")).st_mode))
        with start([GROCER], cwd=directory, timeout=30) as t:
            to_menu(t, listings.DATE)
            t.type("8")
            t.wait_for(QUESTIONS["8"])
            t.type("p")
            self.assertEqual(t.exit_code(timeout=30), 160)
            self.assertTrue(all(t.restored().values()), t.restored())
            self.assertIn("Runtime error 160 at LPT1 (a pipe nothing reads: run grocer-spool, "
                          "or rm LPT1).", t.screen())
        self.assertEqual(sorted(os.listdir(directory)), self.lists("LPT1"))
        os.remove(os.path.join(directory, "LPT1"))  # as told
        self.assertEqual(listings.print_listings(GROCER, directory, options=["8"]), 0)
        self.assertEqual(read(os.path.join(directory, "LPT1")), self.on_file[0])
        self.assertEqual(self.pdfs(), [])


if __name__ == "__main__":
    missing = [tool for tool in TOOLS if shutil.which(tool) is None]
    missing += [] if os.path.exists(PPD) else [PPD]
    if missing:
        print("missing for the CUPS test: " + " ".join(missing))
        sys.exit(1)
    if os.geteuid() != 0:
        print("the CUPS test starts cupsd and needs root")
        sys.exit(1)
    unittest.main(verbosity=2)
