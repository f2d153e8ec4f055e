#!/usr/bin/python3
"""Looking up on a real desktop: typing, the window's heights, the result grid, copying to the clipboard."""
import json
import os
import signal
import subprocess
import sys
import time
import unittest

sys.path.insert(0, os.path.dirname(__file__))
import desktop  # noqa: E402
from desktop import Lexora, wait_for  # noqa: E402

TOOL = os.path.join(desktop.BUILD, "lexora-dict")


def expected(word, exact=False):
    """What the window shows for the word, by the same code through the dictionary tool."""
    args = [TOOL, "lookup", "--json", "--dict", os.path.join(desktop.BUILD, "slc.qrf")]
    if exact:
        args.append("--exact")
    return json.loads(subprocess.run(args + [word], capture_output=True, text=True, check=True).stdout)


class Lookup(unittest.TestCase):
    def setUp(self):
        self.app = Lexora()
        self.app.start()
        self.main = self.app.main_window()
        wait_for(lambda: self.main.info()["mapped"], what="the strip")
        self.origin = self.main.info()

    def tearDown(self):
        self.app.stop()

    def at(self, x, y):
        return self.origin["x"] + x, self.origin["y"] + y

    def search(self, word):
        desktop.click(*self.at(60, 23))          # into the input box
        desktop.key("ctrl+a")
        desktop.type_text(word)
        desktop.key("Return")

    def test_exact_and_fuzzy_searches_show_the_entry_at_its_height(self):
        desktop.click(*self.at(242, 23))         # "√ 模糊查找" switches to exact
        for word in ("PC", "USA", "eg"):
            want = expected(word, exact=True)
            self.search(word)
            wait_for(lambda: self.main.title() == want["caption"], what=f"the caption for {word}")
            wait_for(lambda: self.main.info()["height"] == want["height"], what=f"height {want['height']} for {word}")
        time.sleep(0.5)
        desktop.keep_screenshot("entry.png")
        # Letter-case variants: the list shows them all and the entry is the one spelt as typed, also
        # once the grid has taken the focus.
        want = expected("mA", exact=True)
        self.assertEqual((want["current"], want["list_visible"]), ("mA", True))
        self.search("mA")
        wait_for(lambda: self.main.title() == want["caption"], what="the caption for mA")
        time.sleep(0.5)
        desktop.click(*self.at(240, 60))  # the first line of the senses, then its menu
        time.sleep(0.3)
        desktop.click(*self.at(240, 60), button=3)
        menu = wait_for(lambda: [w for w in self.app.windows() if w.info()["mapped"] and w.info()["override"]
                                 and 30 < w.info()["height"] < 80], what="the senses menu")[0]
        m = menu.info()
        desktop.click(m["x"] + 40, m["y"] + 1 + 10)  # item 0, "复制"
        wait_for(lambda: desktop.clipboard() == want["rows"][0]["text"], what="the sense of mA on the clipboard")
        self.search("zzzzqqq")
        wait_for(lambda: self.main.title() == "Lexora——对不起，没有找到相关解释", what="the not-found caption")
        self.assertEqual(self.main.info()["height"], 48)

    def test_several_fuzzy_matches_fill_the_grid_and_a_click_chooses_one(self):
        want = expected("usa")
        self.assertTrue(want["list_visible"])
        self.search("usa")
        wait_for(lambda: self.main.title() == want["caption"], what="the fuzzy caption")
        self.assertEqual(self.main.info()["height"], 317)
        time.sleep(0.5)
        desktop.keep_screenshot("fuzzy.png")
        # The first grid row holds the first match; a click on it and "复制" from the list menu copy it.
        rows = subprocess.run([TOOL, "sql", os.path.join(desktop.BUILD, "slc.qrf"),
                               "select slc from slcb where slc like '%usa%' order by slc"],
                              capture_output=True, text=True, check=True).stdout.split("\n")[1:]
        desktop.click(*self.at(40, 58))
        time.sleep(0.3)
        desktop.click(*self.at(40, 58), button=3)
        menu = wait_for(lambda: [w for w in self.app.windows() if w.info()["mapped"] and w.info()["override"]
                                 and 30 < w.info()["height"] < 80], what="the list menu")[0]
        m = menu.info()
        desktop.click(m["x"] + 40, m["y"] + 1 + 10)  # item 0, "复制"
        wait_for(lambda: desktop.clipboard() == rows[0], what=f"{rows[0]!r} on the clipboard")

    def test_a_fifo_put_in_place_of_the_dictionary_ends_in_one_error_box(self):
        want = expected("PC")
        self.search("PC")
        wait_for(lambda: self.main.title() == want["caption"], what="the caption for PC")
        fifo = os.path.join(self.app.work, "fifo")
        os.mkfifo(fifo)
        os.rename(fifo, os.path.join(self.app.cwd, "slc.qrf"))
        # The next search answers from the dictionary as it was read; the FIFO is refused in the
        # background, and the error box says so.
        want = expected("USA")
        self.search("USA")
        wait_for(lambda: self.main.title() == want["caption"], what="the caption for USA")

        def boxes():
            return [w for w in self.app.windows() if w.info()["mapped"] and w.title() == "英语Lexora"]
        wait_for(boxes, what="the error box")
        time.sleep(0.5)
        self.assertEqual(len(boxes()), 1)
        desktop.key("Return")
        wait_for(lambda: not boxes(), what="the box to close")
        # One termination signal ends the program.
        self.app.proc.send_signal(signal.SIGTERM)
        self.assertEqual(self.app.proc.wait(10), 0)


if __name__ == "__main__":
    unittest.main(verbosity=2)
