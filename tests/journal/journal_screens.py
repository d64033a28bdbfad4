#!/usr/bin/python3
"""The journal's window on a school's screen, through AT-SPI: run by journal_screens_e2e.sh
inside a D-Bus session of its own, on an X server with openbox and a task bar.

Usage: journal_screens.py PATH/TO/suvelar-journal FOLDER ARTIFACT_DIR

Starts the program on FOLDER as a desktop shortcut would (the folder on its command line),
then checks: the window's frame stands within the work area; every control the teacher needs
is showing, whole within the window and the screen's work area; the table's last column comes
into sight when its scroll bar is pulled to the end; "Следить за папкой" is ticked, and a file
added to the folder shows within two seconds with nothing pressed. Leaves the screen as
journal.png in ARTIFACT_DIR, and the program's output as suvelar-journal.log.
"""
import os
import re
import subprocess
import sys
import time
from pathlib import Path

import gi

gi.require_version("Atspi", "2.0")
from gi.repository import Atspi, GLib  # noqa: E402
import pyatspi  # noqa: E402

sys.dont_write_bytecode = True  # the shared helpers; no cache in the source tree
sys.path.insert(0, str(Path(__file__).resolve().parents[1] / "e2e"))
from reader import wait_for  # noqa: E402
from session import Failure, report_failure, stop  # noqa: E402

WAIT = 30  # seconds for anything to appear
TITLE = "Журнал результатов"

BUTTONS = ["Открыть папку…", "Открыть файлы…", "Сохранить таблицу…", "Сохранить диаграмму…",
           "Сохранить книгу Excel…", "Сохранить отчёт PDF…", "Печать…", "Список класса…"]
CHECK_BOXES = ["Следить за папкой", "все попытки", "Урок закончился в…"]
SPIN_BOXES = ["«5» от", "«4» от", "«3» от"]
COMBO_BOXES = ["Класс:", "Попытка:"]


def wait(what, probe, process, timeout=WAIT):
    return wait_for(what, probe, process.pid, timeout)


def walk(root):
    for child in root:
        if child is None:
            continue
        yield child
        yield from walk(child)


def extents(acc):
    box = acc.queryComponent().getExtents(pyatspi.DESKTOP_COORDS)
    return box.x, box.y, box.width, box.height


def inside(inner, outer):
    x, y, w, h = inner
    ox, oy, ow, oh = outer
    return w > 0 and h > 0 and x >= ox and y >= oy and x + w <= ox + ow and y + h <= oy + oh


def text(rect):
    x, y, w, h = rect
    return f"{w}x{h}+{x}+{y}"


def x_output(*command):
    return subprocess.run(command, capture_output=True, text=True, check=True).stdout


def work_area():
    values = re.findall(r"\d+", x_output("xprop", "-root", "_NET_WORKAREA").split("=")[1])
    return tuple(int(v) for v in values[:4])


def frame_of(title, process):
    """The window's id, its frame on the screen once the window manager has drawn it, and
    the size inside the frame."""
    def framed():
        ids = x_output("xdotool", "search", "--onlyvisible", "--name", f"^{title}$").split()
        if not ids:
            return None
        extents_line = x_output("xprop", "-id", ids[0], "_NET_FRAME_EXTENTS")
        if "=" not in extents_line:
            return None
        left, right, top, bottom = (int(v) for v in re.findall(r"\d+", extents_line.split("=")[1]))
        info = x_output("xwininfo", "-id", ids[0])
        number = {key: int(re.search(rf"{key}:\s+(-?\d+)", info)[1])
                  for key in ("Absolute upper-left X", "Absolute upper-left Y", "Width", "Height")}
        return (ids[0],
                (number["Absolute upper-left X"] - left, number["Absolute upper-left Y"] - top,
                 number["Width"] + left + right, number["Height"] + top + bottom),
                (number["Width"], number["Height"]))

    def probe():
        try:
            return framed()
        except subprocess.CalledProcessError:
            return None
    return wait(f"a frame around \"{title}\"", probe, process)


def results_file(golden, pupil, school_class):
    """The quiz's file all_answered.txt for another pupil of another class."""
    lines = (golden / "all_answered.txt").read_bytes().split(b"\r\n")
    lines[0] = f"{pupil} {school_class} класс".encode("cp1251")
    return b"\r\n".join(lines)


def check_window(app, process):
    window_id, frame, inner = frame_of(TITLE, process)
    area = work_area()
    if not inside(frame, area):
        raise Failure(f"the window's frame {text(frame)} leaves the work area {text(area)}")
    hints = x_output("xprop", "-id", window_id, "WM_NORMAL_HINTS")
    least = re.search(r"minimum size: (\d+) by (\d+)", hints)
    least = (int(least[1]), int(least[2])) if least else (0, 0)
    edges = (frame[2] - inner[0], frame[3] - inner[1])
    if least[0] + edges[0] > area[2] or least[1] + edges[1] > area[3]:
        raise Failure(f"the window's minimum size {least[0]}x{least[1]} and its frame do not "
                      f"fit the work area {text(area)}")
    window = wait("the journal's window", lambda: next(
        (a for a in app if a is not None and a.name == TITLE), None), process)
    shown = extents(window)
    print(f"screen work area {text(area)}, window frame {text(frame)}, inside {text(shown)}, "
          f"minimum {least[0]}x{least[1]}")

    def one(role, name, match=None):
        def probe():
            found = [a for a in walk(window) if a.getRole() == role and
                     (a.name == name if match is None else match(a.name))]
            return found[0] if len(found) == 1 else None
        return wait(f"one {pyatspi.Role(role)} named {name!r}", probe, process)

    def labelled(role, label):
        """The box that the label names (its buddy), as a screen reader finds it."""
        def probe():
            for relation in one(pyatspi.ROLE_LABEL, label).getRelationSet():
                if relation.getRelationType() == pyatspi.RELATION_LABEL_FOR:
                    target = relation.getTarget(0)
                    return target if target.getRole() == role else None
            return None
        return wait(f"a {pyatspi.Role(role)} labelled {label!r}", probe, process)

    controls = [(n, lambda n=n: one(pyatspi.ROLE_PUSH_BUTTON, n)) for n in BUTTONS]
    controls += [(n, lambda n=n: one(pyatspi.ROLE_CHECK_BOX, n)) for n in CHECK_BOXES]
    controls += [(n, lambda n=n: labelled(pyatspi.ROLE_SPIN_BUTTON, n)) for n in SPIN_BOXES]
    controls += [(n, lambda n=n: labelled(pyatspi.ROLE_COMBO_BOX, n)) for n in COMBO_BOXES]
    controls += [("Конец урока", lambda: one(pyatspi.ROLE_SPIN_BUTTON, "Конец урока")),
                 ("the class average", lambda: one(
                     pyatspi.ROLE_LABEL, "Средний процент класса…",
                     lambda n: n.startswith("Средний процент класса")))]
    for name, find in controls:
        control = find()
        if not control.getState().contains(pyatspi.STATE_SHOWING):
            raise Failure(f"{name} is not showing")
        where = extents(control)
        if not inside(where, shown):
            raise Failure(f"{name} at {text(where)} is not within the window {text(shown)}")
    print(f"{len(controls)} controls whole within the window")

    # The table's last column, brought into sight as a teacher would: a click on a pupil's
    # row beside the name, then End.
    table = one(pyatspi.ROLE_TABLE, "Ученики")
    grid = table.queryTable()
    headers = [grid.getColumnHeader(n) for n in range(grid.nColumns)]
    name_column = next(n for n, h in enumerate(headers) if h.name == "Ученик")
    beside = min((n for n in range(grid.nColumns) if n != name_column),
                 key=lambda n: extents(headers[n])[0])
    x, y, w, h = extents(grid.getAccessibleAt(0, beside))
    subprocess.run(["xdotool", "mousemove", "--sync", str(x + w // 2), str(y + h // 2),
                    "click", "1"], check=True)
    subprocess.run(["xdotool", "key", "--delay", "100", "End"], check=True)

    # The columns as shown, left to right: the file's, moved last, stands rightmost. (Qt
    # gives a header's place as if the table were not scrolled; a cell's, as shown.)
    last = max(range(grid.nColumns), key=lambda n: extents(headers[n])[0])

    def last_column_in_sight():
        return inside(extents(grid.getAccessibleAt(0, last)), extents(table))
    wait(f"the table's last column {headers[last].name!r} in sight within {text(extents(table))}",
         last_column_in_sight, process, timeout=5)
    print(f"the last column {headers[last].name!r} in sight at "
          f"{text(extents(grid.getAccessibleAt(0, last)))}")
    return window


def check_watching(window, folder, golden, process):
    watch = next(a for a in walk(window) if a.getRole() == pyatspi.ROLE_CHECK_BOX and
                 a.name == "Следить за папкой")
    if not watch.getState().contains(pyatspi.STATE_CHECKED):
        raise Failure("\"Следить за папкой\" is not ticked for the folder given")
    status = wait("the status line", lambda: next(
        (a for a in walk(window) if a.getRole() == pyatspi.ROLE_LABEL and
         a.name.startswith("Прочитано файлов: ")), None), process)
    read = int(re.match(r"Прочитано файлов: (\d+)", status.name)[1])
    added = folder / "7А" / "Новиков.txt"
    added.write_bytes(results_file(golden, "Новиков Ян Ильич", "7А"))
    start = time.monotonic()
    expected = f"Прочитано файлов: {read + 1},"
    wait(f"\"{expected}\" in the status line", lambda: status.name.startswith(expected), process,
         timeout=2)
    print(f"a file added showed within {time.monotonic() - start:.1f} s: {status.name}")


def dump(app, path):
    """The program's accessible tree, a line each: for a failure's reader."""
    with open(path, "w") as lines:
        for acc in walk(app) if app is not None else []:
            try:
                lines.write(f"{acc.getRoleName()}\t{acc.name!r}\t{text(extents(acc))}\n")
            except (GLib.Error, NotImplementedError):
                pass


def main(argv):
    if len(argv) != 4:
        print(__doc__, file=sys.stderr)
        return 2
    app_path, folder, out = argv[1], Path(argv[2]), Path(argv[3])
    golden = Path(__file__).resolve().parents[1] / "golden"
    env = dict(os.environ, QT_LINUX_ACCESSIBILITY_ALWAYS_ON="1", QT_QPA_PLATFORM="xcb")
    with open(out / "suvelar-journal.log", "wb") as log:
        process = subprocess.Popen([app_path, str(folder)], env=env, stdout=log,
                                   stderr=subprocess.STDOUT, stdin=subprocess.DEVNULL)
    app = None
    try:
        Atspi.set_timeout(10_000, 15_000)
        desktop = pyatspi.Registry.getDesktop(0)
        desktop.setCacheMask(pyatspi.cache.NONE)
        app = wait("the program on the accessibility bus", lambda: next(
            (a for a in desktop if a is not None and a.get_process_id() == process.pid), None),
            process)
        app.setCacheMask(pyatspi.cache.NONE)
        window = check_window(app, process)
        subprocess.run(["import", "-window", "root", str(out / "journal.png")], check=False)
        check_watching(window, folder, golden, process)
        print("passed")
        return 0
    except Failure as failure:
        report_failure(failure, out)
        dump(app, out / "accessible.txt")
        return 1
    finally:
        stop(process)


if __name__ == "__main__":
    sys.exit(main(sys.argv))
