#!/usr/bin/python3
"""The application shell on a real desktop: the strip, the tray icon and its menu, single instance, exit."""
import os
import subprocess
import sys
import time
import unittest

sys.path.insert(0, os.path.dirname(__file__))
import desktop  # noqa: E402
from desktop import Lexora, wait_for  # noqa: E402


class Shell(unittest.TestCase):
    def setUp(self):
        self.app = Lexora()
        self.app.start()
        self.main = self.app.main_window()

    def tearDown(self):
        self.app.stop()

    def test_the_strip_appears_collapsed_topmost_and_off_the_taskbar(self):
        info = wait_for(lambda: self.main.info() if self.main.info()["mapped"] else None, what="mapped strip")
        self.assertEqual((info["width"], info["height"]), (523, 48))
        state = self.main.prop("_NET_WM_STATE")
        for atom in ("_NET_WM_STATE_SKIP_TASKBAR", "_NET_WM_STATE_SKIP_PAGER", "_NET_WM_STATE_ABOVE"):
            self.assertIn(atom, state)
        self.assertEqual(self.main.title(), "Lexora")
        desktop.keep_screenshot("strip.png")

    def test_tray_icon_toggles_the_window_and_opens_the_menu(self):
        icon = self.app.tray_icon()
        x, y = icon.centre()
        shown_picture = desktop.window_pixels(icon)
        desktop.click(x, y)
        wait_for(lambda: not self.main.info()["mapped"], what="the strip to hide")
        # The picture changes with the window's visibility (book and magnifier, crossed out when hidden).
        wait_for(lambda: desktop.window_pixels(icon) != shown_picture, what="the hidden window's picture")
        time.sleep(0.6)  # a second press this soon would be a double-click, which does nothing
        desktop.click(x, y)
        wait_for(lambda: self.main.info()["mapped"], what="the strip to show")
        wait_for(lambda: desktop.window_pixels(icon) == shown_picture, what="the shown window's picture")
        self.assertEqual(self.main.info()["height"], 48)
        # A right press opens the menu at the pointer and does not toggle the window.
        desktop.click(x, y, button=3)
        menu = wait_for(lambda: self.app.popup_menus(), what="the tray menu")[0]
        m = menu.info()
        self.assertLessEqual(abs(m["x"] - x) + 0, 300)
        self.assertTrue(m["y"] <= y <= m["y"] + m["height"] + 5 or abs(m["y"] - y) < 5)
        self.assertTrue(self.main.info()["mapped"])
        time.sleep(0.5)
        desktop.keep_screenshot("tray-menu.png")
        desktop.key("Escape")

    def test_a_second_start_wakes_the_first_and_ends(self):
        icon = self.app.tray_icon()
        desktop.click(*icon.centre())
        wait_for(lambda: not self.main.info()["mapped"], what="the strip to hide")
        second = self.app.spawn()
        self.assertEqual(second.wait(5), 0)
        wait_for(lambda: self.main.info()["mapped"], what="the hidden strip to be shown by the hand-off")
        # Shown already: the next start changes nothing and opens no window of its own.
        third = self.app.spawn()
        self.assertEqual(third.wait(5), 0)
        self.assertEqual(len([w for w in self.app.windows() if w.info()["width"] == 523]), 1)

    def test_exit_from_the_menu_removes_the_icon_and_ends(self):
        icon = self.app.tray_icon()
        x, y = icon.centre()
        desktop.click(x, y, button=3)
        menu = wait_for(lambda: self.app.popup_menus(), what="the tray menu")[0]
        m = menu.info()
        # The last item is "退出程序 (&E)": 21-pixel items, 1-pixel frame.
        desktop.click(m["x"] + 40, m["y"] + m["height"] - 1 - 10)
        self.assertEqual(self.app.proc.wait(5), 0)
        self.assertEqual(self.app.windows(), [])


class Starts(unittest.TestCase):
    def test_eight_starts_at_once_leave_exactly_one(self):
        app = Lexora()
        try:
            procs = [app.spawn() for _ in range(8)]
            time.sleep(3)
            running = [p for p in procs if p.poll() is None]
            self.assertEqual(len(running), 1)
            for p in procs:
                if p is not running[0]:
                    self.assertEqual(p.returncode, 0)
            app.proc = running[0]
            app.main_window()
        finally:
            app.stop()

    def test_a_termination_signal_ends_the_start_up_error_box(self):
        app = Lexora(dictionary="")
        try:
            p = app.start(wait=False)
            wait_for(lambda: [w for w in app.windows() if w.info()["mapped"]], what="the error box")
            p.terminate()
            self.assertEqual(p.wait(5), 1)
        finally:
            app.stop()

    def test_killed_instance_then_a_new_start_runs(self):
        app = Lexora()
        try:
            first = app.start()
            first.kill()
            first.wait()
            app.start()
            self.assertIsNotNone(app.main_window())
        finally:
            app.stop()

    def test_no_dictionary_ends_with_status_one_and_a_message(self):
        app = Lexora(dictionary="")
        try:
            p = app.start(wait=False)
            box = wait_for(lambda: [w for w in app.windows() if w.info()["mapped"]], what="the error box")
            self.assertTrue(box)
            desktop.key("Return")
            self.assertEqual(p.wait(5), 1)
            # The lock went with the process: a start with a dictionary now runs.
            import shutil
            shutil.copy(os.path.join(desktop.BUILD, "slc.qrf"), os.path.join(app.cwd, "slc.qrf"))
            app.start()
        finally:
            app.stop()


if __name__ == "__main__":
    unittest.main(verbosity=2)
