"""The Windows save killed at random moments under Wine, both ways its processes end
(kill -9 of the program, wineserver -k of all), and two copies racing to save one file.

After every kill the file is read as the program reads it (a cut-off replace's proven
temporary put back first), by the next copy started in that folder: it must be there and
be, whole, the last version the killed copy said it saved or the one it was saving, and
its backup, whole, the version before it (none before the first save). Of
two copies that read the file and save at the same moment, one saves and the other finds
it changed meanwhile, never an error.
"""

import concurrent.futures
import os
import random
import shutil
import signal
import subprocess
import sys
import tempfile
import threading
import time
import unittest

SAVE_KILLS = os.environ.get("SAVE_KILLS", "")
WINE = os.environ.get("GROCER_WINE", "wine")
WINESERVER = os.environ.get("GROCER_WINESERVER", "wineserver")
PREFIX = os.environ.get("WINEPREFIX", "")
KILLS_EACH_WAY = int(os.environ.get("GROCER_KILLS_EACH_WAY", "100"))
RACES = int(os.environ.get("GROCER_RACES", "20"))
# Copies killed at once; the server's end ends every program of its prefix, so each of
# those copies has a prefix of its own (a prefix takes some 700 MB).
PARALLEL = 5
SERVERS = 3


def environment(prefix):
    return dict(os.environ, WINEPREFIX=prefix, WINEDEBUG="-all",
                WINEDLLOVERRIDES="mscoree,mshtml=")


def version_bytes(k):
    """What save_kills writes as version k."""
    lines = ["version %d" % k] + ["Item %d of version %d, 3.59" % (i, k)
                                  for i in range(60 + k % 90)]
    return "".join(line + "\r\n" for line in lines).encode()


def save_kills(args, folder, prefix, stderr=subprocess.DEVNULL):
    return subprocess.Popen([WINE, SAVE_KILLS] + args, cwd=folder, env=environment(prefix),
                            stdin=subprocess.DEVNULL, stdout=subprocess.PIPE, stderr=stderr)


class Saver:
    """save_kills saving for ever: what it read first, the last version it said it saved."""

    def __init__(self, folder, prefix):
        self.read_first = None
        self.backup = None
        self.saved = None
        self.process = save_kills(["save", "F.DAT"], folder, prefix)
        self.saving = threading.Event()
        self.reader = threading.Thread(target=self.read, daemon=True)
        self.reader.start()

    def read(self):
        for line in self.process.stdout:
            words = line.decode().split()
            if self.read_first is None:
                self.read_first = " ".join(words)
            elif words[:1] == ["backup"] and self.backup is None:
                self.backup = " ".join(words)
            if words[:1] == ["saved"]:
                self.saved = int(words[1])
                self.saving.set()
        self.saving.set()

    def end(self):
        self.process.wait(timeout=60)
        self.reader.join(timeout=60)
        self.process.stdout.close()


def kill_program(saver, prefix):
    saver.process.send_signal(signal.SIGKILL)


def kill_server(saver, prefix):
    subprocess.run([WINESERVER, "-k"], env=environment(prefix), check=False, timeout=60)


def killed_saves(folder, prefix, kill, rounds, seed):
    """Rounds of a copy started, saving, killed; the faults found, if any."""
    os.mkdir(folder)
    with open(os.path.join(folder, "F.DAT"), "wb") as f:
        f.write(version_bytes(0))
    rng = random.Random(seed)
    sound = ["read 0"]
    faults = []
    for number in range(rounds + 1):
        if number == rounds:
            # The last one only tells what the last kill left.
            check = save_kills(["check", "F.DAT"], folder, prefix)
            said = [line.strip() for line in check.communicate(timeout=60)[0].decode().splitlines()]
            found, backup = (said + [None, None])[:2]
            read_first, saved = ("read " + found if found.isdigit() else found), None
        else:
            saver = Saver(folder, prefix)
            saver.saving.wait(timeout=60)
            time.sleep(rng.uniform(0, 0.2))
            kill(saver, prefix)
            saver.end()
            read_first, backup, saved = saver.read_first, saver.backup, saver.saved
        if read_first not in sound:
            faults.append("%s after round %d: %r, not %r; folder %r" % (
                folder, number, read_first, sound, sorted(os.listdir(folder))))
            break
        read = int(read_first.split()[1])
        before = "backup %d" % (read - 1) if read > 0 else "backup none"
        if backup != before:
            faults.append("%s after round %d: %r with %r, not %r; folder %r" % (
                folder, number, read_first, backup, before, sorted(os.listdir(folder))))
            break
        last = int(read_first.split()[1]) if saved is None else saved
        sound = ["read %d" % last, "read %d" % (last + 1)]
    return faults


def boot(prefix):
    if not os.path.isdir(os.path.join(prefix, "drive_c")):
        subprocess.run([WINE, "wineboot", "-i"], env=environment(prefix),
                       stdin=subprocess.DEVNULL, capture_output=True, timeout=300)


def split(total, parts):
    return [total // parts + (1 if i < total % parts else 0) for i in range(parts)]


@unittest.skipUnless(SAVE_KILLS and PREFIX, "needs save_kills.exe and a Wine prefix")
class KilledSaves(unittest.TestCase):
    @classmethod
    def setUpClass(cls):
        cls.prefixes = [PREFIX] + ["%s-%d" % (PREFIX, i) for i in range(1, SERVERS)]
        with concurrent.futures.ThreadPoolExecutor(SERVERS) as pool:
            list(pool.map(boot, cls.prefixes))
        cls.base = tempfile.mkdtemp(prefix="grocer-save-kills-")

    @classmethod
    def tearDownClass(cls):
        for prefix in cls.prefixes:
            subprocess.run([WINESERVER, "-k"], env=environment(prefix), check=False,
                           timeout=60)
        shutil.rmtree(cls.base, ignore_errors=True)

    def kill_in_parallel(self, name, kill, prefixes):
        def worker(i):
            return killed_saves(os.path.join(self.base, "%s-%d" % (name, i)), prefixes[i], kill,
                                rounds[i], seed=len(name) * 100 + i)
        rounds = split(KILLS_EACH_WAY, len(prefixes))
        with concurrent.futures.ThreadPoolExecutor(len(prefixes)) as pool:
            return sum(pool.map(worker, range(len(prefixes))), [])

    def test_a_program_killed_in_a_save_leaves_the_old_file_or_the_new_one(self):
        self.assertEqual(self.kill_in_parallel("program", kill_program,
                                               [PREFIX] * PARALLEL), [])

    def test_wines_server_killed_in_a_save_leaves_the_old_file_or_the_new_one(self):
        self.assertEqual(self.kill_in_parallel("server", kill_server, self.prefixes), [])

    def race(self, folder):
        """Two copies that have read the file save it at once: what each said and wrote to
        its error stream, and the file after them."""
        os.mkdir(folder)
        with open(os.path.join(folder, "F.DAT"), "wb") as f:
            f.write(version_bytes(0))
        copies = [save_kills(["race", "F.DAT", "GO"], folder, PREFIX, subprocess.PIPE)
                  for _ in range(2)]
        ready = [c.stdout.readline().decode().strip() for c in copies]
        open(os.path.join(folder, "GO"), "w").close()  # both have read the file
        ended = [c.communicate(timeout=60) for c in copies]
        said = [r + out.decode().strip() if r != "ready" else out.decode().strip()
                for r, (out, _) in zip(ready, ended)]
        errors = [(c.returncode, err.decode(errors="replace").strip()[-300:])
                  for c, (_, err) in zip(copies, ended)]
        with open(os.path.join(folder, "F.DAT"), "rb") as f:
            return said, errors, f.read()

    def test_of_two_copies_saving_at_once_one_saves_and_the_other_finds_it_changed(self):
        faults = []
        for number in range(RACES):
            for attempt in range(3):
                said, errors, found = self.race(
                    os.path.join(self.base, "race-%d-%d" % (number, attempt)))
                # A copy that said nothing at all, and of which Wine reports no crash,
                # never ran the program's code (Wine on a busy machine can fail to start
                # one): that round did not race, and is run again.
                if not any(s == "" and "nhandled" not in e for s, (_, e) in zip(said, errors)):
                    break
                print("round %d: a copy that never started: %r" % (number, errors),
                      file=sys.stderr)
            whole = any(found == version_bytes(k) for k in range(1, 10))
            if sorted(said) != ["changed", "saved"] or not whole:
                faults.append("round %d: %r, then %r; exit codes and errors %r"
                              % (number, sorted(said), found[:20], errors))
        self.assertEqual(faults, [])


if __name__ == "__main__":
    unittest.main(verbosity=2)
