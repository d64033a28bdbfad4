#!/usr/bin/python3
"""Where a program's control stands on the screen, found by its role and name through AT-SPI
as a screen reader finds it, for the shell scripts (lib.sh's click_control), which then click
it as a person would: whatever the order of the controls or the keyboard's focus.

Usage: find_control.py PID ROLE NAME
ROLE as AT-SPI names it: "push button", "check box", ... Prints "X Y", the middle of the one
control of the program PID so named, once it is shown and enabled; fails after WAIT seconds.
Runs in the session bus the program was started in, on Debian's /usr/bin/python3, which has
pyatspi (python3-pyatspi).
"""
import sys

sys.dont_write_bytecode = True  # the helpers beside this script; no cache in the source tree
from reader import load_pyatspi, wait_for  # noqa: E402
from session import Failure  # noqa: E402


def find(pid, role, name):
    pyatspi, Atspi, _ = load_pyatspi()
    Atspi.set_timeout(10_000, 15_000)
    desktop = pyatspi.Registry.getDesktop(0)
    desktop.setCacheMask(pyatspi.cache.NONE)

    def probe():
        app = next((a for a in desktop if a is not None and a.get_process_id() == pid), None)
        if app is None:
            return None
        app.setCacheMask(pyatspi.cache.NONE)
        found = pyatspi.findAllDescendants(
            app, lambda a: a.getRoleName() == role and a.name == name)
        if len(found) > 1:
            raise Failure(f"{len(found)} controls are a {role} named {name!r}")
        if not found:
            return None
        state = found[0].getState()
        if not (state.contains(pyatspi.STATE_SHOWING) and state.contains(pyatspi.STATE_ENABLED)):
            return None
        box = found[0].queryComponent().getExtents(pyatspi.DESKTOP_COORDS)
        return (box.x + box.width // 2, box.y + box.height // 2) if box.width > 0 else None

    return wait_for(f"{role} {name!r} shown and enabled", probe, pid)


def main(argv):
    if len(argv) != 4 or not argv[1].isdigit():
        print(__doc__, file=sys.stderr)
        return 2
    try:
        x, y = find(int(argv[1]), argv[2], argv[3])
    except Failure as failure:
        print(failure, file=sys.stderr)
        return 1
    print(x, y)
    return 0


if __name__ == "__main__":
    sys.exit(main(sys.argv))
