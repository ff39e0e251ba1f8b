#!/usr/bin/env python3
"""The layering check (scripts/layers) on a copy of the tree: the tree as it stands passes, and a
wrong include planted in it fails the run with the file, the line and the rule it breaks.

    test_layers.py SOURCE_DIR
"""

import os
import re
import shutil
import subprocess
import sys
import tempfile
import unittest

SOURCE_DIR = None


def run_check(root):
    result = subprocess.run([sys.executable, os.path.join(root, "scripts", "layers"), root],
                            capture_output=True, text=True)
    return result.returncode, result.stdout


def plant(path, line):
    """Puts line after the file's first include (or at its top) and gives its line number."""
    with open(path, encoding="utf-8") as source:
        lines = source.read().split("\n")
    at = next((i + 1 for i, text in enumerate(lines) if text.startswith("#include")), 0)
    lines.insert(at, line)
    os.makedirs(os.path.dirname(path), exist_ok=True)
    with open(path, "w", encoding="utf-8") as source:
        source.write("\n".join(lines))
    return at + 1


class LayersTest(unittest.TestCase):
    @classmethod
    def setUpClass(cls):
        cls.scratch = tempfile.mkdtemp(prefix="korrin-layers-")
        cls.root = os.path.join(cls.scratch, "tree")
        shutil.copytree(SOURCE_DIR, cls.root, symlinks=True,
                        ignore=shutil.ignore_patterns("build", ".git", "node_modules"))

    @classmethod
    def tearDownClass(cls):
        shutil.rmtree(cls.scratch)

    def test_the_tree_keeps_to_its_table(self):
        status, output = run_check(self.root)
        self.assertEqual((status, output), (0, ""))

    def test_a_planted_include_fails_with_its_file_line_and_rule(self):
        # (the file it is planted in, the include, the rule broken)
        cases = [
            # the Qt printer service reaching above the platform layer, as it once did
            ("platform/qt/QtPrinterService.h", "core/services/IReports.h",
             "platform/qt/ may not include core/ (LAYERS:"),
            # the document below the program
            ("document/DBDoc.h", "app/shell/MainFrame.h", "document/ may not include app/"),
            # the request server is free of Qt
            ("server/WebServer.cpp", "platform/qt/QtText.h",
             "server/ may not include platform/qt/"),
            # exchange has no windows
            ("exchange/MailExchange.h", "ui/framework/FitText.h",
             "exchange/ may not include ui/"),
            # the wire takes one header of the platform layer and no other
            ("wire/ByteStream.h", "platform/File.h", "wire/ may not include platform/"),
            # a list base reaching up to the filter window, as the defect list once did from
            # the framework
            ("ui/framework/lists/RecordListFrame.cpp", "ui/records/FilterFrame.h",
             "ui/framework/ may not include ui/records/"),
            # a record window opening a list window
            ("ui/records/RecordWindows.cpp", "ui/lists/DefectListFrame.h",
             "ui/records/ may not include ui/lists/"),
            # the report windows take three headers of the record windows and no other
            ("ui/reports/windows/ReportFrame.cpp", "ui/records/DefectFrame.h",
             "ui/reports/ may not include ui/records/"),
            # a header beside the file that belongs to a floor above
            ("ui/reports/Planted.h", "windows/ReportFrame.h", None),
        ]
        for file, include, rule in cases:
            with self.subTest(file=file, include=include):
                path = os.path.join(self.root, file)
                existed = os.path.exists(path)
                if existed:
                    with open(path, encoding="utf-8") as source:
                        kept = source.read()
                else:
                    with open(path, "w", encoding="utf-8") as source:
                        source.write("#pragma once\n")
                try:
                    line = plant(path, f'#include "{include}"')
                    status, output = run_check(self.root)
                    if rule is None:
                        # ui/reports may include its own windows: same floor, no fault
                        self.assertEqual((status, output), (0, ""))
                        continue
                    self.assertEqual(status, 1, output)
                    self.assertIn(f'{file}:{line}: #include "{include}": {rule}', output)
                    self.assertEqual(len(output.splitlines()), 1, output)
                finally:
                    if existed:
                        with open(path, "w", encoding="utf-8") as source:
                            source.write(kept)
                    else:
                        os.remove(path)

    def test_a_source_file_in_a_folder_without_a_rule_fails(self):
        path = os.path.join(self.root, "newfloor", "Thing.cpp")
        os.makedirs(os.path.dirname(path))
        try:
            with open(path, "w", encoding="utf-8") as source:
                source.write('#include "platform/File.h"\n')
            status, output = run_check(self.root)
            self.assertEqual(status, 1)
            self.assertIn("newfloor/Thing.cpp: no rule of LAYERS covers newfloor/", output)
        finally:
            shutil.rmtree(os.path.dirname(path))

    def test_a_rule_naming_a_floor_above_its_own_fails(self):
        table = os.path.join(self.root, "LAYERS")
        with open(table, encoding="utf-8") as source:
            kept = source.read()
        try:
            with open(table, "w", encoding="utf-8") as source:
                source.write(re.sub(r"^platform/qt:.*$", "platform/qt: platform core", kept,
                                    count=1, flags=re.MULTILINE))
            status, output = run_check(self.root)
            self.assertEqual(status, 1)
            self.assertIn("platform/qt may include only floors below its own, and core is not",
                          output)
        finally:
            with open(table, "w", encoding="utf-8") as source:
                source.write(kept)


if __name__ == "__main__":
    SOURCE_DIR = os.path.abspath(sys.argv.pop(1))
    unittest.main()
