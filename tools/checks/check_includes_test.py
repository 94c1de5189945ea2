#!/usr/bin/env python3
"""Tests of check_includes.py on copies of the tree: the check passes on the
project's own base layer, and fails, naming the file and line, once a wrong
include is planted in it. Run by CTest; takes the source root as its argument
(default: the folder above this script)."""
import os
import shutil
import subprocess
import sys
import tempfile
import unittest

HERE = os.path.dirname(os.path.abspath(__file__))
CHECKER = os.path.join(HERE, "check_includes.py")
ROOT = os.path.dirname(os.path.dirname(HERE))


def run_checker(root):
    result = subprocess.run([sys.executable, CHECKER, root], capture_output=True, text=True)
    return result.returncode, result.stdout + result.stderr


def plant(root, rel, include):
    """Adds an include line after the first line of a file of the copy.
    Returns the line number it went to and the file's former text."""
    path = os.path.join(root, rel)
    with open(path, encoding="utf-8") as f:
        text = f.read()
    lines = text.split("\n")
    lines.insert(1, f"#include {include}")
    with open(path, "w", encoding="utf-8") as f:
        f.write("\n".join(lines))
    return 2, text


def restore(root, rel, text):
    with open(os.path.join(root, rel), "w", encoding="utf-8") as f:
        f.write(text)


class BaseLayerCopy(unittest.TestCase):
    """Each test works on its own copy of base/."""

    def setUp(self):
        self.root = tempfile.mkdtemp(prefix="vh_includes_")
        shutil.copytree(os.path.join(ROOT, "base"), os.path.join(self.root, "base"))

    def tearDown(self):
        shutil.rmtree(self.root, ignore_errors=True)

    def test_the_base_layer_as_it_is_passes(self):
        code, output = run_checker(self.root)
        self.assertEqual(code, 0, output)

    def test_a_planted_wrong_include_fails_with_its_file_and_line(self):
        # (file, planted include, words the complaint must carry)
        cases = [
            ("base/rtl/str.cpp", '"base/compress/cmpapi.h"', "above the runtime core"),
            ("base/rtl/array.h", '"base/rtl/file.h"', "above the runtime core"),
            ("base/rtl/log.cpp", '"base/rtl/exe/exearchive.h"', "above the runtime core"),
            ("base/rtl/hash.cpp", '"base/os/osreg.h"', "above the runtime core"),
            ("base/rtl/crc.cpp", '"base/os/exe.h"', "above the runtime core"),
            ("base/os/win32/osfile.cpp", '"base/services/url.h"', "above the platform layer"),
            ("base/os/osalloc.h", '"base/rtl/exe/filetable.h"', "above the platform layer"),
            ("base/compress/cmpapi.cpp", '"base/rtl/file.h"',
             "above the compressor, ciphers and services"),
            ("base/services/url.cpp", '"base/os/win32/exe/exe_int.h"',
             "above the compressor, ciphers and services"),
            ("base/rtl/exe/exearchive.cpp", '"base/os/win32/install/install_int.h"',
             "above the file front end and archive"),
            ("base/rtl/cmd.cpp", '"base/os/win32/exe/exe_int.h"',
             "above the file front end and archive"),
            ("base/rtl/str.cpp", "<windows.h>", "outside the platform layer"),
            ("base/rtl/str.cpp", '"engine/event/event.h"', None),
        ]
        for rel, include, words in cases:
            with self.subTest(file=rel, include=include):
                if include.startswith('"engine/'):
                    os.makedirs(os.path.join(self.root, "engine/event"), exist_ok=True)
                    open(os.path.join(self.root, "engine/event/event.h"), "w").close()
                    words = "a higher layer"
                line, text = plant(self.root, rel, include)
                code, output = run_checker(self.root)
                self.assertEqual(code, 1, output)
                target = include.strip('<>"')
                self.assertIn(f"{rel}:{line}: includes {target}", output)
                self.assertIn(words, output)
                self.assertEqual(len(output.strip().splitlines()), 1, output)
                restore(self.root, rel, text)

    def test_a_new_folder_of_base_must_be_placed_in_the_order(self):
        folder = os.path.join(self.root, "base/newpart")
        os.makedirs(folder)
        with open(os.path.join(folder, "thing.cpp"), "w") as f:
            f.write('#include "base/rtl/array.h"\n')
        code, output = run_checker(self.root)
        self.assertEqual(code, 1, output)
        self.assertIn("base/newpart/thing.cpp belongs to no part of base", output)

    def test_tests_may_include_across_the_order(self):
        plant(self.root, "base/rtl/str_test.cpp", '"base/rtl/exe/filetable.h"')
        code, output = run_checker(self.root)
        self.assertEqual(code, 0, output)


if __name__ == "__main__":
    if len(sys.argv) > 1 and not sys.argv[1].startswith("-"):
        ROOT = os.path.abspath(sys.argv.pop(1))
    unittest.main(verbosity=1)
