#!/usr/bin/python3
"""No key lost when a screen reader answers late.

Usage: late_reader_e2e.py PATH/TO/suvelar ARTIFACT_DIR

With a screen reader, Qt holds each key back until the reader has heard it (100 ms at most)
and then delivers it. Here a stand-in for the reader hears every key through AT-SPI and
answers it 200 ms late, as Orca does while it speaks a key's name on a busy machine. The pupil
taps Alt (80-95 ms, the short end of a person's press: Qt gives up waiting after 100 ms, so
Alt is up before it comes back) and presses Return a second later; every time, the first
registration prompt must open (Qt 6.4's menu bar took the late Alt twice, left the menu at
once, and the Return was lost), and Esc closes the prompts one by one and then the question.
Leaves the program's and the X server's output (and failure.png when a round fails) in
ARTIFACT_DIR.
"""
import random
import re
import subprocess
import sys
import time
from pathlib import Path

sys.dont_write_bytecode = True  # the helpers beside this script; no cache in the source tree
from keys import HOLD, Keyboard  # noqa: E402
from session import (Failure, Started, main_of, missing_tools, report_failure,  # noqa: E402
                     run_in_session)

ROUNDS = 6
LATE = 0.2  # seconds the reader takes over each key
TAP = (0.08, 0.095)  # seconds Alt is held
WAIT = 20  # seconds for a window to come or go

# The reader: it hears every key, press and release, and lets the program have it late. Qt
# sends keys to a screen reader only while some event listener is registered.
READER = f"""
import time
import pyatspi

def heard(event):
    time.sleep({LATE})
    return False

pyatspi.Registry.registerKeystrokeListener(
    heard, mask=pyatspi.allModifiers(),
    kind=(pyatspi.KEY_PRESSED_EVENT, pyatspi.KEY_RELEASED_EVENT), synchronous=True)
pyatspi.Registry.registerEventListener(lambda event: None, "window:activate")
print("listening", flush=True)
pyatspi.Registry.start()
"""


def run(*command):
    return subprocess.run(command, check=False, stdout=subprocess.PIPE,
                          stderr=subprocess.DEVNULL, text=True).stdout


def shown(title):
    return bool(run("xdotool", "search", "--onlyvisible", "--name",
                    f"^{re.escape(title)}$").strip())


def wait_until(what, probe, app, timeout=WAIT):
    deadline = time.monotonic() + timeout
    while not probe():
        if app.poll() is not None:
            raise Failure(f"suvelar ended while waiting for {what}")
        if time.monotonic() > deadline:
            return False
        time.sleep(0.05)
    return True


def session(app_path, out):
    out = Path(out)
    started = Started(out)
    start = started.start

    rng = random.Random()
    try:
        start(["openbox", "--sm-disable"], "openbox.log")
        reader = start(["/usr/bin/python3", "-c", READER], "reader.log")
        if not wait_until("the reader", lambda: "listening" in (out / "reader.log").read_text(),
                          reader):
            raise Failure("the reader did not start")
        app = start([app_path], "suvelar.log", QT_QPA_PLATFORM="xcb",
                    QT_LINUX_ACCESSIBILITY_ALWAYS_ON="1")
        if not wait_until("the main window", lambda: shown("Сувелар 1.0"), app):
            raise Failure("the main window did not come")
        keyboard = Keyboard()

        def press(key, hold=HOLD):
            time.sleep(rng.uniform(1.0, 1.5))  # a person's pause between keys
            keyboard.press(key, rng.uniform(*hold))

        lost = []
        for round_ in range(1, ROUNDS + 1):
            press("alt", TAP)
            press("Return")
            if not wait_until("the first prompt", lambda: shown("Регистрация: 1 шаг из 4"),
                              app, timeout=5):
                lost.append(round_)
                press("Escape")  # out of the menu bar, if it still has the keyboard
                continue
            for step in range(1, 5):
                title = f"Регистрация: {step} шаг из 4"
                if not wait_until(f'"{title}"', lambda: shown(title), app):
                    raise Failure(f"round {round_}: {title!r} did not open")
                press("Escape")
            if not wait_until("the question", lambda: shown("Information"), app):
                raise Failure(f"round {round_}: the question did not come")
            press("Escape")
            if not wait_until("the question to go", lambda: not shown("Information"), app):
                raise Failure(f"round {round_}: Esc did not close the question")
        errors = (out / "suvelar.log").read_text(errors="replace").count("keyEventError")
        if lost:
            raise Failure(f"Alt, Return opened no prompt in rounds {lost} of {ROUNDS}; "
                          f"Qt reported {errors} keys answered late")
        print(f"passed: Alt, Return opened the first prompt in all {ROUNDS} rounds with a "
              f"reader answering {LATE} s late ({errors} keys Qt reported answered late)")
        return 0
    except Failure as failure:
        return report_failure(failure, out)
    finally:
        started.stop()


def outer(app, out):
    if missing_tools(("Xvfb", "dbus-run-session", "openbox", "xdotool", "import")):
        return 1
    out = Path(out).resolve()
    return run_in_session(["/usr/bin/python3", __file__, "--session", str(Path(app).resolve()),
                           str(out)], out, WAIT, 240)


if __name__ == "__main__":
    sys.exit(main_of(__doc__, session, outer, 2, (2,)))
