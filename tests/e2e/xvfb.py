"""An X server of the test's own, for the end-to-end tests written in Python (lib.sh does the
same for the shell scripts)."""
import os
import select
import subprocess
import time


def start_xvfb(log, timeout):
    """Starts Xvfb on a display of its own choosing, so that parallel runs never meet, and
    returns (process, display). -noreset: what a client sets must outlive that client. Raises
    RuntimeError when the server reports no display within timeout seconds."""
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
            if left <= 0 or xvfb.poll() is not None:
                raise RuntimeError("Xvfb did not report its display")
            if select.select([read_end], [], [], left)[0]:
                chunk = os.read(read_end, 16)
                if not chunk:
                    raise RuntimeError("Xvfb did not report its display")
                number += chunk
    except RuntimeError:
        xvfb.kill()
        xvfb.wait()
        raise
    finally:
        os.close(read_end)
    return xvfb, ":" + number.decode().strip()
