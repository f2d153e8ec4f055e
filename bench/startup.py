#!/usr/bin/python3
"""Start-up time: from starting the program to its strip mapped on the screen.

Run on a private desktop, e.g.
    tests/harness/with-desktop.sh -- /usr/bin/python3 bench/startup.py [--dict FILE] [RUNS]
Each run starts the real program from a folder of its own holding the dictionary (the bundled
build/slc.qrf unless --dict names another), polls its windows until the strip (the 523-pixel-wide main
window) is viewable, and stops it by its process id. The polling runs xwininfo, so a figure carries
about 10 ms of slack. Prints every run and the median, with the program's resident memory (VmRSS)
read when the strip has shown.

--same-folder starts every run from one folder holding one copy of the dictionary, with a cache folder
of its own (XDG_CACHE_HOME): a dictionary large enough for the cache is decoded on the first run and
read from the cache on the later ones (the warm start).
"""
import argparse
import os
import shutil
import tempfile
import statistics
import sys
import time

sys.path.insert(0, os.path.join(os.path.dirname(os.path.abspath(__file__)), "..", "tests", "e2e"))
import desktop  # noqa: E402


def strip_mapped(app):
    for w in app.windows():
        info = w.info()
        if info["width"] == 523 and info["mapped"]:
            return True
    return False


def main():
    parser = argparse.ArgumentParser()
    parser.add_argument("--dict", default=os.path.join(desktop.BUILD, "slc.qrf"))
    parser.add_argument("--same-folder", action="store_true")
    parser.add_argument("runs", nargs="?", type=int, default=10)
    args = parser.parse_args()
    shared = None
    if args.same_folder:
        shared = tempfile.mkdtemp(prefix="lexora-startup-")
        os.makedirs(os.path.join(shared, "cwd"))
        shutil.copy(args.dict, os.path.join(shared, "cwd", "slc.qrf"))
        os.environ["XDG_CACHE_HOME"] = os.path.join(shared, "cache")
    times, rss = [], []
    try:
        for i in range(args.runs):
            app = desktop.Lexora(dictionary="" if shared else args.dict)
            if shared:
                app.cwd = os.path.join(shared, "cwd")
            try:
                start = time.monotonic()
                app.start(wait=False)
                desktop.wait_for(lambda: strip_mapped(app), timeout=20, step=0.005, what="the strip")
                times.append(time.monotonic() - start)
                rss.append(resident_kib(app.proc.pid))
            finally:
                app.stop()
            print(f"run {i + 1}: {times[-1] * 1000:.0f} ms, {rss[-1] / 1024:.1f} MB resident", flush=True)
    finally:
        if shared:
            shutil.rmtree(shared, ignore_errors=True)
    print(f"{os.path.getsize(args.dict)} bytes of dictionary; median of {len(times)}: "
          f"{statistics.median(times) * 1000:.0f} ms (best {min(times) * 1000:.0f}, worst {max(times) * 1000:.0f}); "
          f"resident median {statistics.median(rss) / 1024:.1f} MB")


def resident_kib(pid):
    with open(f"/proc/{pid}/status") as f:
        for line in f:
            if line.startswith("VmRSS:"):
                return int(line.split()[1])
    return 0


if __name__ == "__main__":
    main()
