"""KDE's kwin_wayland run headless in a private session: windows read through its scripting interface,
input through its fake-input protocol, pixels through its ScreenShot2 interface."""

import json
import os
import secrets
import shutil
import subprocess
import sys
import threading

import dbus

sys.path.insert(0, os.path.join(os.path.dirname(os.path.abspath(__file__)), ".."))
from session import WAIT, Failure  # noqa: E402

LEFT_BUTTON = 272
# evdev key codes
KEYS = {"Return": 28, "Tab": 15, "space": 57, "Escape": 1}
SCRIPT_MARK = "rozdily-test"   # begins every line our scripts print, among KWin's own log lines


class Image:
    """Pixels as RGB tuples, from KWin's raw screenshots (QImage ARGB32 layouts, little-endian BGRA)."""

    def __init__(self, width, height, rgb):
        self.width, self.height, self.rgb = width, height, rgb

    @classmethod
    def from_bgra(cls, width, height, stride, data):
        packed = b"".join(data[y * stride:y * stride + width * 4] for y in range(height))
        rgb = bytearray(width * height * 3)
        rgb[0::3], rgb[1::3], rgb[2::3] = packed[2::4], packed[1::4], packed[0::4]
        return cls(width, height, bytes(rgb))

    def pixel(self, x, y):
        if not (0 <= x < self.width and 0 <= y < self.height):
            return None
        i = (y * self.width + x) * 3
        return tuple(self.rgb[i:i + 3])

    def region(self, left, top, width, height):
        return [self.pixel(x, y) for y in range(top, top + height) for x in range(left, left + width)]

    def red_pixels(self):
        return sum(1 for i in range(0, len(self.rgb), 3)
                   if self.rgb[i] > 200 and self.rgb[i + 1] < 80 and self.rgb[i + 2] < 80)

    def save_png(self, path):
        """Writes the image as PNG through netpbm's pnmtopng, for a person to look at."""
        ppm = b"P6\n%d %d\n255\n" % (self.width, self.height) + self.rgb
        with open(path, "wb") as out:
            subprocess.run(["pnmtopng"], input=ppm, stdout=out, check=True, timeout=WAIT)


class Window:
    """One toplevel as KWin's scripting sees it at one moment."""

    def __init__(self, fields):
        self.fields = fields
        self.caption = fields["caption"]
        self.app_id = fields["resourceClass"]
        self.id = fields["internalId"]
        self.frame = tuple(fields["frame"])       # x, y, width, height in logical screen coordinates
        self.client = tuple(fields["client"])     # the surface: the client area under server-side frames
        self.work_area = tuple(fields["workArea"])
        self.minimized = fields["minimized"]
        self.active = fields["active"]
        self.screen = fields["screen"]
        self.pid = fields["pid"]

    def __repr__(self):
        return "%s (%s) frame %s client %s%s" % (self.caption, self.app_id, self.frame, self.client,
                                                  " minimised" if self.minimized else "")


class KWin:
    """A kwin_wayland --virtual in its own session, with the game run natively on it."""

    def __init__(self, session, fake_input, width=1280, height=1024, scale=1.0, outputs=1):
        self.session = session
        self.fake_input_path = session.share(fake_input)
        self.scale = scale
        self.game = None
        self.input = None
        self.scripts = 0
        # The installed binary carries a file capability this sandbox cannot grant; a plain copy needs none.
        binary = session.share(shutil.which("kwin_wayland") or "/usr/bin/kwin_wayland")
        self.script_dir = os.path.join(session.workdir, "scripts")
        os.mkdir(self.script_dir)
        os.chmod(self.script_dir, 0o755)
        # No --xwayland: a game that fell back to X11 would find no server and fail to start.
        self.process = session.spawn(
            [binary, "--virtual", "--width", str(width), "--height", str(height), "--scale", str(scale),
             "--output-count", str(outputs), "--no-lockscreen", "--no-global-shortcuts", "--no-kactivities",
             "--socket", session.wayland_socket],
            name="kwin_wayland", essential=True,
            env={"KWIN_WAYLAND_NO_PERMISSION_CHECKS": "1", "KWIN_SCREENSHOT_NO_PERMISSION_CHECKS": "1",
                 "QT_LOGGING_RULES": "kwin_scripting.debug=true;js.debug=true"})
        self.bus = dbus.bus.BusConnection(session.session_bus)
        session.wait(lambda: self.bus.name_has_owner("org.kde.KWin.ScreenShot2")
                     and os.path.exists(os.path.join(session.runtime, session.wayland_socket)),
                     "kwin_wayland to serve its Wayland socket and D-Bus interfaces", timeout=30)
        self.scripting = dbus.Interface(self.bus.get_object("org.kde.KWin", "/Scripting"), "org.kde.kwin.Scripting")
        self.screenshots = dbus.Interface(self.bus.get_object("org.kde.KWin", "/org/kde/KWin/ScreenShot2"),
                                          "org.kde.KWin.ScreenShot2")
        self._record_windows()
        self._start_input()

    # --- scripts ---------------------------------------------------------------------------------

    def script(self, body):
        """Runs JavaScript inside KWin and returns what it printed with print(), one line a call.
        The script ends by printing its end mark; KWin's log is read up to it."""
        self.scripts += 1
        token = "%s-%d-%s" % (SCRIPT_MARK, self.scripts, secrets.token_hex(2))
        path = os.path.join(self.script_dir, token + ".js")
        with open(path, "w") as out:
            out.write("function say(text) { print(%s + ' ' + text); }\n" % json.dumps(token))
            out.write(body)
            out.write("\nsay('end');\n")
        os.chmod(path, 0o644)
        number = self.scripting.loadScript(path, token, signature="ss")
        if number < 0:
            raise Failure("KWin refused the script %s" % path)
        dbus.Interface(self.bus.get_object("org.kde.KWin", "/%d" % number), "org.kde.kwin.Script").run()
        prefix = "js: %s " % token
        lines, = self.session.wait(lambda: self._script_output(prefix), "KWin to run a script", timeout=WAIT)
        self.scripting.unloadScript(token)
        return lines

    def _script_output(self, prefix):
        lines = [line[len(prefix):] for line in self.session.log("kwin_wayland").splitlines()
                 if line.startswith(prefix)]
        # Wrapped, so that a script that printed nothing but its end mark still counts as done.
        return (lines[:-1],) if lines and lines[-1] == "end" else None

    def _record_windows(self):
        """A script that stays loaded and logs every window KWin adds or removes, with its clock in ms."""
        body = """
workspace.clientAdded.connect(function (c) {
    print('%(mark)s-record added ' + Date.now() + ' ' + JSON.stringify(c.caption)); });
workspace.clientRemoved.connect(function (c) {
    print('%(mark)s-record removed ' + Date.now() + ' ' + JSON.stringify(c.caption)); });
""" % {"mark": SCRIPT_MARK}
        path = os.path.join(self.script_dir, "record.js")
        with open(path, "w") as out:
            out.write(body + "print('%s-record ready');\n" % SCRIPT_MARK)
        os.chmod(path, 0o644)
        number = self.scripting.loadScript(path, "rozdily-test-record", signature="ss")
        dbus.Interface(self.bus.get_object("org.kde.KWin", "/%d" % number), "org.kde.kwin.Script").run()
        self.session.wait(lambda: "%s-record ready" % SCRIPT_MARK in self.session.log("kwin_wayland"),
                          "KWin to start the window recorder")

    def window_events(self):
        """(what, time in ms, caption) for every window added and removed so far, in KWin's order."""
        prefix = "js: %s-record " % SCRIPT_MARK
        events = []
        for line in self.session.log("kwin_wayland").splitlines():
            if line.startswith(prefix) and not line.endswith("ready"):
                what, stamp, caption = line[len(prefix):].split(" ", 2)
                events.append((what, int(stamp), json.loads(caption)))
        return events

    def windows(self):
        """Every window KWin manages (the game's are its only clients)."""
        lines = self.script("""
var clients = workspace.clientList();
for (var i = 0; i < clients.length; ++i) {
    var c = clients[i];
    var f = c.frameGeometry, b = c.bufferGeometry, a = workspace.clientArea(KWin.MaximizeArea, c);
    say(JSON.stringify({caption: c.caption, resourceClass: String(c.resourceClass), internalId: String(c.internalId),
        frame: [f.x, f.y, f.width, f.height], client: [b.x, b.y, b.width, b.height],
        workArea: [a.x, a.y, a.width, a.height], minimized: c.minimized, active: c.active,
        screen: c.screen, pid: c.pid}));
}""")
        return [Window(json.loads(line)) for line in lines]

    def window(self, caption):
        """The window of that caption if KWin shows it (not minimised), else None."""
        for window in self.windows():
            if window.caption == caption and not window.minimized:
                return window
        return None

    def act(self, caption, statement):
        """Runs a statement on the window of that caption, bound as c."""
        self.script("""
var clients = workspace.clientList();
for (var i = 0; i < clients.length; ++i) {
    var c = clients[i];
    if (c.caption === %s) { %s }
}""" % (json.dumps(caption), statement))

    # --- the game --------------------------------------------------------------------------------

    def start_game(self, executable, env=None):
        """The game on KWin's socket as a native Wayland client; returns its process."""
        variables = {"WAYLAND_DISPLAY": self.session.wayland_socket, "QT_QPA_PLATFORM": "wayland",
                     "QT_QPA_PLATFORMTHEME": ""}
        if "ASAN_OPTIONS" in self.session.env:
            # Qt's Wayland plugin has no frame pointers: only the slow unwinder gives leak reports the
            # whole stack that the suppressions of its own leaks match on.
            variables["ASAN_OPTIONS"] = self.session.env["ASAN_OPTIONS"] + ":fast_unwind_on_malloc=0"
        self.game = self.session.spawn([self.session.share(executable)], name="rozdily",
                                       env=dict(variables, **(env or {})))
        return self.game

    def game_exit_code(self, after):
        code = self.session.wait_exit(self.game, after)
        print("the game ended with exit code %d after %s" % (code, after))
        return code

    # --- input -----------------------------------------------------------------------------------

    def _start_input(self):
        self.input = self.session.spawn([self.fake_input_path], name="fake_input", essential=True,
                                        env={"WAYLAND_DISPLAY": self.session.wayland_socket},
                                        stdin=subprocess.PIPE, stdout=subprocess.PIPE, stderr=None)
        self._expect_reply("ready")

    def _expect_reply(self, wanted):
        # The input client answers every command after a round trip to KWin; a thread bounds the wait.
        reply = []
        reader = threading.Thread(target=lambda: reply.append(self.input.stdout.readline().decode()), daemon=True)
        reader.start()
        reader.join(WAIT)
        if not reply or reply[0].strip() != wanted:
            raise Failure("the fake-input client answered %r instead of %r" % (reply[0] if reply else "nothing", wanted))

    def send(self, *commands):
        for command in commands:
            self.input.stdin.write((command + "\n").encode())
            self.input.stdin.flush()
            self._expect_reply("ok")

    def move(self, x, y):
        self.send("move %s %s" % (x, y))

    def click(self, x, y, button=LEFT_BUTTON):
        self.send("move %s %s" % (x, y), "press %d" % button, "release %d" % button)

    def key(self, *names):
        for name in names:
            self.send("key %d 1" % KEYS[name], "key %d 0" % KEYS[name])

    def wheel(self, steps):
        """Wheel clicks down (positive) or up, at the pointer."""
        for _ in range(abs(steps)):
            self.send("axis 0 %d" % (15 if steps > 0 else -15))

    # --- pixels ----------------------------------------------------------------------------------

    def capture(self, method, *args, native=True):
        """One ScreenShot2 capture; the raw pixels come through a pipe that a thread drains."""
        read_end, write_end = os.pipe()
        chunks = []
        reader = threading.Thread(target=lambda: chunks.extend(iter(lambda: os.read(read_end, 1 << 20), b"")),
                                  daemon=True)
        reader.start()
        try:
            options = {"native-resolution": dbus.Boolean(native)}
            meta = getattr(self.screenshots, method)(*args, options, dbus.types.UnixFd(write_end))
        finally:
            os.close(write_end)
        reader.join(WAIT)
        os.close(read_end)
        if reader.is_alive():
            raise Failure("KWin's screenshot did not arrive")
        data = b"".join(chunks)
        width, height, stride = int(meta["width"]), int(meta["height"]), int(meta["stride"])
        if int(meta.get("format", 0)) not in (4, 5, 6) or len(data) < stride * height:
            raise Failure("unexpected screenshot: %s, %d bytes" % (dict(meta), len(data)))
        return Image.from_bgra(width, height, stride, data)

    def area(self, x, y, width, height):
        """The screen's pixels of a rectangle given in logical coordinates, at the device resolution."""
        return self.capture("CaptureArea", dbus.Int32(x), dbus.Int32(y), dbus.UInt32(width), dbus.UInt32(height))

    def workspace(self):
        return self.capture("CaptureWorkspace")
