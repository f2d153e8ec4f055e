#!/usr/bin/python3
"""The help on a desktop without a viewer for help files: the title bar's help button opens the help file
in Lexora's own viewer, at its first page."""
import os
import shutil
import sys
import tempfile
import time
import unittest

sys.path.insert(0, os.path.dirname(__file__))
import desktop  # noqa: E402
from desktop import Lexora, wait_for  # noqa: E402

FIRST_PAGE = "欢迎使用 Lexora"


class Help(unittest.TestCase):
    def setUp(self):
        # No application registered for help files: empty XDG folders, and stand-ins for xdg-mime (it
        # answers nothing) and xdg-open (it records that it was called) ahead of the system's.
        self.xdg = tempfile.mkdtemp(prefix="lexora-xdg-")
        bin_dir = os.path.join(self.xdg, "bin")
        os.makedirs(bin_dir)
        self.opened = os.path.join(self.xdg, "xdg-open-called")
        with open(os.path.join(bin_dir, "xdg-mime"), "w") as f:
            f.write("#!/bin/sh\nexit 0\n")
        with open(os.path.join(bin_dir, "xdg-open"), "w") as f:
            f.write(f"#!/bin/sh\necho \"$*\" >> {self.opened}\n")
        for name in ("xdg-mime", "xdg-open"):
            os.chmod(os.path.join(bin_dir, name), 0o755)
        self.app = Lexora()
        base_env = self.app.env

        def env():
            e = base_env()
            e["PATH"] = bin_dir + os.pathsep + e.get("PATH", "/usr/bin:/bin")
            for key in ("XDG_DATA_HOME", "XDG_CONFIG_HOME", "XDG_DATA_DIRS", "XDG_CONFIG_DIRS"):
                e[key] = self.xdg
            return e
        self.app.env = env
        self.app.start()
        self.main = self.app.main_window()
        wait_for(lambda: self.main.info()["mapped"], what="the strip")
        self.origin = self.main.info()

    def tearDown(self):
        self.app.stop()
        shutil.rmtree(self.xdg, ignore_errors=True)

    def viewers(self):
        return [w for w in self.app.windows() if w.info()["mapped"] and "Lexora 帮助" in w.title()]

    def test_the_help_button_opens_the_built_in_viewer_at_the_first_page(self):
        # Title-bar buttons from the right: close, hide, help (19 × 19, 14 from the top).
        desktop.click(self.origin["x"] + 445, self.origin["y"] + 23)
        viewer = wait_for(lambda: self.viewers(), timeout=10, what="the help viewer")[0]
        self.assertEqual(viewer.title(), f"{FIRST_PAGE} - Lexora 帮助")
        info = viewer.info()
        self.assertGreater(info["width"], 400)
        self.assertGreater(info["height"], 300)
        self.assertFalse(os.path.exists(self.opened), "xdg-open was called without a registered viewer")
        time.sleep(0.5)
        desktop.keep_screenshot("help-viewer.png")

        # The button again brings the same window forward: still one viewer.
        desktop.click(self.origin["x"] + 445, self.origin["y"] + 23)
        time.sleep(1.0)
        self.assertEqual(len(self.viewers()), 1)
        self.assertIsNone(self.app.proc.poll())


if __name__ == "__main__":
    unittest.main(verbosity=2)
