"""A headless GNOME Shell on Wayland in a private session: system bus, PipeWire, WirePlumber, the test's
unsafe-mode extension, and the shell's own D-Bus calls (Eval, Screenshot, DisplayConfig) to read and
steer it."""

import json
import os
import re
import shutil
import subprocess

import gi
from session import WAIT, Failure

gi.require_version("Gio", "2.0")
from gi.repository import Gio, GLib   # noqa: E402

HERE = os.path.dirname(os.path.abspath(__file__))
EXTENSION = "unsafe-mode@tests.rozdily.cz"
# GNOME Shell 45 and later load only extensions that are ES modules; GNOME 43 only the older kind.
EXTENSION_SOURCES = {43: EXTENSION, 45: "unsafe-mode-module"}
MONITOR = "Meta-0"          # the connector of gnome-shell's first virtual monitor
SHELL_START = 60.0          # up in 2 s on an idle machine; far slower on two busy cores

# What each window shows about itself, read in the shell; frame rectangles in logical pixels.
WINDOWS_JS = """
global.get_window_actors().map(a => a.meta_window).map(w => {
    const f = w.get_frame_rect();
    const b = w.get_buffer_rect();
    return {title: w.get_title(), wmClass: w.get_wm_class(), pid: w.get_pid(),
            frame: [f.x, f.y, f.width, f.height], buffer: [b.x, b.y, b.width, b.height],
            minimized: w.minimized, focus: w.has_focus(), wayland: w.get_client_type() === 0,
            painted: global.rozdilyPainted.has(w.get_id()), id: w.get_id(),
            windowType: w.get_window_type(), skipTaskbar: w.is_skip_taskbar()};
})
"""

# The window whose actor the stage picks at a point, as it picks the target of the pointer.
WINDOW_AT_JS = """
(() => {
    const Clutter = imports.gi.Clutter;
    const Meta = imports.gi.Meta;
    let actor = global.stage.get_actor_at_pos(Clutter.PickMode.REACTIVE, %f, %f);
    while (actor && !(actor instanceof Meta.WindowActor))
        actor = actor.get_parent();
    return actor ? actor.meta_window.get_title() : null;
})()
"""

# Keeps, with monotonic timestamps in microseconds, every window the shell makes, shows, paints and lets
# go (a window has its title only from its first commit on: its id names it), which were painted (only
# a painted window is where the shell picks the pointer's target, so only it takes clicks), and how many
# windows the frames that reach the screen show.
RECORD_JS = """
const GLib = imports.gi.GLib;
const log = global.rozdilyEvents = [];
global.rozdilyPainted = new Set();
const note = (what, w) => log.push({what, id: w.get_id(), title: w.get_title(), time: GLib.get_monotonic_time()});
global.display.connect('window-created', (d, w) => {
    note('created', w);
    w.connect('shown', () => note('shown', w));
    w.connect('unmanaged', () => note('unmanaged', w));
    w.get_compositor_private().connect('first-frame', () => {
        global.rozdilyPainted.add(w.get_id());
        note('first-frame', w);
    });
});
// How many normal windows each painted frame shows, noted whenever that number changes.
let shownBefore = -1;
global.rozdilyPaints = 0;
global.stage.connect('after-paint', () => {
    global.rozdilyPaints++;
    const shown = global.get_window_actors().filter(a => a.visible && a.meta_window.get_window_type() === 0).length;
    if (shown !== shownBefore)
        log.push({what: 'frame', windows: shown, time: GLib.get_monotonic_time()});
    shownBefore = shown;
});
true
"""


def shell_version():
    """The major version of the installed gnome-shell ("GNOME Shell 48.4" gives 48)."""
    said = subprocess.run(["gnome-shell", "--version"], capture_output=True, text=True).stdout
    found = re.search(r"GNOME Shell (\d+)", said)
    if not found:
        raise Failure("gnome-shell --version said %r, not its version" % said.strip())
    return int(found.group(1))


def extension_source(version):
    """The folder beside this file that holds the unsafe-mode extension for that shell version."""
    kinds = [first for first in sorted(EXTENSION_SOURCES) if first <= version]
    if not kinds:
        raise Failure("GNOME Shell %d is older than any the tests know (%d)" % (version, min(EXTENSION_SOURCES)))
    return EXTENSION_SOURCES[kinds[-1]]


class GnomeShell:
    """gnome-shell --headless on a virtual monitor of the given size, with everything it needs running
    in a Session of its own. Settings are written before start, since the shell reads some only then."""

    def __init__(self, session, monitor=(1280, 1024), fractional=False):
        self.session = session
        self.monitor = monitor
        self.shell = None
        self._bus = None
        system_bus = session.start_bus("system-bus", kind="system")
        session.env["DBUS_SYSTEM_BUS_ADDRESS"] = system_bus
        # The key file back end keeps the settings in one file of the session's home, read at start.
        session.env["GSETTINGS_BACKEND"] = "keyfile"
        self._write_settings(fractional)
        self._install_extension()
        self._start_pipewire()
        self._start_shell()

    # --- starting --------------------------------------------------------------------------------

    def _write_settings(self, fractional):
        settings = {
            "org/gnome/shell": {"enabled-extensions": [EXTENSION], "disable-user-extensions": False,
                                "welcome-dialog-last-shown-version": "999"},
            "org/gnome/desktop/notifications": {"show-banners": False},
            "org/gnome/desktop/session": {"idle-delay": GLib.Variant("u", 0)},
            "org/gnome/desktop/screensaver": {"lock-enabled": False},
            "org/gnome/desktop/interface": {"enable-animations": False},
        }
        if fractional:
            settings["org/gnome/mutter"] = {"experimental-features": ["scale-monitor-framebuffer"]}
        lines = []
        for group, keys in settings.items():
            lines.append("[%s]" % group)
            for key, value in keys.items():
                if not isinstance(value, GLib.Variant):
                    value = GLib.Variant({bool: "b", str: "s", list: "as"}[type(value)], value)
                lines.append("%s=%s" % (key, value.print_(False)))
        path = os.path.join(self.session.env["XDG_CONFIG_HOME"], "glib-2.0", "settings", "keyfile")
        self._make_owned(os.path.dirname(path))
        with open(path, "w") as out:
            out.write("\n".join(lines) + "\n")
        self._give(path)

    def _install_extension(self):
        target = os.path.join(self.session.env["XDG_DATA_HOME"], "gnome-shell", "extensions", EXTENSION)
        self._make_owned(os.path.dirname(target))
        shutil.copytree(os.path.join(HERE, extension_source(shell_version())), target)
        for name in [target] + [os.path.join(target, f) for f in os.listdir(target)]:
            self._give(name)

    def _make_owned(self, path):
        """Creates path and the folders above it up to the home, all owned by the session's user."""
        missing = []
        while not os.path.exists(path):
            missing.append(path)
            path = os.path.dirname(path)
        for folder in reversed(missing):
            os.mkdir(folder)
            self._give(folder)

    def _give(self, path):
        if self.session.user:
            os.chown(path, self.session.user.pw_uid, self.session.user.pw_gid)

    def _start_pipewire(self):
        # The screen-cast stream that remote input is tied to needs PipeWire and its session manager.
        self.session.spawn(["pipewire"], essential=True)
        socket = os.path.join(self.session.runtime, "pipewire-0")
        self.session.wait(lambda: os.path.exists(socket), "PipeWire to listen")
        self.session.spawn(["wireplumber"], essential=True)

    def _start_shell(self):
        width, height = self.monitor
        self.shell = self.session.spawn(
            ["gnome-shell", "--headless", "--wayland", "--no-x11", "--wayland-display=" + self.session.wayland_socket,
             "--virtual-monitor", "%dx%d" % (width, height)],
            name="gnome-shell", essential=True, env={"XDG_SESSION_TYPE": "wayland"})
        socket = os.path.join(self.session.runtime, self.session.wayland_socket)
        self.session.wait(lambda: os.path.exists(socket), "gnome-shell's Wayland socket", SHELL_START)
        # Eval answers only once the extension has switched unsafe mode on, i.e. the shell is fully up.
        self.session.wait(lambda: self._try_eval("Main.layoutManager._startingUp === false"),
                          "gnome-shell to finish starting with unsafe mode on", SHELL_START)
        self.eval("Main.overview.hide(); true")
        self.session.wait(lambda: self.eval("!Main.overview.visible && !Main.overview.animationInProgress"),
                          "the overview to close")
        self.eval(RECORD_JS)

    # --- D-Bus ---------------------------------------------------------------------------------

    @property
    def bus(self):
        """The connection to the session bus, made once and kept: the remote desktop session lives with it."""
        if self._bus is None:
            self._bus = Gio.DBusConnection.new_for_address_sync(
                self.session.session_bus,
                Gio.DBusConnectionFlags.AUTHENTICATION_CLIENT | Gio.DBusConnectionFlags.MESSAGE_BUS_CONNECTION,
                None, None)
        return self._bus

    def call(self, name, path, interface, method, signature=None, args=(), timeout=WAIT):
        """A D-Bus method call; returns the reply's values as a tuple of Python values."""
        parameters = GLib.Variant("(%s)" % signature, tuple(args)) if signature else None
        try:
            reply = self.bus.call_sync(name, path, interface, method, parameters, None,
                                       Gio.DBusCallFlags.NONE, int(timeout * 1000), None)
        except GLib.Error as error:
            raise Failure("%s.%s: %s" % (interface, method, error.message))
        return reply.unpack() if reply is not None else ()

    def _try_eval(self, script):
        try:
            return self.eval(script)
        except Failure:
            return None

    def eval(self, script):
        """Runs JavaScript in the shell and returns its value (the shell hands it over as JSON)."""
        success, result = self.call("org.gnome.Shell", "/org/gnome/Shell", "org.gnome.Shell", "Eval", "s", [script])
        if not success:
            raise Failure("the shell could not run a script: %s" % result)
        return json.loads(result) if result else None

    # --- windows ---------------------------------------------------------------------------------

    def windows(self, painted_only=True):
        """The normal windows the shell manages, each a dict (see WINDOWS_JS); by default only those it
        has painted once, and so placed and ready for input."""
        return [w for w in self.eval(WINDOWS_JS) if w["windowType"] == 0 and (w["painted"] or not painted_only)]

    def window(self, title):
        """The painted window of that title, or None."""
        for window in self.windows():
            if window["title"] == title:
                return window
        return None

    def window_at(self, x, y):
        """The title of the window that the shell finds at logical point (x, y), as it finds the
        pointer's target, or None."""
        return self.eval(WINDOW_AT_JS % (x, y))

    def act(self, title, action):
        """Calls a MetaWindow method (minimize, unminimize, activate, delete...) on the window of that title."""
        script = ("(() => { const a = global.get_window_actors().find(a => a.meta_window.get_title() === %s);"
                  " if (!a) return false; a.meta_window.%s(global.get_current_time()); return true; })()"
                  % (json.dumps(title), action))
        if not self.eval(script):
            raise Failure("no window %r to %s" % (title, action))

    def recorded(self):
        """Every window event since the shell started, as dicts of what, id, title and time (in µs), and
        each change in the number of windows painted frames show (what "frame", windows, time)."""
        return self.eval("global.rozdilyEvents")

    # --- screen ----------------------------------------------------------------------------------

    def screenshot(self, path):
        """The whole screen as a PNG at path (written by the shell, so in a folder its user may write)."""
        success, used = self.call("org.gnome.Shell.Screenshot", "/org/gnome/Shell/Screenshot",
                                  "org.gnome.Shell.Screenshot", "Screenshot", "bbs", [False, False, path])
        if not success:
            raise Failure("the shell took no screenshot")
        return used

    def screenshot_area(self, rect, path):
        """A logical rectangle of the screen as a PNG at path, in the monitor's device pixels."""
        success, used = self.call("org.gnome.Shell.Screenshot", "/org/gnome/Shell/Screenshot",
                                  "org.gnome.Shell.Screenshot", "ScreenshotArea", "iiiibs", list(rect) + [False, path])
        if not success:
            raise Failure("the shell took no screenshot of %s" % (rect,))
        return used

    def monitor_state(self):
        return self.call("org.gnome.Mutter.DisplayConfig", "/org/gnome/Mutter/DisplayConfig",
                         "org.gnome.Mutter.DisplayConfig", "GetCurrentState")

    def set_scale(self, scale):
        """Sets the one monitor's scale through DisplayConfig, as the Settings panel does; returns the
        scale the monitor took."""
        serial, monitors, _logical, _properties = self.monitor_state()
        (connector, vendor, product, monitor_serial), modes, _monitor_properties = monitors[0]
        current = [mode for mode in modes if mode[6].get("is-current")]
        if not current:
            raise Failure("the virtual monitor has no current mode")
        mode_id, _width, _height, _refresh, _preferred, scales, _flags = current[0]
        # Mutter offers the nearest scale that divides the mode into whole logical pixels (1.5023 for 1.5).
        exact = min(scales, key=lambda s: abs(s - scale))
        if abs(exact - scale) > 0.01:
            raise Failure("the monitor offers the scales %s, not %s" % (scales, scale))
        self.call("org.gnome.Mutter.DisplayConfig", "/org/gnome/Mutter/DisplayConfig",
                  "org.gnome.Mutter.DisplayConfig", "ApplyMonitorsConfig", "uua(iiduba(ssa{sv}))a{sv}",
                  [serial, 1, [(0, 0, exact, 0, True, [(connector, mode_id, {})])], {}])
        self.session.wait(lambda: abs(self.eval("global.display.get_monitor_scale(0)") - exact) < 1e-3,
                          "the monitor to take the scale %s" % scale)
        return exact

    def close(self):
        if self._bus is not None:
            self._bus.close_sync(None)
            self._bus = None
