"""Pointer and keys for a headless GNOME Shell through mutter's RemoteDesktop session, tied to a
ScreenCast stream of the virtual monitor so absolute positions have a surface to refer to."""

from gi.repository import GLib

from gnome_shell import MONITOR, Failure

PARKED = (1, 1)        # where the pointer waits, on the top bar, away from every window
HAS_DEVICE_JS = """
const Clutter = imports.gi.Clutter;
Clutter.get_default_backend().get_default_seat().list_devices()
    .some(d => d.get_device_type() === Clutter.InputDeviceType.%s)
"""
BUTTON_LEFT = 272      # BTN_LEFT of linux/input-event-codes.h
KEYSYMS = {"Return": 0xFF0D, "Tab": 0xFF09, "space": 0x20, "Shift_L": 0xFFE1, "Super_L": 0xFFEB, "h": 0x68,
           "Alt_L": 0xFFE9, "F4": 0xFFC1, "Escape": 0xFF1B, "Left": 0xFF51, "Up": 0xFF52, "Right": 0xFF53,
           "Down": 0xFF54}

REMOTE_DESKTOP = "org.gnome.Mutter.RemoteDesktop"
SCREEN_CAST = "org.gnome.Mutter.ScreenCast"


class RemoteInput:
    """One remote desktop session on the shell's bus connection; it ends when that connection closes."""

    def __init__(self, shell):
        self.shell = shell
        (self.session_path,) = shell.call(REMOTE_DESKTOP, "/org/gnome/Mutter/RemoteDesktop", REMOTE_DESKTOP,
                                          "CreateSession")
        session_id = self._property(REMOTE_DESKTOP, self.session_path, REMOTE_DESKTOP + ".Session", "SessionId")
        (cast_path,) = shell.call(SCREEN_CAST, "/org/gnome/Mutter/ScreenCast", SCREEN_CAST, "CreateSession",
                                  "a{sv}", [{"remote-desktop-session-id": GLib.Variant("s", session_id)}])
        (self.stream,) = shell.call(SCREEN_CAST, cast_path, SCREEN_CAST + ".Session", "RecordMonitor",
                                    "sa{sv}", [MONITOR, {}])
        self._session("Start")
        # The virtual keyboard and pointer come into being with their first events, and only then does
        # the seat offer them to clients: the first key is lost, and a client that starts before the
        # first motion binds its pointer too late for its first click. Spend both here, and a touch
        # too, on the bare desktop's far corner, where the game's window never reaches.
        self.key("Shift_L")
        self.move(*PARKED)
        shell.session.wait(lambda: shell.eval(HAS_DEVICE_JS % "POINTER_DEVICE"), "the seat to offer the virtual pointer")
        corner = (shell.monitor[0] - 2, shell.monitor[1] - 2)
        self.touch_down(*corner)
        self.touch_up()
        shell.session.wait(lambda: shell.eval(HAS_DEVICE_JS % "TOUCHSCREEN_DEVICE"),
                           "the seat to offer the virtual touch screen")

    def _property(self, name, path, interface, prop):
        (value,) = self.shell.call(name, path, "org.freedesktop.DBus.Properties", "Get", "ss", [interface, prop])
        return value

    def _session(self, method, signature=None, args=()):
        self.shell.call(REMOTE_DESKTOP, self.session_path, REMOTE_DESKTOP + ".Session", method, signature, args)

    def move(self, x, y):
        """Moves the pointer to (x, y) in the stream's pixels: device pixels of the monitor."""
        self._session("NotifyPointerMotionAbsolute", "sdd", [self.stream, float(x), float(y)])

    def click(self, x, y, button=BUTTON_LEFT):
        self.move(x, y)
        self._session("NotifyPointerButton", "ib", [button, True])
        self._session("NotifyPointerButton", "ib", [button, False])

    def wheel(self, steps):
        """Wheel clicks at the pointer, down when positive."""
        self._session("NotifyPointerAxisDiscrete", "ui", [0, int(steps)])

    def touch_down(self, x, y):
        self._session("NotifyTouchDown", "sudd", [self.stream, 0, float(x), float(y)])

    def touch_motion(self, x, y):
        self._session("NotifyTouchMotion", "sudd", [self.stream, 0, float(x), float(y)])

    def touch_up(self):
        self._session("NotifyTouchUp", "u", [0])

    def key(self, *names):
        """Presses the named keys in order and releases them in reverse: key("Super_L", "h") is Super+H."""
        for name in names:
            self._session("NotifyKeyboardKeysym", "ub", [KEYSYMS[name], True])
        for name in reversed(names):
            self._session("NotifyKeyboardKeysym", "ub", [KEYSYMS[name], False])

    def stop(self):
        try:
            self._session("Stop")
        except Failure:   # the shell may be gone already; its end also ends the session
            pass
