"""The README's quick start, followed word for word in a fresh Debian as root without sudo.

A minimal Debian 12 (debootstrap --variant=minbase) is made in a scratch folder from the
archive that this machine's own apt uses (its address is read from /etc/apt, so that none
is written here). Inside it, as root: the quick start's package line, then its first
command, which builds and starts the program (in tmux: the keys that take today's date,
then "0"; it must start and end with 0), then its second, which builds and runs every
test. Every test must pass and none may be skipped. Then the README's install command
(as root, under /usr/local): `man grocer` must show the page, saying on its first screen
where printed listings go, and `man grocer-spool` its own; and the README's command that
removes what was installed must leave nothing of it, its folders under share/doc
included. The commands are read from the README, so that a README that no longer works as
written fails here.

    python3 tests/package/quick_start_in_fresh_debian.py

Needs root, debootstrap, unshare and the network. The downloaded packages are kept in
GROCER_QUICK_START_CACHE (default /var/cache/grocer-quick-start) for the next run. The
mounts live in a mount namespace of their own and are all unmounted at the end, also when
a step fails; the scratch folder is removed unless GROCER_QUICK_START_KEEP is set.
"""

import glob
import os
import re
import shlex
import shutil
import signal
import subprocess
import sys
import tempfile
import time

SOURCE = os.path.abspath(os.path.join(os.path.dirname(os.path.abspath(__file__)), "..", ".."))
SUITE = "bookworm"
CACHE = os.environ.get("GROCER_QUICK_START_CACHE", "/var/cache/grocer-quick-start")
TREE = "/root/grocer"  # where the source tree goes, inside the fresh Debian
# A root shell's environment on a fresh machine.
ROOT_ENV = {"HOME": "/root", "USER": "root", "LOGNAME": "root", "SHELL": "/bin/bash",
            "TERM": "xterm-256color",
            "PATH": "/usr/local/sbin:/usr/local/bin:/usr/sbin:/usr/bin:/sbin:/bin"}
# What the first command shows on its way, and the keys that go on from each.
FIRST_RUN = [("Use arrow keys to view or select previous grocery dates", "Enter"),
             ("Hit <ENTER> To Accept Selected Date Or", "Enter"),
             ("Enter The Number Of The Desired Function.", "0")]


class Failure(Exception):
    pass


def log(text):
    print("quick start: " + text, flush=True)


def quick_start(readme):
    """The package line and the two commands of the README's quick start."""
    section = re.search(r"^## Quick start\n(.*?)^## ", readme, re.M | re.S)
    if not section:
        raise Failure("the README has no section 'Quick start'")
    blocks = re.findall(r"^```sh\n(.*?)^```", section.group(1), re.M | re.S)
    lines = [[line for line in block.split("\n") if line.strip() and not line.startswith("#")]
             for block in blocks]
    if len(lines) < 2 or len(lines[0]) != 1 or len(lines[1]) != 2:
        raise Failure("the quick start should hold a block with the package line and one "
                      "with two commands; it has %r" % lines)
    return lines[0][0], lines[1][0], lines[1][1]


def install_steps(readme):
    """The README's install command as root, and the one that removes what it installed."""
    section = re.search(r"^## Installing\n(.*?)^## ", readme, re.M | re.S)
    if not section:
        raise Failure("the README has no section 'Installing'")
    blocks = re.findall(r"^```sh\n(.*?)^```", section.group(1), re.M | re.S)
    if len(blocks) < 2:
        raise Failure("the README's Installing should hold the install commands and the one "
                      "that removes what they installed; it has %r" % blocks)
    install = blocks[0].split("\n")[0].split("#")[0].strip()
    return install, blocks[1].strip()


def debian_archive():
    """The address of the Debian archive that this machine's apt takes the suite from."""
    for path in sorted(glob.glob("/etc/apt/sources.list.d/*.sources")):
        with open(path) as f:
            for stanza in re.split(r"\n\s*\n", f.read()):
                fields = dict(re.findall(r"^([\w-]+):[ \t]*(.*)$", stanza, re.M))
                if ("deb" in fields.get("Types", "").split()
                        and SUITE in fields.get("Suites", "").split()
                        and fields.get("Enabled", "yes") != "no"):
                    return fields["URIs"].split()[0]
    for path in ["/etc/apt/sources.list"] + sorted(glob.glob("/etc/apt/sources.list.d/*.list")):
        if not os.path.exists(path):
            continue
        with open(path) as f:
            for line in f:
                words = re.sub(r"\[[^]]*\]", "", line.split("#")[0]).split()
                if len(words) >= 3 and words[0] == "deb" and words[2] == SUITE:
                    return words[1]
    raise Failure("this machine's apt names no Debian archive for " + SUITE)


def run(command, **options):
    log("$ " + " ".join(shlex.quote(part) for part in command))
    result = subprocess.run(command, **options)
    if result.returncode != 0:
        raise Failure("%s ended with %d" % (command[0], result.returncode))
    return result


class FreshDebian:
    """A minimal Debian in a scratch folder, with what a running system has mounted."""

    def __init__(self, root):
        self.root = root
        self.mounts = []

    def path(self, inside):
        return os.path.join(self.root, inside.lstrip("/"))

    def make(self):
        os.makedirs(os.path.join(CACHE, "debootstrap"), exist_ok=True)
        run(["debootstrap", "--variant=minbase",
             "--cache-dir=" + os.path.join(CACHE, "debootstrap"), SUITE, self.root,
             debian_archive()], stdout=subprocess.DEVNULL)

    def mount(self):
        os.makedirs(os.path.join(CACHE, "archives", "partial"), exist_ok=True)
        # Its root a mount point, as a running system's is: tests that make a mount
        # namespace of their own (a small file system for a full disk) need one.
        self.mount_at("/", "--bind", self.root)
        self.mount_at("/proc", "-t", "proc", "proc")
        self.mount_at("/dev/pts", "-t", "devpts", "-o", "newinstance,ptmxmode=0666", "devpts")
        self.mount_at("/dev/shm", "-t", "tmpfs", "tmpfs")
        # The packages downloaded, for the next run.
        self.mount_at("/var/cache/apt/archives", "--bind", os.path.join(CACHE, "archives"))
        ptmx = self.path("/dev/ptmx")
        if os.path.lexists(ptmx):
            os.remove(ptmx)
        os.symlink("pts/ptmx", ptmx)

    def mount_at(self, inside, *how):
        target = self.path(inside)
        os.makedirs(target, exist_ok=True)
        subprocess.run(["mount", *how, target], check=True)
        self.mounts.append(target)

    def unmount(self):
        """Ends every process still in the fresh Debian, then unmounts all."""
        for pid in self.processes():
            try:
                os.kill(pid, 9)
            except ProcessLookupError:
                pass
        for target in reversed(self.mounts):
            if subprocess.run(["umount", target]).returncode != 0:
                subprocess.run(["umount", "-l", target])
        left = [target for target in self.mounts if os.path.ismount(target)]
        self.mounts = []
        return left

    def processes(self):
        found = []
        for entry in os.listdir("/proc"):
            if entry.isdigit():
                try:
                    if os.readlink("/proc/%s/root" % entry) == self.root:
                        found.append(int(entry))
                except OSError:
                    pass
        return found

    def copy_source_tree(self):
        """The files of the source tree as they are now, as a user's checkout has them."""
        names = subprocess.run(["git", "ls-files", "-z"], cwd=SOURCE, check=True,
                               capture_output=True).stdout.split(b"\0")
        for name in filter(None, names):
            name = name.decode()
            source, target = os.path.join(SOURCE, name), self.path(TREE + "/" + name)
            if os.path.lexists(source):
                os.makedirs(os.path.dirname(target), exist_ok=True)
                shutil.copy2(source, target, follow_symlinks=False)

    def shell(self, command, env=(), **options):
        """Runs a command as root does in a login shell, from the top of the source tree."""
        return subprocess.run(
            ["chroot", self.root, "/usr/bin/env", "-i",
             *("%s=%s" % item for item in {**ROOT_ENV, **dict(env)}.items()),
             "/bin/bash", "-c", "cd %s && %s" % (TREE, command)], **options)

    def tmux(self, *args):
        return self.shell(shlex.join(["tmux", "-L", "quickstart", "-f", "/tmp/tmux.conf",
                                      *args]), capture_output=True, text=True)


def install_packages(debian, line):
    log("the package line: " + line)
    # apt-get asks whether to go on: the user's "y".
    result = debian.shell(line, input="y\n", text=True, env={"DEBIAN_FRONTEND": "noninteractive"})
    if result.returncode != 0:
        raise Failure("the package line ended with %d" % result.returncode)


def start_and_end_the_program(debian, command):
    """The first command in a 25-row tmux: it builds, then the program must show its
    screens, take the keys and end with exit code 0."""
    log("the first command, in tmux: " + command)
    with open(debian.path("/tmp/tmux.conf"), "w") as f:
        f.write("set -g status off\nset -g remain-on-exit on\nset -g escape-time 0\n")
    pane = "%s; echo $? > /tmp/first.exit" % command
    result = debian.tmux("new-session", "-d", "-x", "80", "-y", "25", "-c", TREE,
                         "bash -c %s; sleep 100000" % shlex.quote(pane))
    if result.returncode != 0:
        raise Failure("tmux did not start: " + result.stderr)
    exit_file = debian.path("/tmp/first.exit")
    for shown, key in FIRST_RUN:
        deadline = time.monotonic() + 900  # the build comes first
        while shown not in debian.tmux("capture-pane", "-p").stdout:
            if os.path.exists(exit_file) or time.monotonic() > deadline:
                raise Failure("the first command did not show %r; the screen:\n%s"
                              % (shown, debian.tmux("capture-pane", "-p", "-S", "-50").stdout))
            time.sleep(0.5)
        log("the program shows %r; key %s" % (shown, key))
        debian.tmux("send-keys", key)
    deadline = time.monotonic() + 30
    while not os.path.exists(exit_file) or not open(exit_file).read().strip():
        if time.monotonic() > deadline:
            raise Failure("the program did not end after 0")
        time.sleep(0.2)
    code = int(open(exit_file).read())
    debian.tmux("kill-server")
    if code != 0:
        raise Failure("the first command ended with %d" % code)
    log("the program started and ended with 0")


def run_every_test(debian, command):
    log("the second command: " + command)
    result = debian.shell(command, capture_output=True, text=True)
    sys.stdout.write(result.stdout[-6000:] + result.stderr[-3000:])
    if result.returncode != 0:
        raise Failure("the second command ended with %d" % result.returncode)
    if "tests did not run" in result.stdout:
        raise Failure("tests were skipped:\n" + result.stdout.split("tests did not run")[1])
    # A test script may skip cases of its own; the log of the run holds every output.
    with open(debian.path(TREE + "/build/Testing/Temporary/LastTest.log"),
              errors="replace") as f:
        skipped = [line for line in f if re.search(r"\[  SKIPPED \]|\.\.\. skipped|: skipped$",
                                                   line)]
    if skipped:
        raise Failure("tests skipped cases:\n" + "".join(skipped))
    summary = re.search(r"\d+% tests passed.*", result.stdout)
    log("every test ran and passed: " + (summary.group(0) if summary else "?"))


def install_and_read_the_manual(debian, install, remove):
    log("installing: " + install)
    if debian.shell(install, stdout=subprocess.DEVNULL).returncode != 0:
        raise Failure("the install command failed")
    for page, first_screen in [("grocer", ["grocer - plan grocery shopping",
                                          "Printed listings are added to the file LPT1"]),
                               ("grocer-spool", ["grocer-spool - print the listings of grocer"])]:
        result = debian.shell("man " + page, env={"MANWIDTH": "80"}, capture_output=True,
                              text=True)
        screen = " ".join(" ".join(result.stdout.split("\n")[:24]).split())
        missing = [text for text in first_screen if text not in screen]
        if result.returncode != 0 or missing:
            raise Failure("man %s ended with %d, without %r on its first screen:\n%s%s"
                          % (page, result.returncode, missing, result.stdout[:2000],
                             result.stderr))
        log("man %s shows the page" % page)
    with open(debian.path(TREE + "/build/install_manifest.txt")) as f:
        installed = f.read().split()
    log("removing: " + remove)
    if debian.shell(remove).returncode != 0:
        raise Failure("the command that removes what was installed failed")
    left = [path for path in installed + ["/usr/local/share/doc/grocer"]
            if os.path.lexists(debian.path(path))]
    if left:
        raise Failure("removing what was installed left " + " ".join(left))
    log("installed, read and removed")


def stop(number, _frame):
    raise Failure("stopped by signal %d" % number)


def main():
    if os.geteuid() != 0:
        print("the quick start in a fresh Debian needs root (debootstrap, chroot, mount)")
        return 1
    missing = [tool for tool in ["debootstrap", "unshare", "chroot", "git"]
               if shutil.which(tool) is None]
    if missing:
        print("missing for the quick start in a fresh Debian: " + " ".join(missing))
        return 1
    if os.environ.get("GROCER_QUICK_START_NAMESPACE") != "1":
        # Every mount made from here on is this run's alone and goes with it; the same
        # process goes on, so that a signal sent to it still reaches the clean-up.
        os.environ["GROCER_QUICK_START_NAMESPACE"] = "1"
        os.execvp("unshare", ["unshare", "--mount", "--propagation", "private",
                              sys.executable, os.path.abspath(__file__)])
    signal.signal(signal.SIGTERM, stop)
    signal.signal(signal.SIGHUP, stop)
    with open(os.path.join(SOURCE, "README.md")) as f:
        readme = f.read()
    package_line, first, second = quick_start(readme)
    install, remove = install_steps(readme)
    started = time.monotonic()
    root = tempfile.mkdtemp(prefix="grocer-fresh-debian-", dir="/var/tmp")
    os.chmod(root, 0o755)
    debian = FreshDebian(root)
    try:
        debian.make()
        log("a fresh Debian in %s after %.0f s" % (root, time.monotonic() - started))
        debian.mount()
        debian.copy_source_tree()
        install_packages(debian, package_line)
        start_and_end_the_program(debian, first)
        run_every_test(debian, second)
        install_and_read_the_manual(debian, install, remove)
    except Failure as failure:
        print("quick start: FAILED: %s" % failure, flush=True)
        return 1
    finally:
        left = debian.unmount()
        if left:  # never remove what is mounted there (the package cache)
            log("still mounted, so %s stays: %s" % (root, " ".join(left)))
        elif os.environ.get("GROCER_QUICK_START_KEEP"):
            log("kept " + root)
        else:
            shutil.rmtree(root, ignore_errors=True)
    log("followed word for word in %.0f s" % (time.monotonic() - started))
    return 0


if __name__ == "__main__":
    sys.exit(main())
