#!/usr/bin/python3
"""Start-up time: from starting the program to its strip mapped on the screen.

Run on a private desktop, e.g.
    tests/harness/with-desktop.sh -- /usr/bin/python3 bench/startup.py [--dict FILE] [RUNS]
Each run starts the real program from a folder of its own holding the dictionary (the bundled
build/slc.qrf unless --dict names another), waits for the X server to report the strip (a 523-pixel-wide
window) mapped, and stops the program by its process id. The wait listens for the server's map
notifications on the root window, so it adds no polling slack. Prints every run and the median, with the
program's resident memory (VmRSS) read when the strip has shown.

In the same run and the same way it times the reference: bench/minimal_window, a bare Qt Widgets window
of the strip's size and flags (--no-reference leaves it out), and prints the program's median as a
ratio of the reference's.

--stages also prints, for each mark the program makes on its way (see src/app/StartupTrace.h: main entered,
accessibility probed, application made, main window built with the dictionary open, main window created
with the tray, capture binding and theme, floating window created, shown, event loop reached), the median
time from the start to it.

--settle SECONDS reads the resident memory once more that long after the strip has shown: by then the
capture engine has bound its text recogniser and loaded its data, which it does in the first idle moment.

Every run's cache folder (XDG_CACHE_HOME) is one of this script's, removed at the end. Without
--same-folder each run starts from a new copy of the dictionary, which the cache never knows (the cold
start). --same-folder starts every run from one folder holding one copy: a dictionary the program keeps in
its cache is decoded on the first run and read from the cache on the later ones (the warm start).
"""
import argparse
import ctypes
import os
import select
import shutil
import statistics
import subprocess
import sys
import tempfile
import time

sys.path.insert(0, os.path.join(os.path.dirname(os.path.abspath(__file__)), "..", "tests", "e2e"))
import desktop  # noqa: E402

STRIP_WIDTH = 523


class MapWatcher:
    """Map notifications of the root window's children, from our own connection to the X server."""

    MAP_NOTIFY = 19
    SUBSTRUCTURE_NOTIFY_MASK = 1 << 19

    def __init__(self):
        x = ctypes.CDLL("libX11.so.6")
        x.XOpenDisplay.restype = ctypes.c_void_p
        x.XOpenDisplay.argtypes = [ctypes.c_char_p]
        x.XDefaultRootWindow.restype = ctypes.c_ulong
        x.XDefaultRootWindow.argtypes = [ctypes.c_void_p]
        x.XSelectInput.argtypes = [ctypes.c_void_p, ctypes.c_ulong, ctypes.c_long]
        x.XPending.argtypes = [ctypes.c_void_p]
        x.XNextEvent.argtypes = [ctypes.c_void_p, ctypes.c_void_p]
        x.XConnectionNumber.argtypes = [ctypes.c_void_p]
        x.XGetWindowAttributes.argtypes = [ctypes.c_void_p, ctypes.c_ulong, ctypes.c_void_p]
        x.XSync.argtypes = [ctypes.c_void_p, ctypes.c_int]
        x.XCloseDisplay.argtypes = [ctypes.c_void_p]
        # A window may be gone before we look at it: its error must not end this script.
        self._handler = ctypes.CFUNCTYPE(ctypes.c_int, ctypes.c_void_p, ctypes.c_void_p)(lambda d, e: 0)
        x.XSetErrorHandler(self._handler)
        self.x = x
        self.display = x.XOpenDisplay(None)
        if not self.display:
            raise SystemExit("startup: cannot open the X display")
        x.XSelectInput(self.display, x.XDefaultRootWindow(self.display), self.SUBSTRUCTURE_NOTIFY_MASK)
        x.XSync(self.display, 0)

    def drain(self):
        event = (ctypes.c_long * 24)()
        while self.x.XPending(self.display):
            self.x.XNextEvent(self.display, event)

    def width(self, window):
        attributes = (ctypes.c_int * 64)()  # XWindowAttributes begins x, y, width, height
        if not self.x.XGetWindowAttributes(self.display, window, attributes):
            return 0
        return attributes[2]

    def wait_for_strip(self, timeout):
        """Monotonic time at which a window of the strip's width was reported mapped."""
        end = time.monotonic() + timeout
        event = (ctypes.c_long * 24)()
        fd = self.x.XConnectionNumber(self.display)
        while True:
            while self.x.XPending(self.display):
                self.x.XNextEvent(self.display, event)
                seen = time.monotonic()
                # XMapEvent: type, serial, send_event, display, event, window, ...
                if ctypes.c_int.from_buffer(event).value == self.MAP_NOTIFY and self.width(event[5]) == STRIP_WIDTH:
                    return seen
            left = end - time.monotonic()
            if left <= 0:
                raise AssertionError("timed out waiting for the strip")
            select.select([fd], [], [], left)

    def close(self):
        self.x.XCloseDisplay(self.display)


def time_reference(watcher, runs):
    program = os.path.join(desktop.BUILD, "bench", "minimal_window")
    if not os.access(program, os.X_OK):
        print(f"no reference: {program} is not built (cmake --build build --target minimal_window)")
        return None
    times = []
    for _ in range(runs):
        watcher.drain()
        start = time.monotonic()
        proc = subprocess.Popen([program], stdin=subprocess.DEVNULL, stdout=subprocess.DEVNULL,
                                stderr=subprocess.DEVNULL)
        try:
            times.append(watcher.wait_for_strip(20) - start)
        finally:
            desktop.stop_process(proc)
    return times


def main():
    parser = argparse.ArgumentParser()
    parser.add_argument("--dict", default=os.path.join(desktop.BUILD, "slc.qrf"))
    parser.add_argument("--same-folder", action="store_true")
    parser.add_argument("--stages", action="store_true")
    parser.add_argument("--no-reference", action="store_true")
    parser.add_argument("--settle", type=float, default=0)
    parser.add_argument("runs", nargs="?", type=int, default=10)
    args = parser.parse_args()
    print(f"load: {open('/proc/loadavg').read().strip()}")
    watcher = MapWatcher()
    reference = None if args.no_reference else time_reference(watcher, args.runs)
    # The program's cache of large dictionaries goes to a folder of this run's, never the user's.
    shared = tempfile.mkdtemp(prefix="lexora-startup-")
    os.environ["XDG_CACHE_HOME"] = os.path.join(shared, "cache")
    if args.same_folder:
        os.makedirs(os.path.join(shared, "cwd"))
        shutil.copy(args.dict, os.path.join(shared, "cwd", "slc.qrf"))
    times, rss, settled, stages = [], [], [], {}
    try:
        for i in range(args.runs):
            app = desktop.Lexora(dictionary="" if args.same_folder else args.dict)
            if args.same_folder:
                app.cwd = os.path.join(shared, "cwd")
            try:
                watcher.drain()
                start = time.monotonic()
                if args.stages:
                    os.environ["LEXORA_STARTUP_TRACE"] = str(time.monotonic_ns())
                app.start(wait=False)
                times.append(watcher.wait_for_strip(20) - start)
                rss.append(resident_kib(app.proc.pid))
                if args.settle:
                    time.sleep(args.settle)
                    settled.append(resident_kib(app.proc.pid))
                if args.stages:
                    time.sleep(0.05)  # the last mark comes once the event loop runs
            finally:
                if args.stages:
                    for name, ms in read_marks(app):
                        stages.setdefault(name, []).append(ms)
                app.stop()
            print(f"run {i + 1}: {times[-1] * 1000:.0f} ms, {rss[-1] / 1024:.1f} MB resident", flush=True)
    finally:
        shutil.rmtree(shared, ignore_errors=True)
        watcher.close()
    median = statistics.median(times)
    print(f"{os.path.getsize(args.dict)} bytes of dictionary; median of {len(times)}: "
          f"{median * 1000:.0f} ms (best {min(times) * 1000:.0f}, worst {max(times) * 1000:.0f}); "
          f"resident median {statistics.median(rss) / 1024:.1f} MB")
    if settled:
        print(f"resident {args.settle:g} s after the strip showed: median {statistics.median(settled) / 1024:.1f} MB "
              f"(most {max(settled) / 1024:.1f} MB)")
    if reference:
        ref = statistics.median(reference)
        print(f"reference, bare Qt window: median of {len(reference)}: {ref * 1000:.0f} ms "
              f"(best {min(reference) * 1000:.0f}); Lexora {median / ref:.1f}× the reference")
    for name, values in stages.items():
        print(f"  {name}: median {statistics.median(values):.1f} ms (of {len(values)})")
    print(f"load: {open('/proc/loadavg').read().strip()}")


def read_marks(app):
    """The program's start-up marks from its log: (name, milliseconds from the start)."""
    marks = []
    with open(os.path.join(app.work, "lexora.log"), errors="replace") as log:
        for line in log:
            parts = line.split()
            if len(parts) == 3 and parts[0] == "startup:":
                marks.append((parts[1], float(parts[2])))
    return marks


def resident_kib(pid):
    with open(f"/proc/{pid}/status") as f:
        for line in f:
            if line.startswith("VmRSS:"):
                return int(line.split()[1])
    return 0


if __name__ == "__main__":
    main()
