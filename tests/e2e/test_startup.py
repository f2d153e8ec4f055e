#!/usr/bin/python3
"""Start-up in hostile surroundings: an accessibility bus or session bus that accepts connections and never
answers, a termination signal while the start-up boxes are open, and no X display at all."""
import os
import socket
import subprocess
import sys
import threading
import time
import unittest

sys.path.insert(0, os.path.dirname(__file__))
import desktop  # noqa: E402
from desktop import Lexora, wait_for  # noqa: E402


class FrozenBus:
    """A socket that accepts every connection and never says a word."""

    def __init__(self, folder):
        self.path = os.path.join(folder, "frozen-bus")
        self.server = socket.socket(socket.AF_UNIX, socket.SOCK_STREAM)
        self.server.bind(self.path)
        self.server.listen(16)
        self.clients = []
        self.thread = threading.Thread(target=self._accept, daemon=True)
        self.thread.start()

    def _accept(self):
        while True:
            try:
                client, _ = self.server.accept()
            except OSError:
                return
            self.clients.append(client)

    @property
    def address(self):
        return "unix:path=" + self.path

    def close(self):
        self.server.close()
        for c in self.clients:
            c.close()


class StartingLexora(Lexora):
    def __init__(self, env=None, unset=()):
        super().__init__()
        self.extra = env or {}
        self.unset = unset

    def env(self):
        env = super().env()
        env.update(self.extra)
        for key in self.unset:
            env.pop(key, None)
        return env

    def log(self):
        with open(os.path.join(self.work, "lexora.log"), errors="replace") as f:
            return f.read()


def mapped_windows(app):
    return [w for w in app.windows() if w.info()["mapped"]]


class StartUp(unittest.TestCase):
    def test_a_frozen_bus_means_no_capture_never_a_hung_start(self):
        for which in ["accessibility", "session"]:
            with self.subTest(which):
                app = StartingLexora()
                bus = FrozenBus(app.work)
                if which == "accessibility":
                    app.extra = {"AT_SPI_BUS_ADDRESS": bus.address}
                else:
                    app.extra = {"DBUS_SESSION_BUS_ADDRESS": bus.address}
                    app.unset = ("AT_SPI_BUS_ADDRESS",)
                try:
                    started = time.monotonic()
                    p = app.start(wait=False)
                    # Capture cannot be set up: its boxes come, each answered with Enter, then the strip.
                    def strip_or_box():
                        for w in mapped_windows(app):
                            if w.info()["width"] == 523:
                                return "strip"
                        if mapped_windows(app):
                            desktop.key("Return")
                        return None
                    wait_for(strip_or_box, timeout=15, step=0.3, what="the strip after the capture boxes")
                    elapsed = time.monotonic() - started
                    self.assertIsNone(p.poll())
                    self.assertIn("accessibility bus unavailable", app.log())
                    print(f"{which} bus frozen: the strip was up after {elapsed:.1f} s", file=sys.stderr)
                    # The window answers: the tray-less strip still takes a lookup.
                    main = app.main_window()
                    self.assertTrue(main.info()["mapped"])
                    p.terminate()
                    self.assertEqual(p.wait(5), 0)
                finally:
                    app.stop()
                    bus.close()

    def test_one_termination_signal_ends_the_start_up_boxes(self):
        # A bus address that fails at once: capture is unavailable, and two boxes would come in turn.
        app = StartingLexora(env={"AT_SPI_BUS_ADDRESS": "unix:path=/nonexistent/bus"})
        try:
            p = app.start(wait=False)
            wait_for(lambda: mapped_windows(app), timeout=10, what="the first start-up box")
            time.sleep(0.3)
            p.terminate()
            self.assertEqual(p.wait(5), 0)
        finally:
            app.stop()

    def test_no_display_is_a_message_and_status_one(self):
        env = dict(os.environ)
        env.pop("DISPLAY", None)
        env.pop("QT_QPA_PLATFORM", None)
        p = subprocess.run([os.path.join(desktop.BUILD, "lexora")], env=env, capture_output=True, text=True,
                           timeout=20, stdin=subprocess.DEVNULL)
        self.assertEqual(p.returncode, 1)
        self.assertIn("no X display", p.stderr)
        env["DISPLAY"] = ":9999"
        p = subprocess.run([os.path.join(desktop.BUILD, "lexora")], env=env, capture_output=True, text=True,
                           timeout=20, stdin=subprocess.DEVNULL)
        self.assertEqual(p.returncode, 1)
        self.assertIn("cannot open the X display", p.stderr)


if __name__ == "__main__":
    unittest.main(verbosity=2)
