"""The layer checker: the real tree keeps the rule, and each kind of fault is caught."""

import os
import shutil
import sys
import tempfile
import unittest

HERE = os.path.dirname(os.path.abspath(__file__))
ROOT = os.path.join(HERE, "..", "..")
sys.path.insert(0, os.path.join(ROOT, "tools"))
import check_layers  # noqa: E402


def tree(test, files):
    top = tempfile.mkdtemp(prefix="grocer-layers-")
    test.addCleanup(shutil.rmtree, top, True)
    for folder in check_layers.BELOW:
        os.makedirs(os.path.join(top, folder))
    for side in check_layers.SIDES:
        os.makedirs(os.path.join(top, "platform", side))
    for name, text in files.items():
        os.makedirs(os.path.dirname(os.path.join(top, name)), exist_ok=True)
        with open(os.path.join(top, name), "w") as f:
            f.write(text)
    return top


class CheckLayers(unittest.TestCase):
    def test_the_source_tree_keeps_the_rule(self):
        self.assertEqual(check_layers.check(os.path.join(ROOT, "src")), [])

    def test_every_kind_of_fault_is_caught(self):
        base = {"platform/crt.h": "", "ui/popup_windows.h": "#include \"crt.h\"\n",
                "data/tables.h": "", "list/list_forms.h": "",
                "platform/posix/printer.h": "", "platform/windows/printer.h": "",
                "platform/windows/win32.h": "#include <windows.h>\n"}
        cases = [
            ("data/a.cpp", '#include "../ui/popup_windows.h"\n', "include project headers by bare name"),
            ("data/a.cpp", '#include "popup_windows.h"\n', "data/ may not include ui/"),
            ("ui/a.cpp", '#include "list_forms.h"\n', "ui/ may not include list/"),
            ("database/a.cpp", '#include "list_forms.h"\n', "database/ may not include list/"),
            ("ui/a.cpp", "#include <curses.h>\n", "only src/platform/ includes system headers"),
            ("data/a.cpp", "#include <sys/stat.h>\n", "only src/platform/ includes system headers"),
            ("shell/a.cpp", '#include "nowhere.h"\n', "no such header in src/"),
            ("data/a.cpp", '#include "crt.h"\n', "data/ draws nothing"),
            ("ui/a.cpp", "#include <windows.h>\n", "only src/platform/ includes system headers"),
            ("platform/a.cpp", "#include <unistd.h>\n",
             "only src/platform/posix/ includes POSIX or curses headers"),
            ("platform/a.cpp", "#include <ncursesw/curses.h>\n",
             "only src/platform/posix/ includes POSIX or curses headers"),
            ("platform/windows/a.cpp", "#include <sys/stat.h>\n",
             "only src/platform/posix/ includes POSIX or curses headers"),
            ("platform/a.cpp", "#include <Windows.h>\n",
             "only src/platform/windows/ includes Windows headers"),
            ("platform/posix/a.cpp", "#include <io.h>\n",
             "only src/platform/windows/ includes Windows headers"),
            ("platform/a.cpp", '#include "win32.h"\n', "platform/ may not include platform/windows/"),
            ("platform/a.cpp", '#include "printer.h"\n', "platform/ may not include platform/posix/"),
            ("platform/posix/a.cpp", '#include "win32.h"\n',
             "platform/posix/ may not include platform/windows/"),
            ("ui/a.cpp", '#include "win32.h"\n', "ui/ may not include platform/windows/"),
            ("platform/other/a.cpp", "", "not in a layer folder"),
        ]
        for name, text, fault in cases:
            with self.subTest(name=name, text=text):
                faults = check_layers.check(tree(self, {**base, name: text}))
                self.assertEqual(len(faults), 1, faults)
                self.assertIn(fault, faults[0])
        self.assertEqual(check_layers.check(tree(self, {
            **base, "platform/posix/a.cpp": "#include <curses.h>\n#include \"printer.h\"\n",
            "platform/windows/b.cpp": "#include <windows.h>\n#include \"printer.h\"\n"
                                      "#include \"crt.h\"\n",
            "list/b.cpp": '#include "popup_windows.h"\n', "ui/b.cpp": '#include "tables.h"\n'})), [])

    def test_a_folder_below_a_layer_is_that_layer(self):
        base = {"platform/crt.h": "", "ui/popup_windows.h": ""}
        os_side = tree(self, {**base})
        os.makedirs(os.path.join(os_side, "platform", "posix"), exist_ok=True)
        for name, text in {"platform/posix/files.h": "#include <fcntl.h>\n",
                           "platform/posix/files.cpp": '#include "files.h"\n#include "crt.h"\n'
                           }.items():
            with open(os.path.join(os_side, name), "w") as f:
                f.write(text)
        self.assertEqual(check_layers.check(os_side), [])
        with open(os.path.join(os_side, "platform", "posix", "bad.cpp"), "w") as f:
            f.write('#include "popup_windows.h"\n')
        faults = check_layers.check(os_side)
        self.assertEqual(len(faults), 1, faults)
        self.assertIn("platform/ may not include ui/", faults[0])


if __name__ == "__main__":
    unittest.main()
