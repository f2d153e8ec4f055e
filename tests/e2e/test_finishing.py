#!/usr/bin/python3
"""The finishing of the shell on a real desktop: the flat hint beside a resting pointer, two about boxes
from the tray menu, and the help button without a help file."""
import os
import shutil
import sys
import time
import unittest

sys.path.insert(0, os.path.dirname(__file__))
import desktop  # noqa: E402
from desktop import Lexora, wait_for  # noqa: E402


class Finishing(unittest.TestCase):
    def setUp(self):
        # The program's own folder, without Help.chm: the help routes must leave the program as it was.
        self.folder = os.path.join(os.environ.get("TMPDIR", "/tmp"), f"lexora-program-{os.getpid()}")
        os.makedirs(self.folder, exist_ok=True)
        for name in ("lexora", "libnhw32.so", "libMHook_GetPos.so", "msn.sui"):
            shutil.copy2(os.path.join(desktop.BUILD, name), self.folder)
        self.app = Lexora(program_folder=self.folder)
        # The pointer starts away from where the strip appears: a hint due at start-up would otherwise be
        # showing already when the windows present at the start are noted.
        desktop.move(5, 5)
        self.app.start()
        self.main = self.app.main_window()
        wait_for(lambda: self.main.info()["mapped"], what="the strip")
        self.origin = self.main.info()
        self.app.tray_icon()
        time.sleep(0.3)
        self.before = {w.id for w in self.app.windows() if w.info()["mapped"]}

    def tearDown(self):
        self.app.stop()
        shutil.rmtree(self.folder, ignore_errors=True)

    def others(self):
        """Windows of ours that showed after the start (the strip and the tray icon were there)."""
        return [w for w in self.app.windows() if w.info()["mapped"] and w.id not in self.before]

    def about_boxes(self):
        return [w for w in self.others() if (w.info()["width"], w.info()["height"]) == (425, 260)]

    def test_a_resting_pointer_gets_a_flat_hint_away_from_it(self):
        desktop.move(5, 5)  # away from our windows first: no hint is showing or due
        time.sleep(1.0)
        px, py = self.origin["x"] + 60, self.origin["y"] + 23   # over the input box
        desktop.move(px, py)
        start = time.monotonic()
        hint = wait_for(lambda: [w for w in self.others() if w.info()["height"] < 60], timeout=3,
                        what="the hint")[0]
        self.assertGreater(time.monotonic() - start, 0.3)
        h = hint.info()
        # The strip and the arrow face the pointer; the hint opens 12 pixels right of and below it in the
        # top-left quarter of the screen, else 5 pixels away on the side towards the middle.
        if px < 512 and py < 384:
            self.assertEqual((h["x"], h["y"]), (px + 12, py + 12))
        else:
            self.assertEqual(abs(h["x"] - px) in (5, h["width"] + 5) or h["x"] == px + 5, True)
        time.sleep(0.3)
        desktop.keep_screenshot("hint.png")

    def test_the_about_item_twice_gives_two_boxes(self):
        for _ in range(2):
            icon = self.app.tray_icon()
            desktop.click(*icon.centre(), button=3)
            menu = wait_for(lambda: self.app.popup_menus(), what="the tray menu")[0].info()
            desktop.click(menu["x"] + 40, menu["y"] + 1 + 21 * 3 + 5 + 10)  # item 4, "关于Lexora (&A)"
            time.sleep(0.5)
        boxes = wait_for(lambda: self.about_boxes() if len(self.about_boxes()) == 2 else None, what="two about boxes")
        b = boxes[0].info()
        self.assertEqual((b["x"], b["y"]), ((1024 - 425) // 2, (768 - 260) // 2))  # centred
        desktop.keep_screenshot("about.png")
        # " 关闭" closes one; the other stays.
        desktop.click(b["x"] + 298 + 35, b["y"] + 211 + 13)
        wait_for(lambda: len(self.about_boxes()) == 1, what="one box left")

    def test_the_help_button_without_a_help_file_leaves_the_program_as_it_was(self):
        # Title-bar buttons from the right: close, hide, help (19 × 19, 14 from the top).
        desktop.click(self.origin["x"] + 445, self.origin["y"] + 23)
        time.sleep(1.0)
        self.assertIsNone(self.app.proc.poll())
        self.assertTrue(self.main.info()["mapped"])
        self.assertEqual(self.about_boxes(), [])
        self.assertFalse([w for w in self.others() if w.info()["height"] >= 60])  # no box, at most a hint


if __name__ == "__main__":
    unittest.main(verbosity=2)
