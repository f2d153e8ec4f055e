#!/usr/bin/python3
"""Where the floating window appears and how it breaks long senses, on a real desktop: near the
bottom-right corner it leaves the pointer free and stays on the screen, near the bottom edge it stays
where it first appeared while further captures refit it, and a long sense is broken between words."""
import os
import subprocess
import sys
import time
import unittest

sys.path.insert(0, os.path.dirname(__file__))
import desktop  # noqa: E402
from desktop import Lexora, wait_for  # noqa: E402
from test_capture import accessible_lines, popup_lines  # noqa: E402

GTK_TARGET = os.path.join(os.path.dirname(__file__), "..", "engines", "e2e", "gtk_target.py")
SCREEN = (1024, 768)
# Two lines at the bottom-right of a window in the bottom-right corner of the screen.
LINES = ["the GLONASS receiver and the", "the USA with the EU and the UN beside the NATO"]


class Popup(unittest.TestCase):
    def setUp(self):
        self.app = Lexora()
        self.app.start()
        self.target = subprocess.Popen(["/usr/bin/python3", GTK_TARGET, "--widget", "label", "--end",
                                        "--place", "600", "560", "420", "150"] + LINES,
                                       stdout=subprocess.PIPE, text=True)
        self.boxes = {}
        for line in self.target.stdout:
            if line.startswith("ready"):
                break
            _, li, ci, x, y, w, h = line.split()
            self.boxes[(int(li), int(ci))] = (int(x), int(y), int(w), int(h))
        icon = self.app.tray_icon()
        desktop.click(*icon.centre(), button=3)
        menu = wait_for(lambda: self.app.popup_menus(), what="the tray menu")[0].info()
        desktop.click(menu["x"] + 40, menu["y"] + 1 + 21 + 10)  # "鼠标取词 (&M)"

    def tearDown(self):
        self.target.terminate()
        self.target.wait()
        self.app.stop()

    def point_on(self, line, word):
        start = LINES[line].index(word)
        x, y, w, h = self.boxes[(line, start + len(word) // 2)]
        return x + w // 2, y + h // 2

    def floating(self):
        return wait_for(lambda: [w for w in self.app.windows() if w.title() == "FForm"], what="FForm")[0]

    def shown_at(self, x, y):
        desktop.move(x, y)
        f = self.floating()
        wait_for(lambda: f.info()["mapped"], timeout=3, what="the floating window")
        return f

    def assert_clear_of(self, info, x, y):
        inside = info["x"] <= x < info["x"] + info["width"] and info["y"] <= y < info["y"] + info["height"]
        self.assertFalse(inside, f"the window {info} covers the pointer at ({x}, {y})")
        self.assertGreaterEqual(info["x"], 0)
        self.assertGreaterEqual(info["y"], 0)
        self.assertLessEqual(info["x"] + info["width"], SCREEN[0])
        self.assertLessEqual(info["y"] + info["height"], SCREEN[1])

    def test_in_the_corner_the_window_leaves_the_pointer_free(self):
        x, y = self.point_on(1, "NATO")
        self.assertGreater(x, SCREEN[0] - 100)
        self.assertGreater(y, SCREEN[1] - 60)
        f = self.shown_at(x, y)
        info = f.info()
        self.assert_clear_of(info, x, y)
        # Left of the pointer and above it.
        self.assertEqual(info["x"] + info["width"], x - 10)
        self.assertEqual(info["y"] + info["height"], y - 10)
        # The pointer is not over our window, so capture goes on and the window stays.
        time.sleep(1.2)
        self.assertTrue(f.info()["mapped"])
        self.assertEqual(accessible_lines(self.app.proc.pid), popup_lines("NATO"))
        desktop.keep_screenshot("popup-corner.png")

    def test_near_the_bottom_edge_it_does_not_jump(self):
        x, y = self.point_on(1, "USA")
        self.assertLess(x + 10 + 260, SCREEN[0])  # room at the right
        f = self.shown_at(x, y)
        first = f.info()
        self.assert_clear_of(first, x, y)
        self.assertEqual(first["x"], x + 10)
        # The pointer rests: the next ticks capture the word again and refit the window in place.
        time.sleep(0.6)
        second = f.info()
        time.sleep(0.6)
        third = f.info()
        self.assertTrue(second["mapped"] and third["mapped"])
        self.assertEqual((first["x"], first["y"]), (second["x"], second["y"]))
        self.assertEqual((first["x"], first["y"]), (third["x"], third["y"]))

    def test_a_long_sense_breaks_between_words(self):
        x, y = self.point_on(0, "GLONASS")
        f = self.shown_at(x, y)
        expected = popup_lines("GLONASS")
        lines = wait_for(lambda: accessible_lines(self.app.proc.pid), what="the lines on the accessibility bus")
        self.assertEqual(lines, expected)
        self.assertIn(" ① Global Navigation Satellite System (Russian:", lines)
        self.assertIn("      Globalnaya Navigatsionnaya Sputnikovaya", lines)
        self.assertIn("      Sistema)", lines)
        for line in lines:
            self.assertLessEqual(len(line.encode("gbk")), 50, line)
        self.assert_clear_of(f.info(), x, y)
        time.sleep(0.8)
        desktop.keep_screenshot("popup-long-line.png")


if __name__ == "__main__":
    unittest.main(verbosity=2)
