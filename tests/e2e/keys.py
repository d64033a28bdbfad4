"""Keys pressed as a person presses them, for the end-to-end tests written in Python."""
import ctypes
import time

from session import Failure

HOLD = (0.08, 0.15)  # seconds a key is held


class Keyboard:
    """Keys pressed and released through the X server's test extension, as the keyboard
    sends them: by the key, whatever the layout in use gives for it (xdotool would change
    the layout back to the one that has the named letter)."""

    MODIFIERS = {"alt": "Alt_L", "ctrl": "Control_L", "shift": "Shift_L"}

    def __init__(self):
        self.x = ctypes.CDLL("libX11.so.6")
        self.xtest = ctypes.CDLL("libXtst.so.6")
        self.x.XOpenDisplay.restype = ctypes.c_void_p
        self.x.XStringToKeysym.restype = ctypes.c_ulong
        self.x.XKeysymToKeycode.restype = ctypes.c_ubyte
        self.display = ctypes.c_void_p(self.x.XOpenDisplay(None))
        if not self.display:
            raise Failure("cannot open the X display")

    def code(self, name):
        keysym = self.x.XStringToKeysym(name.encode())
        code = self.x.XKeysymToKeycode(self.display, ctypes.c_ulong(keysym)) if keysym else 0
        if not code:
            raise Failure(f"no key for {name}")
        return code

    def send(self, code, down):
        self.xtest.XTestFakeKeyEvent(self.display, code, down, 0)
        self.x.XSync(self.display, 0)

    def press(self, combination, hold):
        """Presses "mod+...+key": the modifiers first, the key held for hold seconds (a
        person's press, not a wait for anything), then all let go in reverse."""
        codes = [self.code(self.MODIFIERS.get(name, name)) for name in combination.split("+")]
        for code in codes:
            self.send(code, True)
        time.sleep(hold)
        for code in reversed(codes):
            self.send(code, False)
