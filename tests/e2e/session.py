"""A desktop of the test's own for the end-to-end tests written in Python: an X server, a
scratch home and runtime folder, and a D-Bus session (dbus-run-session) in which the test's
inner part runs, so that parallel runs never meet and nothing is left behind."""
import os
import shutil
import signal
import subprocess
import sys
import tempfile
from pathlib import Path

from xvfb import start_xvfb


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
            except RuntimeError as error:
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
