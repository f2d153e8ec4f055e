#!/usr/bin/python3
"""Checks the bundled dictionary source and the file built from it."""
import json
import os
import re
import subprocess
import sys
import unittest

SOURCE, FIELDS, TOOL, BUILT = sys.argv[1:5]

FORBIDDEN_IN_SLC = re.compile(r"[.\s]")
NEW_KINDS = ["地名", "公司品牌", "政府机构", "时间", "日常"]


def senses_of(line):
    cells = line.split("\t")
    return cells[0], [tuple(cells[i:i + 3]) for i in range(1, len(cells), 3)]


def read_source():
    with open(SOURCE, encoding="utf-8") as f:
        return [line.rstrip("\n") for line in f]


class Source(unittest.TestCase):
    def setUp(self):
        self.lines = read_source()
        with open(FIELDS, encoding="utf-8") as f:
            self.field_list = [l.strip() for l in f if l.strip() and not l.startswith("#")]
        self.fields = set(self.field_list)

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

    def test_entries_keep_their_order(self):
        # letter case folded first, then by code point: MA before mA before MAC
        slcs = [line.split("\t")[0] for line in self.lines]
        self.assertEqual(slcs, sorted(slcs, key=lambda s: (s.casefold(), s)))

    def test_the_field_list_holds_each_field_once_with_the_new_kinds(self):
        self.assertEqual(len(self.field_list), len(self.fields), self.field_list)
        for kind in NEW_KINDS:
            self.assertIn(kind, self.fields)

    def test_fields_come_from_the_list_and_senses_are_not_repeated(self):
        for n, line in enumerate(self.lines, 1):
            slc, senses = senses_of(line)
            for sense in senses:
                self.assertIn(sense[2], self.fields, f"line {n}: field {sense[2]!r}")
            names = [full.casefold() for full, _, _ in senses]
            self.assertEqual(len(names), len(set(names)), f"line {n}: {slc} has a full name twice")

    def test_explanations_do_not_repeat_a_field(self):
        # the field is shown beside the explanation: "（教育）" inside it shows twice
        marks = {f"（{field}）" for field in self.fields}
        for n, line in enumerate(self.lines, 1):
            slc, senses = senses_of(line)
            for _, zh, _ in senses:
                self.assertFalse([m for m in marks if m in zh], f"line {n}: {slc}: {zh}")

    def test_letter_case_variants_do_not_share_a_sense(self):
        # MA and mA are found together; the same full name on both shows the sense twice
        owner = {}
        for n, line in enumerate(self.lines, 1):
            slc, senses = senses_of(line)
            for full, _, _ in senses:
                key = (slc.casefold(), full.casefold())
                self.assertEqual(owner.setdefault(key, slc), slc, f"line {n}: {full!r} on {owner[key]} and {slc}")

    def test_place_codes_show_the_place_a_reader_expects_first(self):
        first = {slc: senses[0] for slc, senses in map(senses_of, self.lines)}
        cases = [("CN", "China"), ("TN", "Tennessee"), ("CA", "California"), ("LA", "Los Angeles"),
                 ("IL", "Illinois"), ("TW", "Taiwan"), ("NK", "North Korea")]
        for slc, full in cases:
            self.assertEqual((first[slc][0], first[slc][2]), (full, "地名"), slc)

    def test_breadth(self):
        self.assertGreaterEqual(len(self.lines), 6000)
        used = {}
        for line in self.lines:
            cells = line.split("\t")
            for field in set(cells[3::3]):
                used[field] = used.get(field, 0) + 1
        for field in self.field_list:
            self.assertGreaterEqual(used.get(field, 0), 20, f"{field} is hardly used: {used}")
        substantial = [f for f, count in used.items() if count >= 50]
        self.assertGreaterEqual(len(substantial), 30, used)
        for kind in NEW_KINDS:
            self.assertGreaterEqual(used.get(kind, 0), 60, f"{kind}: {used}")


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
        # mA and MA are separate headwords: an exact search finds both rows (and any other variant).
        out = subprocess.run([TOOL, "sql", BUILT, "select slc from slcb where slc = 'ma' order by slc"],
                             capture_output=True, text=True, check=True).stdout.splitlines()
        self.assertLessEqual({"MA", "mA"}, set(out[1:]))
        self.assertEqual({s.casefold() for s in out[1:]}, {"ma"})

    def test_spot_entries_of_the_new_kinds(self):
        # an exact lookup as the strip does it, and the field the sense is shown with
        cases = [
            ("NYC", "纽约", "地名"),
            ("ibm", "国际商业机器公司", "公司品牌"),
            ("FBI", "联邦调查局", "政府机构"),
            ("Jan", "一月", "时间"),
            ("utc", "协调世界时", "时间"),
            ("OK", "可以", "日常"),
            ("AWS", "亚马逊", "计算机"),
            ("TPM", "可信平台模块", "计算机"),
            ("HMAC", "消息认证码", "计算机"),
            ("LGPL", "GNU 宽通用公共许可证", "计算机"),
            ("sha-256", "安全散列算法", "计算机"),
        ]
        for word, explanation, field in cases:
            out = subprocess.run([TOOL, "lookup", "--exact", "--json", "--dict", BUILT, word],
                                 capture_output=True, text=True, check=True).stdout
            shown = json.loads(out)
            self.assertEqual(shown["current"].casefold(), word.casefold(), out)
            texts = [row["text"] for row in shown["rows"]]
            self.assertTrue(any(explanation in t and field in t for t in texts), f"{word}: {texts}")


if __name__ == "__main__":
    unittest.main(argv=[sys.argv[0]], verbosity=2)
