#!/usr/bin/python3
"""The quiz in a Wayland session. Started as its menu entry starts it, with an X server beside
the compositor (XWayland's place, taken here by the test's Xvfb), it runs on X11, its main
window at its stored place. Started natively on the compositor alone (QT_QPA_PLATFORM=wayland),
it goes the whole way: registration, all 18 questions, the end of the test and saving, byte for
byte the results file the other tests hold as golden.

Usage: wayland_e2e.py PATH/TO/suvelar ARTIFACT_DIR

weston runs with its X11 backend inside an Xvfb of the test's own, which gives it an input
seat; the program runs on weston alone (QT_QPA_PLATFORM=wayland, no DISPLAY), in a D-Bus
session of its own. The windows are found and worked through AT-SPI, as a screen reader would,
since no X tool sees a Wayland client's windows. Leaves the program's, weston's and the X
server's output (and failure.png when a step fails) in ARTIFACT_DIR. Runs on Debian's
/usr/bin/python3, which has pyatspi (python3-pyatspi).
"""
import os
import subprocess
import sys
import time
from pathlib import Path

sys.dont_write_bytecode = True  # the helpers beside this script; no cache in the source tree
from reader import WAIT, Reader, check, end_registration  # noqa: E402
from session import (Failure, main_of, missing_tools, report_failure, run_in_session,  # noqa: E402
                     stop)

GOLDEN = Path(__file__).resolve().parents[1] / "golden" / "all_answered.txt"
# The pupil and the answers of the golden file: 13 of 18 right, 72 %.
PUPIL = ["Иванов", "Иван", "Иванович", "10А"]
CHOSEN = [3, 2, 1, 2, 1, 4, 1, 3, 4, 3, 1, 2, 4, 4, 2, 3, 1, 3]


def wayland_plugin():
    """Qt's Wayland platform plugin where this machine's Qt keeps its plugins (the folder
    names the architecture on Debian)."""
    plugins = subprocess.run(["qtpaths6", "--query", "QT_INSTALL_PLUGINS"], capture_output=True,
                             text=True, check=True).stdout.strip()
    return Path(plugins) / "platforms" / "libqwayland-generic.so"


def outer(app, out):
    app, out = str(Path(app).resolve()), Path(out).resolve()
    if missing_tools(("Xvfb", "dbus-run-session", "weston", "xdotool", "import", "qtpaths6"),
                     pyatspi=True):
        return 1
    if not wayland_plugin().exists():
        print("FAIL: missing qt6-wayland; ./setup --tests installs it", file=sys.stderr)
        return 1
    return run_in_session(["/usr/bin/python3", __file__, "--session", app, str(out)], out,
                          WAIT, 240)


def start_weston(out):
    """weston on the session's X server, on a socket of its own in the runtime folder; returns
    (process, socket name) once the socket is there."""
    name = "wayland-suvelar"
    socket = Path(os.environ["XDG_RUNTIME_DIR"]) / name
    with open(out / "weston.log", "wb") as log:
        weston = subprocess.Popen(
            ["weston", "--backend=x11-backend.so", "--use-pixman", "--width=1280",
             "--height=1024", f"--socket={name}", "--idle-time=0", "--no-config"],
            stdout=log, stderr=subprocess.STDOUT, stdin=subprocess.DEVNULL)
    deadline = time.monotonic() + WAIT
    while not socket.is_socket():
        if weston.poll() is not None or time.monotonic() > deadline:
            weston.kill()
            weston.wait()
            raise Failure(f"weston did not open {socket}: see {out / 'weston.log'}")
        time.sleep(0.1)
    return weston, name


def x_windows(title):
    """The ids of the X windows titled so, on the session's X server."""
    found = subprocess.run(["xdotool", "search", "--name", f"^{title}$"], capture_output=True,
                           text=True)
    return found.stdout.split()


def wait_x_window(title, process):
    deadline = time.monotonic() + WAIT
    while not (found := x_windows(title)):
        if process.poll() is not None:
            raise Failure(f"suvelar ended while waiting for the X window {title!r}")
        if time.monotonic() > deadline:
            raise Failure(f"no X window {title!r} within {WAIT} s")
        time.sleep(0.1)
    return found[0]


def start_app(app, out, log_name, **settings):
    """The program in a Wayland session's environment, changed by settings (None removes)."""
    env = dict(os.environ, QT_LINUX_ACCESSIBILITY_ALWAYS_ON="1", XDG_SESSION_TYPE="wayland")
    env.pop("QT_QPA_PLATFORM", None)
    for name, value in settings.items():
        if value is None:
            env.pop(name, None)
        else:
            env[name] = value
    with open(out / log_name, "wb") as log:
        return subprocess.Popen([app], env=env, stdout=log, stderr=subprocess.STDOUT,
                                stdin=subprocess.DEVNULL)


def through_x11_beside_wayland(app, out, socket):
    """As the menu entry starts it in a session that has both: on X11."""
    process = start_app(app, out, "suvelar-x11.log", WAYLAND_DISPLAY=socket)
    try:
        window = wait_x_window("Сувелар 1.0", process)
        where = subprocess.run(["xdotool", "getwindowgeometry", "--shell", window],
                               capture_output=True, text=True).stdout.split()
        check("X=236" in where and "Y=324" in where,
              f"on X11 the main window stands at {where}, not at its stored 236,324")
    finally:
        stop(process)


def take_the_quiz(r, saved):
    p = r.pyatspi
    main = r.window("Сувелар 1.0", {p.ROLE_FRAME})
    bar = r.one(main, p.ROLE_MENU_BAR, "", "menu bar")

    # --- Registration: the item's handler runs the four prompts, so it is pressed from a
    # process of its own. ---
    registration = r.press_menu_item_aside("Регистрация")
    for step, answer in enumerate(PUPIL, 1):
        box = r.window(f"Регистрация: {step} шаг из 4", {p.ROLE_DIALOG})
        fields = r.all(box, p.ROLE_TEXT)
        check(len(fields) == 1, f"step {step}: {len(fields)} entry fields")
        fields[0].queryEditableText().setTextContents(answer)
        r.press(r.one(box, p.ROLE_PUSH_BUTTON, "OK"), "Press")
        r.gone(box, f"prompt {step}")
    r.press(r.one(r.window("Information", {p.ROLE_ALERT}), p.ROLE_PUSH_BUTTON, "Yes"), "Press")
    choose = end_registration(r, r.window("Warning", {p.ROLE_ALERT}), registration, bar)

    # --- The test: each question's options come up in turn; the last answer ends it. ---
    r.press(r.one(choose, p.ROLE_MENU_ITEM, "Тест 1"), "Press")
    test = r.window("Тест 1", {p.ROLE_FRAME})
    for k, option in enumerate(CHOSEN, 1):
        def shown_option():
            for group in r.all(test, p.ROLE_PANEL):
                if group.name.startswith(f"Вопрос {k}. ") and r.showing(group):
                    options = [o for o in r.all(group, p.ROLE_RADIO_BUTTON)]
                    return options[option - 1] if len(options) == 4 else None
            return None
        r.press(r.wait(f"the options of question {k}", shown_option), "Toggle")
    r.gone(test, "the test window")

    # --- Saving: the dialog over the main window, the path typed over the proposed name. ---
    save = r.one(main, p.ROLE_PUSH_BUTTON, "Сохранить результаты")
    r.wait("\"Сохранить результаты\"", lambda: r.showing(save))
    r.press(save, "Press")
    dialog = r.window("Сохранить как...", {p.ROLE_DIALOG})
    name = r.wait("the file name box", lambda: next(
        (t for t in r.all(dialog, p.ROLE_TEXT) if r.showing(t) and
         t.queryText().getText(0, -1) == "Результат.txt"), None))
    name.queryEditableText().setTextContents(str(saved))
    r.press(r.one(dialog, p.ROLE_PUSH_BUTTON, "Save"), "Press")
    r.gone(dialog, "the save dialog")

    expected = GOLDEN.read_bytes()
    r.wait(f"{saved} complete", lambda: saved.is_file() and
           saved.stat().st_size >= len(expected))
    check(saved.read_bytes() == expected, f"{saved} differs from {GOLDEN}")


def session(app, out):
    out = Path(out)
    weston = process = reader = None
    try:
        weston, socket = start_weston(out)
        through_x11_beside_wayland(app, out, socket)
        process = start_app(app, out, "suvelar.log", QT_QPA_PLATFORM="wayland",
                            WAYLAND_DISPLAY=socket, DISPLAY=None)
        reader = Reader(process, out)
        saved = Path(os.environ["HOME"]) / "Результат.txt"
        take_the_quiz(reader, saved)
        print("passed: registered, answered, finished and saved under Wayland; the file is "
              "the golden one")
        return 0
    except Failure as failure:
        return report_failure(failure, out, "suvelar.log" if process else None)
    finally:
        if reader:
            reader.close()
        for running in (process, weston):
            if running:
                stop(running)


if __name__ == "__main__":
    sys.exit(main_of(__doc__, session, outer, 2, (2,)))
