#!/usr/bin/python3
"""The quiz as a screen reader sees it through AT-SPI, for the end-to-end tests that walk its
windows so: the reader, its waits with deadlines, and the steps such tests share. Runs on
Debian's /usr/bin/python3, which has pyatspi (python3-pyatspi).

As a program, "reader.py --press-menu-item NAME" presses the quiz's menu item NAME and returns
once its handler has (Reader.press_menu_item_aside).
"""
import re
import subprocess
import sys
import time

sys.dont_write_bytecode = True  # run as a program too; no cache in the source tree
from session import Failure  # noqa: E402

WAIT = 30  # seconds for anything to appear or go


def wait_for(what, probe, pid, timeout=WAIT):
    """Asks probe every tenth of a second until it gives something, and returns that; an
    object that goes away while it is being read gives nothing. Fails as soon as the program
    pid (a child of this process or not) has ended, or after timeout seconds."""
    from gi.repository import GLib
    deadline = time.monotonic() + timeout
    while True:
        try:
            found = probe()
        except GLib.Error:
            found = None
        if found:
            return found
        if not running(pid):
            raise Failure(f"the program ended while waiting for {what}")
        if time.monotonic() > deadline:
            raise Failure(f"no {what} within {timeout} s")
        time.sleep(0.1)


def running(pid):
    """Whether the process runs: not gone, and not ended waiting for its parent to see."""
    try:
        with open(f"/proc/{pid}/stat") as stat:
            return stat.read().rpartition(")")[2].split()[0] != "Z"
    except FileNotFoundError:
        return False


def load_pyatspi():
    import gi
    gi.require_version("Atspi", "2.0")
    from gi.repository import Atspi, GLib
    import pyatspi
    return pyatspi, Atspi, GLib


def press_menu_item(name):
    """Presses a menu item and returns once its handler has returned: run as a process of its
    own, since a handler that opens a modal box holds the call until the box is closed."""
    pyatspi, Atspi, _ = load_pyatspi()
    Atspi.set_timeout(240_000, 15_000)
    desktop = pyatspi.Registry.getDesktop(0)
    for app in desktop:
        if app is not None and app.name == "suvelar":
            item = pyatspi.findDescendant(
                app, lambda a: a.getRole() == pyatspi.ROLE_MENU_ITEM and a.name == name)
            if item is not None:
                action = item.queryAction()
                names = [action.getName(i) for i in range(action.nActions)]
                action.doAction(names.index("Press"))
                return 0
    print(f"no menu item {name!r}", file=sys.stderr)
    return 1


class Reader:
    """The program as a screen reader sees it."""

    def __init__(self, app_process, out):
        self.pyatspi, self.Atspi, self.GLib = load_pyatspi()
        self.process = app_process
        self.out = out
        self.helpers = []
        desktop = self.pyatspi.Registry.getDesktop(0)
        # Ask the program every time: nothing here listens for its change events.
        desktop.setCacheMask(self.pyatspi.cache.NONE)
        self.desktop = desktop
        self.app = self.wait("the program on the accessibility bus", self.find_app)
        self.app.setCacheMask(self.pyatspi.cache.NONE)
        # What the program announces of its pictures going off screen or coming back, as a
        # screen reader that keeps track hears it: picture number -> showing.
        self.announced = {}
        self.pyatspi.Registry.registerEventListener(self.on_showing,
                                                    "object:state-changed:showing")

    # -- looking --

    def find_app(self):
        for app in self.desktop:
            if app is not None and app.name == "suvelar" and \
                    app.get_process_id() == self.process.pid:
                return app
        return None

    def wait(self, what, probe, timeout=WAIT):
        return wait_for(what, probe, self.process.pid, timeout)

    def on_showing(self, event):
        try:
            if event.source.getRole() == self.pyatspi.ROLE_IMAGE:
                number = re.match(r"Вопрос (\d+)\. ", event.source.name)
                if number:
                    self.announced[int(number[1])] = bool(event.detail1)
        except self.GLib.Error:
            pass  # gone before it could be read

    def take_events(self):
        context = self.GLib.MainContext.default()
        while context.pending():
            context.iteration(False)

    def has(self, acc, state):
        return acc.getState().contains(state)

    def showing(self, acc):
        return self.has(acc, self.pyatspi.STATE_SHOWING)

    def all(self, root, role, name=None):
        found = []

        def walk(acc):
            for child in acc:
                if child is None:
                    continue
                if child.getRole() == role and (name is None or child.name == name):
                    found.append(child)
                walk(child)
        walk(root)
        return found

    def one(self, root, role, name, what=None):
        matches = self.all(root, role, name)
        if len(matches) != 1:
            raise Failure(f"expected one {what or self.pyatspi.Role(role)} named {name!r} "
                          f"in {root.name!r}, found {len(matches)}")
        return matches[0]

    def window(self, title, roles=None):
        """The shown window or box with this title."""
        def probe():
            for w in self.app:
                if w is not None and w.name == title and self.showing(w) and \
                        (roles is None or w.getRole() in roles):
                    return w
            return None
        return self.wait(f'window "{title}"', probe)

    def gone(self, acc, what):
        self.wait(f"{what} to go", lambda: not self.showing(acc))

    def reading(self, root):
        """What a screen reader reads walking a window in order: (role, name) of everything
        shown that has a name, depth first."""
        heard = []

        def walk(acc):
            for child in acc:
                if child is None or not self.showing(child):
                    continue
                if child.name:
                    heard.append((child.getRole(), child.name))
                walk(child)
        walk(root)
        return heard

    # -- doing --

    def press(self, acc, action_name):
        action = acc.queryAction()
        names = [action.getName(i) for i in range(action.nActions)]
        if action_name not in names:
            raise Failure(f"{acc.name!r} offers {names}, not {action_name!r}")
        action.doAction(names.index(action_name))

    def press_menu_item_aside(self, name):
        helper = subprocess.Popen(["/usr/bin/python3", __file__, "--press-menu-item", name])
        self.helpers.append(helper)
        return helper

    def close(self):
        """Ends the presses still under way, as the test ends."""
        for helper in self.helpers:
            if helper.poll() is None:
                helper.kill()
            helper.wait()

    def screenshot(self, name):
        subprocess.run(["import", "-window", "root", str(self.out / name)],
                       stderr=subprocess.DEVNULL, check=False)


def check(condition, message):
    if not condition:
        raise Failure(message)


def end_registration(r, warning, registration, bar):
    """Closes registration's last warning; "Регистрация" then ends and the test can be chosen.
    Returns the menu "Выбор теста"."""
    p = r.pyatspi
    r.press(r.one(warning, p.ROLE_PUSH_BUTTON, "OK"), "Press")
    r.gone(warning, "the warning")
    try:
        check(registration.wait(timeout=WAIT) == 0, "pressing \"Регистрация\" failed")
    except subprocess.TimeoutExpired:
        raise Failure("\"Регистрация\" still runs after its last box closed") from None
    choose = r.one(bar, p.ROLE_MENU_ITEM, "Выбор теста")
    r.wait("\"Выбор теста\" in the menu bar", lambda: r.has(choose, p.STATE_VISIBLE))
    return choose


if __name__ == "__main__":
    if len(sys.argv) == 3 and sys.argv[1] == "--press-menu-item":
        sys.exit(press_menu_item(sys.argv[2]))
    print(__doc__, file=sys.stderr)
    sys.exit(2)
