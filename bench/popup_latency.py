#!/usr/bin/python3
"""End to end: how long after the pointer comes to rest on a word the floating window shows.

Run on a private desktop:  tests/harness/with-desktop.sh --tray -- bench/popup_latency.py [TRIES [IDLE_S]]
Starts Lexora from the build folder and a GTK window with a line of abbreviations, switches capture on
from the tray menu, then runs two series of TRIES tries (default 50). Each try moves the pointer away (the
window hides) and leaves it there, then warps it onto a word and polls the floating window's map state
over an X connection of its own (no program is started per look, so the polling adds little load):
  short: the pointer stays away a random part of the 500 ms pacing;
  idle:  it stays away IDLE_S seconds (default 5) without moving.
Prints the median, worst and best of each series, and the load average before and after.
"""
import ctypes
import os
import random
import statistics
import subprocess
import sys
import time

HERE = os.path.dirname(os.path.abspath(__file__))
sys.path.insert(0, os.path.join(HERE, "..", "tests", "e2e"))
import desktop  # noqa: E402
from desktop import Lexora, wait_for  # noqa: E402

LINE = "The TCP/IP suite, the NATO alliance, the USA and the GDP"
WORDS = ["TCP/IP", "NATO", "USA", "GDP"]


class XWindowAttributes(ctypes.Structure):
    _fields_ = [("x", ctypes.c_int), ("y", ctypes.c_int), ("width", ctypes.c_int), ("height", ctypes.c_int),
                ("border_width", ctypes.c_int), ("depth", ctypes.c_int), ("visual", ctypes.c_void_p),
                ("root", ctypes.c_ulong), ("class_", ctypes.c_int), ("bit_gravity", ctypes.c_int),
                ("win_gravity", ctypes.c_int), ("backing_store", ctypes.c_int), ("backing_planes", ctypes.c_ulong),
                ("backing_pixel", ctypes.c_ulong), ("save_under", ctypes.c_int), ("colormap", ctypes.c_ulong),
                ("map_installed", ctypes.c_int), ("map_state", ctypes.c_int), ("all_event_masks", ctypes.c_long),
                ("your_event_mask", ctypes.c_long), ("do_not_propagate_mask", ctypes.c_long),
                ("override_redirect", ctypes.c_int), ("screen", ctypes.c_void_p)]


class X:
    """A connection of our own: warps the pointer (a warp makes no raw motion, so the hook sees it only
    by polling: the slower case) and reads whether a window is viewable, without starting a program."""
    IS_VIEWABLE = 2

    def __init__(self):
        self.lib = ctypes.CDLL("libX11.so.6")
        self.lib.XOpenDisplay.restype = ctypes.c_void_p
        self.lib.XOpenDisplay.argtypes = [ctypes.c_char_p]
        self.lib.XDefaultRootWindow.restype = ctypes.c_ulong
        self.lib.XDefaultRootWindow.argtypes = [ctypes.c_void_p]
        self.lib.XWarpPointer.argtypes = [ctypes.c_void_p, ctypes.c_ulong, ctypes.c_ulong] + [ctypes.c_int] * 2 + \
            [ctypes.c_uint] * 2 + [ctypes.c_int] * 2
        self.lib.XSync.argtypes = [ctypes.c_void_p, ctypes.c_int]
        self.lib.XGetWindowAttributes.argtypes = [ctypes.c_void_p, ctypes.c_ulong, ctypes.POINTER(XWindowAttributes)]
        self.dpy = self.lib.XOpenDisplay(None)
        if not self.dpy:
            raise RuntimeError("cannot open the X display")
        self.root = self.lib.XDefaultRootWindow(self.dpy)

    def warp(self, x, y):
        self.lib.XWarpPointer(self.dpy, 0, self.root, 0, 0, 0, 0, x, y)
        self.lib.XSync(self.dpy, 0)

    def viewable(self, window):
        attributes = XWindowAttributes()
        if not self.lib.XGetWindowAttributes(self.dpy, window, ctypes.byref(attributes)):
            return False
        return attributes.map_state == self.IS_VIEWABLE


def load():
    return "load average " + " ".join(f"{v:.2f}" for v in os.getloadavg())


def series(app, xlib, floating, boxes, name, tries, pause):
    times = []
    for i in range(tries):
        desktop.move_away_until(lambda: not floating.info()["mapped"])
        time.sleep(pause())
        word = WORDS[i % len(WORDS)]
        x, y, w, h = boxes[LINE.index(word) + len(word) // 2]
        xlib.warp(x + w // 2, y + h // 2)
        start = time.monotonic()
        try:
            wait_for(lambda: xlib.viewable(floating.id), timeout=3, step=0.002, what=f"shown, try {i} ({word})")
        except AssertionError:
            desktop.screenshot("/tmp/popup-miss.png")
            print(f"{name} try {i} ({word}): not shown within 3 s; main caption {app.main_window().title()!r}")
            continue
        times.append((time.monotonic() - start) * 1000)
    print(f"{name}: tries {len(times)}/{tries}: median {statistics.median(times):.0f} ms, "
          f"worst {max(times):.0f} ms, best {min(times):.0f} ms", flush=True)
    return times


def main():
    tries = int(sys.argv[1]) if len(sys.argv) > 1 else 50
    idle = float(sys.argv[2]) if len(sys.argv) > 2 else 5.0
    app = Lexora()
    target = subprocess.Popen(["/usr/bin/python3", os.path.join(HERE, "..", "tests", "engines", "e2e", "gtk_target.py"),
                               "--widget", "label", LINE], stdout=subprocess.PIPE, text=True)
    try:
        app.start()
        boxes = {}
        for line in target.stdout:
            if line.startswith("ready"):
                break
            _, _, ci, x, y, w, h = line.split()
            boxes[int(ci)] = (int(x), int(y), int(w), int(h))
        icon = app.tray_icon()
        desktop.click(*icon.centre(), button=3)
        menu = wait_for(lambda: app.popup_menus(), what="the tray menu")[0].info()
        desktop.click(menu["x"] + 40, menu["y"] + 1 + 21 + 10)
        floating = wait_for(lambda: [w for w in app.windows() if w.title() == "FForm"], what="FForm")[0]
        print(f"before: {load()}", flush=True)
        xlib = X()
        series(app, xlib, floating, boxes, "short", tries, lambda: random.uniform(0.0, 0.5))
        series(app, xlib, floating, boxes, f"idle {idle:g} s", tries, lambda: idle)
        print(f"after: {load()}", flush=True)
    finally:
        target.terminate()
        target.wait()
        app.stop()


if __name__ == "__main__":
    main()
