"""Driving the real program on the private desktop of tests/harness/with-desktop.sh.

Helpers to start Lexora in a folder of its own, find its windows, read their X properties, move and click
the pointer with XTest (xdotool), type, read the clipboard and take screenshots. Every process started
here is stopped by its process id.
"""
import os
import re
import shutil
import signal
import subprocess
import tempfile
import time

BUILD = os.environ.get("LEXORA_BUILD", os.path.join(os.path.dirname(__file__), "..", "..", "build"))
DOCS = os.environ.get("LEXORA_DOCS", "")


def run(*args, check=True, timeout=20):
    return subprocess.run(list(args), capture_output=True, text=True, check=check, timeout=timeout).stdout


def wait_for(condition, timeout=10.0, step=0.05, what="condition"):
    end = time.monotonic() + timeout
    while time.monotonic() < end:
        value = condition()
        if value:
            return value
        time.sleep(step)
    raise AssertionError(f"timed out waiting for {what}")


class Window:
    def __init__(self, wid):
        self.id = int(wid)

    def prop(self, name):
        return run("xprop", "-id", str(self.id), name, check=False)

    def title(self):
        return run("xdotool", "getwindowname", str(self.id), check=False).rstrip("\n")

    def info(self):
        out = run("xwininfo", "-id", str(self.id), check=False)
        def num(label):
            m = re.search(label + r":\s+(-?\d+)", out)
            return int(m.group(1)) if m else None
        return {
            "x": num("Absolute upper-left X"), "y": num("Absolute upper-left Y"),
            "width": num("Width"), "height": num("Height"),
            "mapped": "IsViewable" in out,
            "override": "Override Redirect State: yes" in out,
        }

    def centre(self):
        i = self.info()
        return i["x"] + i["width"] // 2, i["y"] + i["height"] // 2


class Lexora:
    """One running Lexora, started from a folder holding the dictionary."""

    def __init__(self, dictionary=None, extra_files=(), program_folder=None):
        self.work = tempfile.mkdtemp(prefix="lexora-e2e-")
        self.runtime = os.path.join(self.work, "runtime")
        os.makedirs(self.runtime, mode=0o700)
        self.cwd = os.path.join(self.work, "cwd")
        os.makedirs(self.cwd)
        if dictionary is None:
            dictionary = os.path.join(BUILD, "slc.qrf")
        if dictionary:
            shutil.copy(dictionary, os.path.join(self.cwd, "slc.qrf"))
        self.program = os.path.join(program_folder or BUILD, "lexora")
        self.procs = []
        self.proc = None

    def env(self):
        env = dict(os.environ)
        env["XDG_RUNTIME_DIR"] = self.runtime
        return env

    def start(self, wait=True):
        self.proc = self.spawn()
        if wait:
            self.main_window()
        return self.proc

    def spawn(self):
        with open(os.path.join(self.work, "lexora.log"), "ab") as log:
            p = subprocess.Popen([self.program], cwd=self.cwd, env=self.env(), stdout=log, stderr=log,
                                 stdin=subprocess.DEVNULL)
        self.procs.append(p)
        return p

    def windows(self, pid=None):
        out = run("xdotool", "search", "--pid", str(pid or self.proc.pid), check=False)
        return [Window(w) for w in out.split()]

    def main_window(self, timeout=10):
        def find():
            for w in self.windows():
                if w.info()["width"] == 523:
                    return w
            return None
        return wait_for(find, timeout, what="the main window")

    def tray_icon(self, timeout=10):
        """The icon window docked in the tray host (a small window of ours inside trayer's)."""
        def find():
            for w in self.windows():
                i = w.info()
                if i["mapped"] and i["width"] and i["width"] <= 48 and i["height"] <= 48:
                    return w
            return None
        return wait_for(find, timeout, what="the tray icon")

    def popup_menus(self):
        return [w for w in self.windows() if w.info()["mapped"] and w.info()["override"] and w.info()["height"] > 100]

    def stop(self):
        for p in self.procs:
            stop_process(p)
        shutil.rmtree(self.work, ignore_errors=True)


def stop_process(p):
    """Ends a process we started, by its id: SIGTERM, then SIGKILL after 5 s."""
    if p.poll() is None:
        p.send_signal(signal.SIGTERM)
        try:
            p.wait(5)
        except subprocess.TimeoutExpired:
            p.kill()
            p.wait()


def move_away_until(hidden, x=1000, y=740, timeout=3.0):
    """Moves the pointer to an empty corner until `hidden()` holds. A capture that was under way when the
    pointer left may still finish and show its window at the pointer's new place; one more small move
    then hides it, as it would for a user whose pointer goes on moving."""
    end = time.monotonic() + timeout
    step = 0
    while time.monotonic() < end:
        move(x - 3 * (step % 2), y)
        step += 1
        try:
            return wait_for(hidden, timeout=0.7, step=0.01, what="hidden")
        except AssertionError:
            continue
    raise AssertionError("timed out waiting for the window to hide")


def move(x, y):
    run("xdotool", "mousemove", str(x), str(y))


def click(x, y, button=1):
    run("xdotool", "mousemove", str(x), str(y), "click", str(button))


def press(x, y, button=1):
    run("xdotool", "mousemove", str(x), str(y), "mousedown", str(button))


def release(button=1):
    run("xdotool", "mouseup", str(button))


def type_text(text):
    run("xdotool", "type", "--delay", "20", text)


def key(name):
    run("xdotool", "key", name)


def clipboard():
    return run("xclip", "-o", "-selection", "clipboard", check=False, timeout=5)


def window_pixels(window):
    """The pixels of one window as an RGB dump (for comparing pictures)."""
    return subprocess.run(["import", "-window", str(window.id), "rgb:-"], capture_output=True, check=True,
                          timeout=20).stdout


def screenshot(path):
    run("import", "-window", "root", path)


def keep_screenshot(name):
    """Saves a screenshot into docs/ when LEXORA_DOCS names that folder."""
    if DOCS:
        os.makedirs(DOCS, exist_ok=True)
        screenshot(os.path.join(DOCS, name))
