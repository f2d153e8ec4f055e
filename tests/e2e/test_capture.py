#!/usr/bin/python3
"""Screen-word capture on a real desktop: switched on from the tray menu, the pointer rests on an
abbreviation in a GTK 3 window, the floating window appears beside it with the entry's lines (read back
through the accessibility bus), hides when the pointer leaves, stays when pinned, follows a drag, and
switching capture off hides and unpins it."""
import os
import subprocess
import sys
import time
import unittest

import gi

gi.require_version("Atspi", "2.0")
from gi.repository import Atspi  # noqa: E402

sys.path.insert(0, os.path.dirname(__file__))
import desktop  # noqa: E402
from desktop import Lexora, wait_for  # noqa: E402

TOOL = os.path.join(desktop.BUILD, "lexora-dict")
GTK_TARGET = os.path.join(os.path.dirname(__file__), "..", "engines", "e2e", "gtk_target.py")
LINE = "The TCP/IP suite, the (NATO) alliance and e.g. the USA"


def popup_lines(word):
    out = subprocess.run([TOOL, "lookup", "--popup", "--dict", os.path.join(desktop.BUILD, "slc.qrf"), word],
                         capture_output=True, text=True, check=True).stdout
    return out.rstrip("\n").split("\n")


def accessible_lines(pid):
    """The items of our floating window's list, as the accessibility bus shows them."""
    root = Atspi.get_desktop(0)
    for i in range(root.get_child_count()):
        app = root.get_child_at_index(i)
        if app is None or app.get_process_id() != pid:
            continue
        stack = [app]
        while stack:
            node = stack.pop()
            try:
                if node.get_name() == "Explains_ListBox":
                    return [node.get_child_at_index(k).get_name() for k in range(node.get_child_count())]
                stack.extend(node.get_child_at_index(k) for k in range(node.get_child_count()))
            except Exception:  # a node that went away while we walked
                continue
    return None


class Capture(unittest.TestCase):
    def setUp(self):
        self.app = Lexora()
        self.app.start()
        self.main = self.app.main_window()
        self.target = subprocess.Popen(["/usr/bin/python3", GTK_TARGET, "--widget", "label", LINE],
                                       stdout=subprocess.PIPE, text=True)
        self.boxes = {}
        for line in self.target.stdout:
            if line.startswith("ready"):
                break
            _, li, ci, x, y, w, h = line.split()
            self.boxes[int(ci)] = (int(x), int(y), int(w), int(h))

    def tearDown(self):
        self.target.terminate()
        self.target.wait()
        self.app.stop()

    def point_on(self, word):
        start = LINE.index(word)
        x, y, w, h = self.boxes[start + len(word) // 2]
        return x + w // 2, y + h // 2

    def tray_menu_item(self, index):
        icon = self.app.tray_icon()
        desktop.click(*icon.centre(), button=3)
        menu = wait_for(lambda: self.app.popup_menus(), what="the tray menu")[0].info()
        desktop.click(menu["x"] + 40, menu["y"] + 1 + 21 * index + 10)

    def floating(self):
        for w in self.app.windows():
            if w.title() == "FForm":
                return w
        return None

    def wait_shown(self, shown=True, timeout=3):
        return wait_for(lambda: (self.floating() and self.floating().info()["mapped"]) == shown, timeout,
                        what="the floating window to " + ("show" if shown else "hide"))

    def test_capture_shows_the_senses_beside_the_pointer(self):
        self.tray_menu_item(1)  # "鼠标取词 (&M)"
        x, y = self.point_on("TCP/IP")
        desktop.move(x, y)
        self.wait_shown()
        f = self.floating().info()
        self.assertTrue(x < f["x"] <= x + 10 or f["x"] + f["width"] >= 1024 - 5)
        lines = wait_for(lambda: accessible_lines(self.app.proc.pid), what="the lines on the accessibility bus")
        self.assertEqual(lines, popup_lines("TCP/IP"))
        time.sleep(0.5)
        desktop.keep_screenshot("capture.png")
        # A word in brackets is looked up without them; dots stay (the search drops them).
        desktop.move(*self.point_on("NATO"))
        wait_for(lambda: accessible_lines(self.app.proc.pid) == popup_lines("NATO"), what="the NATO lines")
        # Moving well away hides it.
        desktop.move_away_until(lambda: not self.floating().info()["mapped"])

    def test_pinning_dragging_and_switching_off(self):
        self.tray_menu_item(1)
        desktop.move(*self.point_on("USA"))
        self.wait_shown()
        f = self.floating().info()
        desktop.click(f["x"] + f["width"] - 4 - 8, f["y"] + 2 + 8)  # the push-pin
        time.sleep(0.3)
        desktop.move(900, 700)
        time.sleep(0.8)
        self.assertTrue(self.floating().info()["mapped"])
        # Drag by the frame: the window follows the pointer exactly.
        f = self.floating().info()
        desktop.press(f["x"] + 10, f["y"] + 5)
        for step in range(1, 6):
            desktop.move(f["x"] + 10 + 8 * step, f["y"] + 5 + 6 * step)
            time.sleep(0.1)
        desktop.release()
        wait_for(lambda: (self.floating().info()["x"], self.floating().info()["y"]) == (f["x"] + 40, f["y"] + 30),
                 what="the dragged window")
        self.tray_menu_item(1)  # capture off: hidden and unpinned
        self.wait_shown(False)
        self.tray_menu_item(1)  # on again; an unpinned window hides when the pointer leaves
        desktop.move(*self.point_on("USA"))
        self.wait_shown()
        desktop.move_away_until(lambda: not self.floating().info()["mapped"])


class CaptureFromPixels(unittest.TestCase):
    """xterm tells nothing on the accessibility bus: capture reads the word from its pixels."""
    COLUMNS = 60
    BORDER = 4

    tray_menu_item = Capture.tray_menu_item
    floating = Capture.floating
    wait_shown = Capture.wait_shown

    def setUp(self):
        self.app = Lexora()
        self.app.start()
        self.main = self.app.main_window()
        command = "printf '%%s\\n' '%s'; exec sleep 600" % LINE
        self.xterm = subprocess.Popen(["xterm", "-T", "lexora-e2e-xterm", "-fa", "DejaVu Sans Mono", "-fs", "12",
                                       "-b", str(self.BORDER), "-geometry", "%dx3+20+680" % self.COLUMNS,
                                       "-e", "/bin/sh", "-c", command],
                                      stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL)
        found = wait_for(lambda: desktop.run("xdotool", "search", "--name", "^lexora-e2e-xterm$", check=False).split(),
                         what="the xterm window")
        self.window = desktop.Window(found[0])
        wait_for(lambda: self.window.info()["mapped"], what="the xterm window to show")

    def tearDown(self):
        self.xterm.terminate()
        self.xterm.wait()
        self.app.stop()

    def point_on(self, word):
        # Below the strip, which grows over the screen's middle once it shows an entry (capture
        # pauses over our own windows).
        i = self.window.info()
        cell = (i["width"] - 2 * self.BORDER) // self.COLUMNS
        row = (i["height"] - 2 * self.BORDER) // 3
        column = LINE.index(word) + len(word) // 2
        return i["x"] + self.BORDER + column * cell + cell // 2, i["y"] + self.BORDER + row // 2

    def test_capture_shows_the_senses_of_a_word_in_xterm(self):
        self.tray_menu_item(1)  # "鼠标取词 (&M)"
        desktop.move(*self.point_on("TCP/IP"))
        self.wait_shown(timeout=5)
        lines = wait_for(lambda: accessible_lines(self.app.proc.pid), what="the lines on the accessibility bus")
        self.assertEqual(lines[0], popup_lines("TCP/IP")[0])
        wait_for(lambda: accessible_lines(self.app.proc.pid) == popup_lines("TCP/IP"), what="the TCP/IP lines")
        # Away (the floating window lies to the right, over the rest of the line), then onto "(NATO)".
        desktop.move_away_until(lambda: not self.floating().info()["mapped"])
        desktop.move(*self.point_on("NATO"))
        self.wait_shown(timeout=5)
        wait_for(lambda: accessible_lines(self.app.proc.pid) == popup_lines("NATO"), timeout=5, what="the NATO lines")
        desktop.move_away_until(lambda: not self.floating().info()["mapped"])


if __name__ == "__main__":
    unittest.main(verbosity=2)
