#!/usr/bin/python3
"""Checks the bundled dictionary source and the file built from it."""
import os
import re
import subprocess
import sys
import unittest

SOURCE, FIELDS, TOOL, BUILT = sys.argv[1:5]

FORBIDDEN_IN_SLC = re.compile(r"[.\s]")


def read_source():
    with open(SOURCE, encoding="utf-8") as f:
        return [line.rstrip("\n") for line in f]


class Source(unittest.TestCase):
    def setUp(self):
        self.lines = read_source()
        with open(FIELDS, encoding="utf-8") as f:
            self.fields = {l.strip() for l in f if l.strip() and not l.startswith("#")}

    def test_every_line_is_an_entry_of_one_to_nine_senses(self):
        for n, line in enumerate(self.lines, 1):
            cells = line.split("\t")
            self.assertEqual((len(cells) - 1) % 3, 0, f"line {n}: {line}")
            self.assertTrue(1 <= (len(cells) - 1) // 3 <= 9, f"line {n}: {line}")

    def test_texts_are_clean_and_gbk(self):
        for n, line in enumerate(self.lines, 1):
            for cell in line.split("\t"):
                self.assertTrue(cell, f"line {n}: an empty cell")
                self.assertEqual(cell, cell.strip(), f"line {n}: blanks around {cell!r}")
                self.assertFalse(any(ord(c) < 32 for c in cell), f"line {n}: control character")
                cell.encode("gbk")  # raises for a character GBK lacks

    def test_abbreviations_have_no_dots_or_blanks_and_are_unique(self):
        seen = set()
        for n, line in enumerate(self.lines, 1):
            slc = line.split("\t")[0]
            self.assertIsNone(FORBIDDEN_IN_SLC.search(slc), f"line {n}: {slc!r}")
            self.assertNotIn(slc, seen, f"line {n}: {slc} twice")
            seen.add(slc)

    def test_fields_come_from_the_list_and_senses_are_not_repeated(self):
        for n, line in enumerate(self.lines, 1):
            cells = line.split("\t")
            senses = [tuple(cells[i:i + 3]) for i in range(1, len(cells), 3)]
            for sense in senses:
                self.assertIn(sense[2], self.fields, f"line {n}: field {sense[2]!r}")
            self.assertEqual(len(senses), len(set(senses)), f"line {n}: a sense twice")

    def test_breadth(self):
        self.assertGreaterEqual(len(self.lines), 1500)
        used = {}
        for line in self.lines:
            cells = line.split("\t")
            for field in set(cells[3::3]):
                used[field] = used.get(field, 0) + 1
        substantial = [f for f, count in used.items() if count >= 20]
        self.assertGreaterEqual(len(substantial), 15, used)


class Built(unittest.TestCase):
    def test_the_built_file_holds_every_entry(self):
        out = subprocess.run([TOOL, "dump", "--plain", BUILT], capture_output=True, text=True, check=True).stdout
        self.assertEqual(out.splitlines(), read_source())

    def test_spot_entries_through_the_store(self):
        cases = [
            ("usa", "USA"),        # the store compares without regard to case
            ("TCP/IP", "TCP/IP"),
            ("R&D", "R&D"),
            ("eg", "eg"),
            ("Wi-Fi", "Wi-Fi"),
            ("3G", "3G"),
            ("COVID-19", "COVID-19"),
        ]
        for word, expected in cases:
            out = subprocess.run([TOOL, "sql", BUILT, f"select slc from slcb where slc = '{word}'"],
                                 capture_output=True, text=True, check=True).stdout.splitlines()
            self.assertIn(expected, out[1:], word)
        # mA and MA are separate headwords: an exact search finds both rows.
        out = subprocess.run([TOOL, "sql", BUILT, "select slc from slcb where slc = 'ma' order by slc"],
                             capture_output=True, text=True, check=True).stdout.splitlines()
        self.assertEqual(sorted(out[1:]), ["MA", "mA"])


if __name__ == "__main__":
    unittest.main(argv=[sys.argv[0]], verbosity=2)
