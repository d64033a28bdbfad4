"""A desktop of the test's own for the end-to-end tests written in Python: an X server, a
scratch home and runtime folder, and a D-Bus session (dbus-run-session) in which the test's
inner part runs, so that parallel runs never meet and nothing is left behind; and, inside it,
what every such test does when a step fails and when it ends. lib.sh does the same for the
shell scripts."""
import os
import select
import shutil
import signal
import subprocess
import sys
import tempfile
import time
from pathlib import Path


class Failure(Exception):
    """A step that did not come about as it must."""


def start_xvfb(log, timeout):
    """Starts Xvfb on a display of its own choosing, so that parallel runs never meet, and
    returns (process, display), its screen 1280x1024 as lib.sh's start_xvfb gives. -noreset:
    what a client sets must outlive that client. Raises Failure when the server reports no
    display within timeout seconds."""
    read_end, write_end = os.pipe()
    xvfb = subprocess.Popen(
        ["Xvfb", "-displayfd", str(write_end), "-screen", "0", "1280x1024x24", "-nolisten", "tcp",
         "-noreset"],
        pass_fds=(write_end,), stdout=log, stderr=subprocess.STDOUT, stdin=subprocess.DEVNULL)
    os.close(write_end)
    deadline = time.monotonic() + timeout
    number = b""
    try:
        while not number.endswith(b"\n"):
            left = deadline - time.monotonic()
            if xvfb.poll() is not None:
                raise Failure("Xvfb did not start")
            if left <= 0:
                raise Failure("Xvfb did not report its display")
            if select.select([read_end], [], [], left)[0]:
                chunk = os.read(read_end, 16)
                if not chunk:
                    raise Failure("Xvfb did not start")
                number += chunk
    except Failure:
        xvfb.kill()
        xvfb.wait()
        raise
    finally:
        os.close(read_end)
    return xvfb, ":" + number.decode().strip()


def processes_with(variable):
    """Processes whose environment holds this exact NAME=value entry."""
    found = []
    for entry in Path("/proc").iterdir():
        if not entry.name.isdigit() or int(entry.name) == os.getpid():
            continue
        try:
            if variable in (entry / "environ").read_bytes().split(b"\0"):
                found.append(int(entry.name))
        except OSError:
            pass
    return found


def stop(process):
    """Ends a process: politely, then by force after ten seconds."""
    process.terminate()
    try:
        process.wait(timeout=10)
    except subprocess.TimeoutExpired:
        process.kill()
        process.wait()


def run_in_session(command, out, wait, limit):
    """Runs command (a list) inside a D-Bus session of its own on an X server of its own, with
    HOME and the XDG folders in a scratch folder that goes at the end, and returns its exit
    code. Its output, and that of the services the session starts (the accessibility bus
    among them), goes to out/session.log and is then copied to standard output: nothing may
    hold the test runner's pipes after the end. Whatever still runs with the session's
    runtime folder when it ends is stopped. wait: seconds for the X server; limit: seconds for
    the whole session."""
    out.mkdir(parents=True, exist_ok=True)
    (out / "failure.png").unlink(missing_ok=True)
    work = Path(tempfile.mkdtemp(prefix="suvelar-desktop-"))
    runtime = work / "runtime"
    runtime.mkdir(mode=0o700)
    home = work / "home"
    for folder in (".config", ".local/share", ".cache"):
        (home / folder).mkdir(parents=True)
    xvfb = session = None
    try:
        with open(out / "xvfb.log", "wb") as xlog:
            try:
                xvfb, display = start_xvfb(xlog, wait)
            except Failure as error:
                print(f"FAIL: {error}", file=sys.stderr)
                return 1
        env = {"PATH": "/usr/bin:/bin", "DISPLAY": display, "HOME": str(home),
               "XDG_RUNTIME_DIR": str(runtime), "XDG_CONFIG_HOME": str(home / ".config"),
               "XDG_DATA_HOME": str(home / ".local/share"),
               "XDG_CACHE_HOME": str(home / ".cache"), "LANG": "C.UTF-8"}
        with open(out / "session.log", "wb") as log:
            session = subprocess.Popen(
                ["dbus-run-session", "--"] + command, env=env, stdout=log,
                stderr=subprocess.STDOUT, stdin=subprocess.DEVNULL, start_new_session=True)
            try:
                rc = session.wait(timeout=limit)
            except subprocess.TimeoutExpired:
                os.killpg(session.pid, signal.SIGKILL)
                session.wait()
                rc = 1
                print(f"FAIL: the session did not end within {limit} s", file=sys.stderr)
        sys.stdout.write((out / "session.log").read_text(errors="replace"))
        # The session bus takes the services it started along when it ends; make sure.
        left = processes_with(b"XDG_RUNTIME_DIR=" + bytes(runtime))
        for pid in left:
            try:
                os.kill(pid, signal.SIGKILL)
            except ProcessLookupError:
                pass
        if left:
            print(f"note: ended {len(left)} process(es) the session left behind")
        return rc
    finally:
        if session and session.poll() is None:  # stopped from outside
            os.killpg(session.pid, signal.SIGKILL)
            session.wait()
        if xvfb:
            xvfb.terminate()
            xvfb.wait()
        shutil.rmtree(work, ignore_errors=True)


class Started(list):
    """What a test starts inside its session, each with its output in a log in out; stopped
    together, the last first."""

    def __init__(self, out):
        super().__init__()
        self.out = out

    def start(self, command, log_name, env=None, **extra):
        """command in env (the session's by default) with extra on top; its output in
        out/log_name."""
        with open(self.out / log_name, "wb") as log:
            process = subprocess.Popen(command, env=dict(env or os.environ, **extra), stdout=log,
                                       stderr=subprocess.STDOUT, stdin=subprocess.DEVNULL)
        self.append(process)
        return process

    def stop(self):
        for process in reversed(self):
            stop(process)


def report_failure(failure, out, log=None):
    """What a failed step leaves: why, on standard error; the screen as out/failure.png; and
    the program's output (log, a file in out) when given. Returns the exit code, 1."""
    print(f"FAIL: {failure}", file=sys.stderr)
    subprocess.run(["import", "-window", "root", str(out / "failure.png")],
                   stderr=subprocess.DEVNULL, check=False)
    if log and (out / log).exists():
        print(f"--- {Path(log).stem} output:", file=sys.stderr)
        sys.stderr.write((out / log).read_text(errors="replace"))
    return 1


def missing_tools(tools, pyatspi=False):
    """Says which of the tools (and pyatspi, Debian's python3-pyatspi, when asked) are missing,
    as the shell scripts' need does; True if any."""
    missing = [tool for tool in tools if not shutil.which(tool)]
    if pyatspi and not Path("/usr/lib/python3/dist-packages/pyatspi").is_dir():
        missing.append("python3-pyatspi")
    if missing:
        print(f"FAIL: missing {' '.join(missing)}; ./setup --tests installs it", file=sys.stderr)
    return bool(missing)


def main_of(doc, session, outer, session_args, outer_args):
    """A two-part test's main: "--session ARG..." runs the inner part inside the desktop that
    the outer part, given the test's own arguments, makes. session_args and outer_args: how
    many arguments each takes (after the script's name, without --session). An ended test
    (SIGTERM, as ctest's timeout sends it) still ends everything it started."""
    signal.signal(signal.SIGTERM, lambda *_: sys.exit(143))
    args = sys.argv[1:]
    if args[:1] == ["--session"] and len(args) - 1 == session_args:
        return session(*args[1:])
    if len(args) in outer_args:
        return outer(*args)
    print(doc, file=sys.stderr)
    return 2
