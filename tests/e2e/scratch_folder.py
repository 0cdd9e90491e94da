"""A scratch folder for real-terminal tests: made for one test and removed after it, with
the file helpers the tests share."""

import os
import shutil
import tempfile


class ScratchFolder:
    def __init__(self, test, prefix):
        self.dir = tempfile.mkdtemp(prefix=prefix)
        test.addCleanup(shutil.rmtree, self.dir, True)

    def path(self, name):
        return os.path.join(self.dir, name)

    def write(self, name, data):
        with open(self.path(name), "wb") as f:
            f.write(data)

    def read(self, name):
        with open(self.path(name), "rb") as f:
            return f.read()

    def hidden(self, folder="."):
        """The hidden names in the folder (or one below it): what a save may leave."""
        return sorted(n for n in os.listdir(self.path(folder)) if n.startswith("."))
