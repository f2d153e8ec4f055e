#!/usr/bin/python3
"""End to end: how long after the pointer comes to rest on a word the floating window shows.

Run on a private desktop:  tests/harness/with-desktop.sh --tray -- bench/popup_latency.py [TRIES]
Starts Lexora from the build folder and a GTK window with a line of abbreviations, switches capture on
from the tray menu, then for each try moves the pointer away (the window hides), waits a random part of
the 500 ms pacing, moves it onto a word and polls the floating window's map state.
"""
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


def main():
    tries = int(sys.argv[1]) if len(sys.argv) > 1 else 50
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
        times = []
        for i in range(tries):
            desktop.move_away_until(lambda: not floating.info()["mapped"])
            time.sleep(random.uniform(0.0, 0.5))
            word = WORDS[i % len(WORDS)]
            x, y, w, h = boxes[LINE.index(word) + len(word) // 2]
            desktop.move(x + w // 2, y + h // 2)
            start = time.monotonic()
            try:
                wait_for(lambda: floating.info()["mapped"], timeout=3, step=0.005, what=f"shown, try {i} ({word})")
            except AssertionError:
                desktop.screenshot("/tmp/popup-miss.png")
                print(f"try {i} ({word}): not shown within 3 s; main caption {app.main_window().title()!r}")
                continue
            times.append((time.monotonic() - start) * 1000)
        print(f"tries {len(times)}: median {statistics.median(times):.0f} ms, worst {max(times):.0f} ms, "
              f"best {min(times):.0f} ms")
    finally:
        target.terminate()
        target.wait()
        app.stop()


if __name__ == "__main__":
    main()
