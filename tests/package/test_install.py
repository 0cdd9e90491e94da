"""cmake --install, with a prefix and with DESTDIR, installs the program, its spooler
script, their manuals and the documents, and nothing else; what it installs runs; and the
README's command that removes it leaves none of it, its documents' folder included."""

import os
import re
import shlex
import shutil
import subprocess
import sys
import tempfile
import unittest

CMAKE = os.environ.get("CMAKE_COMMAND", "cmake")
BUILD = os.environ.get("GROCER_BUILD_DIR", "")
SOURCE = os.environ.get("GROCER_SOURCE_DIR", "")
VERSION = os.environ.get("GROCER_VERSION", "")

# installed path: (source file it is a copy of, or None for the built program; executable)
INSTALLED = {
    "bin/grocer": (None, True),
    "bin/grocer-spool": ("scripts/grocer-spool", True),
    "share/man/man1/grocer.1": ("man/grocer.1", False),
    "share/man/man1/grocer-spool.1": ("man/grocer-spool.1", False),
    "share/doc/grocer/README.md": ("README.md", False),
    "share/doc/grocer/GROCERS.DTA": ("examples/GROCERS.DTA", False),
}


def read(path):
    with open(path, "rb") as f:
        return f.read()


def files_under(root):
    return sorted(os.path.relpath(os.path.join(d, name), root)
                  for d, _, names in os.walk(root) for name in names)


class Install(unittest.TestCase):
    def install(self, prefix, destdir=None):
        root = tempfile.mkdtemp(prefix="grocer-install-")
        self.addCleanup(shutil.rmtree, root, True)
        env = dict(os.environ)
        if destdir is not None:
            env["DESTDIR"] = os.path.join(root, destdir)
        target = prefix if destdir is not None else os.path.join(root, prefix)
        subprocess.run([CMAKE, "--install", BUILD, "--prefix", target], env=env, check=True,
                       stdout=subprocess.DEVNULL)
        return root, target

    def check_tree(self, base):
        self.assertEqual(files_under(base), sorted(INSTALLED))
        for path, (source, executable) in INSTALLED.items():
            with self.subTest(path=path):
                full = os.path.join(base, path)
                self.assertEqual(os.access(full, os.X_OK), executable)
                if source is not None:
                    self.assertEqual(read(full), read(os.path.join(SOURCE, source)))

    def test_prefix(self):
        _, prefix = self.install("usr-local")
        self.check_tree(prefix)
        result = subprocess.run([os.path.join(prefix, "bin/grocer"), "--version"],
                                capture_output=True, text=True)
        self.assertEqual((result.returncode, result.stdout), (0, "grocer %s\n" % VERSION))
        result = subprocess.run([os.path.join(prefix, "bin/grocer-spool"), "--help"],
                                capture_output=True, text=True)
        self.assertEqual(result.returncode, 0)
        self.assertTrue(result.stdout.startswith("usage: grocer-spool"))

    def test_destdir(self):
        root, _ = self.install("/usr", destdir="stage")
        self.check_tree(os.path.join(root, "stage", "usr"))
        self.assertEqual(os.listdir(os.path.join(root, "stage")), ["usr"])

    def test_the_readmes_removal_leaves_nothing(self):
        _, prefix = self.install("home-local")
        with open(os.path.join(SOURCE, "README.md")) as f:
            section = re.search(r"^## Installing\n(.*?)^## ", f.read(), re.M | re.S).group(1)
        removal = re.findall(r"^```sh\n(.*?)^```", section, re.M | re.S)[1].strip()
        manifest = os.path.join(BUILD, "install_manifest.txt")
        removal = removal.replace("build/install_manifest.txt", shlex.quote(manifest))
        subprocess.run(["sh", "-c", removal], check=True)
        self.assertEqual(files_under(prefix), [])
        self.assertFalse(os.path.exists(os.path.join(prefix, "share/doc/grocer")))


if __name__ == "__main__":
    unittest.main(verbosity=2)
