#!/usr/bin/python3
"""Drives lexora-dict as a dictionary maker would: build, dump, sql, encipher, decipher, and its errors."""
import csv
import io
import json
import os
import shutil
import subprocess
import sys
import tempfile
import unittest

TOOL = sys.argv[1] if len(sys.argv) > 1 else "lexora-dict"
SAMPLES = sys.argv[2] if len(sys.argv) > 2 else ""
MAKE_RAW = sys.argv[3] if len(sys.argv) > 3 else "make_raw_dictionary"

SOURCE = (
    "PC\tPersonal Computer\t个人计算机\t计算机\tPolitically Correct\t政治正确\t政治\n"
    "USA\tUnited States of America\t美国\t政治\n"
    "eg\texempli gratia\t例如\t书面语\n"
    "TCP/IP\tTransmission Control Protocol/Internet Protocol\t传输控制协议/网际协议\t网络\n"
    "R&D\tResearch and Development\t研究与开发\t商务\n"
    "blank\t\t只有解释\n"
    "long\t" + "x" * 3000 + "\t" + "长" * 2500 + "\t计算机\n"
)


def run(*args, cwd=None):
    p = subprocess.run([TOOL, *args], capture_output=True, text=True, cwd=cwd, timeout=120)
    return p.returncode, p.stdout, p.stderr


class Tool(unittest.TestCase):
    def setUp(self):
        self.dir = tempfile.TemporaryDirectory()
        self.src = os.path.join(self.dir.name, "src.tsv")
        self.out = os.path.join(self.dir.name, "slc.qrf")
        with open(self.src, "w", encoding="utf-8") as f:
            f.write(SOURCE)

    def tearDown(self):
        self.dir.cleanup()

    def build(self, *extra):
        code, _, err = run("build", *extra, self.src, self.out)
        self.assertEqual(code, 0, err)

    def test_build_then_dump_plain_gives_the_source_back(self):
        self.build()
        code, out, err = run("dump", "--plain", self.out)
        self.assertEqual(code, 0, err)
        self.assertEqual(out, SOURCE)
        # The dump of the dump builds the same dictionary again.
        again = os.path.join(self.dir.name, "again.tsv")
        with open(again, "w", encoding="utf-8") as f:
            f.write(out)
        code, _, err = run("build", again, os.path.join(self.dir.name, "again.qrf"))
        self.assertEqual(code, 0, err)
        self.assertEqual(run("dump", "--plain", os.path.join(self.dir.name, "again.qrf"))[1], SOURCE)

    def test_stored_values_are_hex_and_decipher(self):
        self.build()
        code, out, _ = run("dump", self.out)
        self.assertEqual(code, 0)
        first = out.splitlines()[0].split("\t")
        self.assertEqual(first[0], "PC")
        self.assertRegex(first[1], r"^[0-9A-F]+$")
        self.assertEqual(len(first[1]), 2 + 2 * len("Personal Computer"))
        self.assertEqual(run("decipher", first[1])[1], "Personal Computer\n")
        self.assertEqual(run("decipher", first[2])[1], "个人计算机\n")

    def test_mdb_export_lists_the_rows(self):
        if not os.path.exists("/usr/bin/mdb-export"):
            self.skipTest("mdbtools not installed")
        self.build()
        p = subprocess.run(["/usr/bin/mdb-export", self.out, "slcb"], capture_output=True, text=True, check=True)
        rows = list(csv.reader(io.StringIO(p.stdout)))
        self.assertEqual(rows[0][:3], ["slc", "qc1", "qc2"])
        self.assertEqual([r[0] for r in rows[1:]], ["PC", "USA", "eg", "TCP/IP", "R&D", "blank", "long"])

    def test_sql_runs_a_query_as_the_program_does(self):
        self.build()
        code, out, err = run("sql", self.out, "select slc from slcb where slc like '%c%' order by slc")
        self.assertEqual(code, 0, err)
        self.assertEqual(out, "slc\nPC\nTCP/IP\n")
        code, out, err = run("sql", self.out, "select slc from slcb where slc = 'pc'")
        self.assertEqual(out, "slc\nPC\n")
        code, _, err = run("sql", self.out, "select * from nowhere")
        self.assertEqual(code, 1)
        self.assertIn("no such table: nowhere", err)

    def test_sql_only_reads_and_is_stopped_when_it_runs_away(self):
        self.build()
        attached = os.path.join(self.dir.name, "attached.db")
        for query in [f"attach database '{attached}' as x", "select load_extension('libc.so.6')",
                      "pragma writable_schema = 1", "delete from slcb", "create table t (x)",
                      "select * from slcb; drop table slcb"]:
            code, out, err = run("sql", self.out, query)
            self.assertEqual(code, 1, query)
            self.assertEqual(out, "", query)
            self.assertTrue("read-only" in err or "after end of SQL statement" in err, err)
        self.assertFalse(os.path.exists(attached))
        endless = "with recursive c(x) as (select 1 union all select x + 1 from c) "
        code, _, err = run("sql", self.out, endless + "select count(*) from c")
        self.assertEqual(code, 1)
        self.assertIn("ran longer than 5 s and was stopped", err)
        code, _, err = run("sql", self.out, endless + "select x from c")
        self.assertEqual(code, 1)
        self.assertTrue("was stopped" in err or "larger than" in err, err)
        code, out, _ = run("sql", self.out, "select count(*) from slcb where slc like '%'")
        self.assertEqual((code, out), (0, "count(*)\n7\n"))

    def test_password(self):
        self.build("--password", "other")
        code, _, err = run("dump", self.out)
        self.assertEqual(code, 1)
        self.assertIn("Not a valid password.", err)
        self.assertEqual(run("dump", "--password", "other", self.out)[0], 0)

    def test_bad_lines_write_nothing(self):
        with open(self.out, "wb") as f:
            f.write(b"previous")
        cases = [
            ("ok\ta\tb\tc\nX" + "\tv" * 28 + "\n", "line 2: 29 cells"),
            ("a\tb\x01c\n", "line 1: cell 2 holds a control character"),
            ("a\tb\n😀\tc\n", "line 2: cell 1 holds text that GBK cannot hold"),
        ]
        for text, message in cases:
            with open(self.src, "w", encoding="utf-8") as f:
                f.write(text)
            code, _, err = run("build", self.src, self.out)
            self.assertEqual(code, 1, text)
            self.assertIn(message, err)
            with open(self.out, "rb") as f:
                self.assertEqual(f.read(), b"previous")
            self.assertEqual(sorted(os.listdir(self.dir.name)), ["slc.qrf", "src.tsv"])  # nothing left aside

    def test_undecipherable_cells_show_their_error_and_the_dump_goes_on(self):
        # Stored values written as they are, one of them not hex.
        raw = os.path.join(self.dir.name, "raw.tsv")
        with open(raw, "w", encoding="utf-8") as f:
            f.write("GOOD\t1024\nBAD\tZZ12\nAFTER\t1024\n")
        subprocess.run([MAKE_RAW, raw, self.out], check=True)
        code, out, err = run("dump", "--plain", self.out)
        self.assertEqual(code, 1)
        self.assertEqual(out.splitlines(), ["GOOD\tA", "BAD\t#ERROR '$ZZ' is not a valid integer value", "AFTER\tA"])
        self.assertIn("row 2, column qc1: '$ZZ' is not a valid integer value", err)

    def test_encipher_and_decipher(self):
        code, out, _ = run("encipher", "--seed", "16", "A")
        self.assertEqual((code, out), (0, "1024\n"))
        code, out, _ = run("encipher", "美国")
        self.assertEqual(code, 0)
        self.assertEqual(run("decipher", out.strip())[1], "美国\n")
        self.assertEqual(run("decipher", "1024")[1], "A\n")
        code, _, err = run("decipher", "AB")
        self.assertEqual(code, 1)
        self.assertIn("'$' is not a valid integer value", err)
        code, _, err = run("decipher", "ZZ00")
        self.assertIn("'$ZZ' is not a valid integer value", err)

    def test_usage(self):
        for command in ["build", "dump", "sql", "encipher", "decipher", "lookup"]:
            code, out, _ = run(command, "--help")
            self.assertEqual(code, 0, command)
            self.assertIn("usage: lexora-dict " + command, out)
        self.assertEqual(run()[0], 2)
        self.assertEqual(run("frobnicate")[0], 2)
        self.assertEqual(run("dump")[0], 2)
        self.assertEqual(run("dump", "--bogus", "x")[0], 2)
        self.assertEqual(run("encipher", "--seed", "256", "A")[0], 2)
        self.assertEqual(run("encipher", "--seed", "x", "A")[0], 2)

    def test_missing_and_foreign_files(self):
        code, _, err = run("dump", os.path.join(self.dir.name, "none.qrf"))
        self.assertEqual(code, 1)
        self.assertIn("Could not find file '" + os.path.join(self.dir.name, "none.qrf") + "'.", err)

    def test_files_of_other_programs(self):
        if not (SAMPLES and os.path.isdir(SAMPLES)):
            self.skipTest("Jet sample files not found at " + (SAMPLES or "(none given)"))
        code, _, err = run("dump", os.path.join(SAMPLES, "emptyJet4.mdb"))
        self.assertEqual(code, 1)
        self.assertIn("has no table 'slcb'", err)

    def test_lookup_without_dict_reads_the_working_directorys_then_the_installed_dictionary(self):
        # An installed tree: bin/lexora-dict and lib/lexora/slc.qrf (holding PC, not only USA).
        tree = os.path.join(self.dir.name, "usr")
        os.makedirs(os.path.join(tree, "bin"))
        os.makedirs(os.path.join(tree, "lib", "lexora"))
        tool = os.path.join(tree, "bin", "lexora-dict")
        shutil.copy2(TOOL, tool)
        installed = os.path.join(tree, "lib", "lexora", "slc.qrf")
        self.assertEqual(subprocess.run([TOOL, "build", self.src, installed], capture_output=True).returncode, 0)
        elsewhere = os.path.join(self.dir.name, "elsewhere")
        os.makedirs(elsewhere)

        def lookup(*args):
            p = subprocess.run([tool, "lookup", "--exact", *args], capture_output=True, text=True, cwd=elsewhere,
                               timeout=120)
            return p.returncode, p.stdout, p.stderr

        code, out, err = lookup("PC")
        self.assertEqual(code, 0, err)
        self.assertIn("Personal Computer", out)
        self.assertIn(os.path.realpath(installed), subprocess.run([tool, "lookup", "--help"], capture_output=True,
                                                                  text=True, cwd=elsewhere).stdout)
        # A dictionary in the working directory comes first: this one has USA only.
        with open(os.path.join(elsewhere, "usa.tsv"), "w", encoding="utf-8") as f:
            f.write("USA\tUnited States of America\t美国\t政治\n")
        self.assertEqual(run("build", "usa.tsv", "slc.qrf", cwd=elsewhere)[0], 0)
        code, out, err = lookup("PC")
        self.assertNotIn("Personal Computer", out)
        code, out, err = lookup("USA")
        self.assertEqual(code, 0, err)
        self.assertIn("United States of America", out)
        help_text = subprocess.run([tool, "--help"], capture_output=True, text=True, cwd=elsewhere).stdout
        self.assertIn("would read " + os.path.join(os.path.realpath(elsewhere), "slc.qrf") + ".", help_text)
        # Neither here nor installed: the error names the working directory's file.
        os.remove(os.path.join(elsewhere, "slc.qrf"))
        os.remove(installed)
        code, _, err = lookup("PC")
        self.assertEqual(code, 1)
        self.assertIn("Could not find file '" + os.path.join(os.path.realpath(elsewhere), "slc.qrf") + "'.", err)

    def test_lookup_as_the_window_shows_it(self):
        with open(self.src, "w", encoding="utf-8") as f:
            f.write("MA\tMaster of Arts\t文学硕士\t教育\n"
                    "mA\tmilliampere\t毫安\t电学\n"
                    "ANDA\tAbbreviated New Drug Application\t简化新药申请\t医学\n"
                    "CPU\tCentral Processing Unit\t中央处理器\t计算机\n"
                    "CEO\tChief Executive Officer\t首席执行官\t管理\n"
                    "GP\tGeneral Practitioner\t全科医生\t医学\n"
                    "GPS\tGlobal Positioning System\t全球定位系统\t导航\n"
                    "WHO\tWorld Health Organization\t世界卫生组织\t医学\n"
                    "MOH\tMinistry of Health\t卫生部\t政治\n")
        self.build()

        def lookup(*args):
            code, out, err = run("lookup", "--json", "--dict", self.out, *args)
            self.assertEqual(code, 0, err)
            return json.loads(out)

        def popup(word):
            code, out, err = run("lookup", "--popup", "--dict", self.out, word)
            self.assertEqual(code, 0, err)
            return out.rstrip("\n").split("\n")

        # Exact search: both case variants listed, the spelling typed shown.
        for typed, current, name in [("mA", "mA", "milliampere"), ("MA", "MA", "Master of Arts")]:
            got = lookup("--exact", typed)
            self.assertEqual((got["records"], got["list_visible"], got["current"]), (2, True, current))
            self.assertEqual(got["rows"][0]["text"], name)
            self.assertEqual(got["caption"], "Lexora——查找完毕，共有记录 2 条")
            self.assertEqual(got["height"], 317)
        got = lookup("--exact", "cpu")
        self.assertEqual((got["records"], got["list_visible"], got["height"]), (1, False, 110))
        # By meaning, when no abbreviation matches; quotes and wildcards are no operators.
        for typed, currents in [("卫生", ["MOH", 2]), ("世界卫生组织", ["WHO", 1]), ("health WORLD", ["WHO", 1]),
                                ('"world health"', ["WHO", 1]), ("世界%组织", ["WHO", 1])]:
            got = lookup(typed)
            self.assertEqual([got["current"], got["records"]], currents, typed)
            self.assertTrue(got["by_meaning"] and got["list_visible"], typed)
            self.assertEqual(got["caption"], f"Lexora——按释义查找完毕，共有记录 {currents[1]} 条", typed)
        for typed in ["wor% health", "health", "月球"]:
            got = lookup(typed)
            self.assertEqual((got["records"], got["by_meaning"]), (0, False), typed)
        got = lookup("who")  # found by its letters: as before
        self.assertEqual((got["current"], got["by_meaning"], got["caption"]), ("WHO", False, "Lexora——查找完毕"))
        # The floating window: only the record that is the word; plurals and possessives.
        not_found = " 对不起，没有找到相关解释。"
        self.assertEqual(popup("and so on"), ["【 and 】", not_found])
        self.assertEqual(popup("CPUs"), ["【 CPUs 】", " ① Central Processing Unit", "      中央处理器（计算机）"])
        self.assertEqual(popup("CEO’s"), ["【 CEO’s 】", " ① Chief Executive Officer", "      首席执行官（管理）"])
        self.assertEqual(popup("GPs")[1], " ① Global Positioning System")
        self.assertEqual(popup("ma")[1], " ① Master of Arts")
        self.assertEqual(popup("mA")[1], " ① milliampere")
        self.assertEqual(popup("世界卫生组织"), ["【 世界卫生组织 】", not_found])


if __name__ == "__main__":
    unittest.main(argv=[sys.argv[0]], verbosity=2)
