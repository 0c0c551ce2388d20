"""KDE's kwin_wayland run headless in a private session, the game its native Wayland client: windows
read through its scripting interface, input through its fake-input protocol, pixels through its
ScreenShot2 interface (KWin 5) or from the windows it draws its outputs into on a private Xvfb
(KWin 6, see HostDisplay)."""

import json
import math
import os
import re
import secrets
import shutil
import subprocess
import tempfile
import threading
import time

import desktop
from desktop import WAIT, Event, Failure, Image, Window
from wayland_session import EVDEV_BUTTONS, WaylandSession

# Linux input event codes (linux/input-event-codes.h).
KEYS = {"Return": 28, "Tab": 15, "space": 57, "Escape": 1, "alt": 56, "F4": 62, "super": 125, "h": 35,
        "shift": 42, "Left": 105, "Right": 106, "Up": 103, "Down": 108}
SCRIPT_MARK = "rozdily-test"   # begins every line our scripts print, among KWin's own log lines
# What KWin 6 renamed in its scripting interface, under the names of both: windowList was clientList,
# windowAdded and windowRemoved were clientAdded and clientRemoved, activeWindow was activeClient, and
# a window's screen and sendClientToScreen's argument are an output object, not a number.
SCRIPT_PRELUDE = """
var kwin6 = typeof workspace.windowList === 'function';
function windowList() { return kwin6 ? workspace.windowList() : workspace.clientList(); }
var windowAdded = kwin6 ? workspace.windowAdded : workspace.clientAdded;
var windowRemoved = kwin6 ? workspace.windowRemoved : workspace.clientRemoved;
function activate(c) { if (kwin6) workspace.activeWindow = c; else workspace.activeClient = c; }
function screenOf(c) { return kwin6 ? workspace.screens.indexOf(c.output) : c.screen; }
function sendToScreen(c, n) { workspace.sendClientToScreen(c, kwin6 ? workspace.screens[n] : n); }
"""
# The game's own record of its Wayland traffic (WAYLAND_DEBUG=client): what it asked, what it was told.
TOKEN_ASKED = re.compile(r" -> xdg_activation_v1[@#]\d+\.get_activation_token\(")
ACTIVATION_ASKED = re.compile(r" -> xdg_activation_v1[@#]\d+\.activate\(")


def kwin_major(binary):
    """KWin's major version ("kwin 6.3.6" gives 6)."""
    # Even to say its version KWin makes a Qt application, which without a runtime directory of its own
    # would make $TMPDIR/runtime-<user> and leave it.
    with tempfile.TemporaryDirectory() as runtime:
        said = subprocess.run([binary, "--version"], capture_output=True, text=True, timeout=WAIT,
                              env=dict(os.environ, XDG_RUNTIME_DIR=runtime)).stdout
    found = re.search(r"(\d+)\.\d+", said)
    if not found:
        raise Failure("kwin_wayland --version said %r, not its version" % said.strip())
    return int(found.group(1))


STABLE_READS = 20   # reads of the host's windows before one that changes on every read is taken as it is


class HostDisplay:
    """A private Xvfb that KWin 6 draws its outputs into, one X window each, read back with GetImage.

    KWin 6 composites with OpenGL only on a DRM render node; without a GPU its virtual backend falls
    back to QPainter compositing, where the screenshot effect behind ScreenShot2 does not load. Its
    X11-windowed backend composites with QPainter too, but shows every output in a window of the
    host X server, at the output's device resolution: those windows hold exactly what the outputs
    show. The windows are laid side by side, as KWin lays its outputs out, and the X pointer is kept
    off them, so that the host adds no input of its own."""

    def __init__(self, session, output_size, outputs):
        from Xlib import X, display
        self.X = X
        self.output_size, self.outputs = output_size, outputs
        width, height = output_size
        screen = (width * outputs + 64, height + 64)
        read_end, write_end = os.pipe()
        session.spawn(["Xvfb", "-displayfd", str(write_end), "-screen", "0", "%dx%dx24" % screen,
                       "-nolisten", "tcp", "-noreset"], name="Xvfb", essential=True, pass_fds=(write_end,))
        os.close(write_end)
        self.name = desktop.reported_display(read_end)
        self.display = display.Display(self.name)
        self.root = self.display.screen().root
        self.root.warp_pointer(screen[0] - 1, screen[1] - 1)
        self.display.sync()
        self.windows = None

    def _output_windows(self):
        # KWin makes its output windows in the order of its outputs, and X numbers windows as made.
        children = sorted(self.root.query_tree().children, key=lambda window: window.id)
        return [window for window in children if window.get_attributes().map_state == self.X.IsViewable]

    def ready(self):
        """Whether every output's window is shown; lays them out side by side once they are."""
        if self.windows is None:
            found = self._output_windows()
            if len(found) < self.outputs:
                return False
            for index, window in enumerate(found):
                window.configure(x=index * self.output_size[0], y=0)
            self.display.sync()
            self.windows = found
        return True

    def grab(self, rect, scale):
        """The device pixels of a rectangle in KWin's logical coordinates."""
        x, y, width, height = rect
        left, top = math.floor(x * scale), math.floor(y * scale)
        right, bottom = math.ceil((x + width) * scale), math.ceil((y + height) * scale)
        # KWin puts a frame into its windows in several requests, and a read may fall between two of
        # them: a picture counts once two reads in a row agree.
        last = None
        for _ in range(STABLE_READS):
            data = self.root.get_image(left, top, right - left, bottom - top, self.X.ZPixmap, 0xFFFFFFFF).data
            if data == last:
                break
            last = data
        return Image.from_bgra(right - left, bottom - top, (right - left) * 4, last)


class Backend(WaylandSession):
    """A kwin_wayland --virtual in its own session, with the game run natively on it."""

    NAME = "kwin"
    FRAMES = desktop.FRAMES_UNTOLD
    GAME_ENVIRONMENT = dict(WaylandSession.GAME_ENVIRONMENT, QT_QPA_PLATFORMTHEME="")
    CAPABILITIES = frozenset({desktop.TOUCH, desktop.WHEEL, desktop.SIGNALS, desktop.RESIZE, desktop.SCREENS,
                              desktop.FONT_CONFIG, desktop.WATCH, desktop.EXACT_GRAB, desktop.PROCESS_MAPS,
                              desktop.CLIENT_LOG, desktop.WORK_AREA, desktop.SCREEN_READER})
    CANNOT = {
        desktop.CLOSE_KEY: "the headless KWin runs with --no-global-shortcuts, and Alt+F4 is one of them",
        desktop.SESSION_END: "the headless KWin session has no session manager (ksmserver) to log out of",
        desktop.XFT_DPI: "Qt reads Xft.dpi only on X11; under Wayland the output scale stands for it (scale-*)",
        desktop.PLACEMENT: "a Wayland client cannot place its windows",
    }
    OPTIONS = {"--fake-input": "our client of KWin's fake-input protocol"}

    def start_desktop(self, args, setup):
        import dbus
        self.dbus = dbus
        self.scripts = 0
        self.scale = setup.scale
        session = self.session
        if not args.fake_input:
            raise Failure("no --fake-input client given")
        self.fake_input_path = session.share(args.fake_input)
        width, height = setup.screen or (1280, 1024)
        # The installed binary carries a file capability this sandbox cannot grant; a plain copy needs none.
        binary = session.share(shutil.which("kwin_wayland") or "/usr/bin/kwin_wayland")
        self.script_dir = os.path.join(session.workdir, "scripts")
        os.mkdir(self.script_dir)
        os.chmod(self.script_dir, 0o755)
        self.major = kwin_major(binary)
        self.host = None
        backend = ["--virtual"]
        if self.major >= 6:
            device_size = (round(width * setup.scale), round(height * setup.scale))
            self._write_output_config(device_size, setup)
            self.host = HostDisplay(session, device_size, setup.outputs)
            backend = ["--x11-display", self.host.name]
        # No --xwayland: a game that fell back to X11 would find no server and fail to start.
        session.spawn(
            [binary, *backend, "--width", str(width), "--height", str(height), "--scale", "%g" % setup.scale,
             "--output-count", str(setup.outputs), "--no-lockscreen", "--no-global-shortcuts", "--no-kactivities",
             "--socket", session.wayland_socket],
            name="kwin_wayland", essential=True,
            env={"KWIN_WAYLAND_NO_PERMISSION_CHECKS": "1", "KWIN_SCREENSHOT_NO_PERMISSION_CHECKS": "1",
                 "QT_LOGGING_RULES": "kwin_scripting.debug=true;js.debug=true"})
        self.bus = dbus.bus.BusConnection(session.session_bus)
        pixels = (lambda: self.host.ready()) if self.host else (
            lambda: self.bus.name_has_owner("org.kde.KWin.ScreenShot2"))
        session.wait(lambda: self.bus.name_has_owner("org.kde.KWin") and pixels()
                     and os.path.exists(os.path.join(session.runtime, session.wayland_socket)),
                     "kwin_wayland to serve its Wayland socket, its D-Bus interfaces and its pixels", timeout=30)
        self.scripting = dbus.Interface(self.bus.get_object("org.kde.KWin", "/Scripting"), "org.kde.kwin.Scripting")
        if not self.host:
            self.screenshots = dbus.Interface(self.bus.get_object("org.kde.KWin", "/org/kde/KWin/ScreenShot2"),
                                              "org.kde.KWin.ScreenShot2")
        self._record_windows()
        self._start_input()

    def _write_output_config(self, device_size, setup):
        """KWin 6 makes its outputs --scale times as large at scale 1 and takes their scale from its
        output configuration, which this writes: each output at the setup's scale, side by side; and
        no edge barrier between them."""
        width = setup.screen[0] if setup.screen else 1280
        outputs = [{"connectorName": "X11-%d" % index, "edidHash": "", "edidIdentifier": "",
                    "mode": {"width": device_size[0], "height": device_size[1], "refreshRate": 60000},
                    "scale": setup.scale} for index in range(setup.outputs)]
        placed = [{"enabled": True, "outputIndex": index, "position": {"x": index * width, "y": 0},
                   "priority": index} for index in range(setup.outputs)]
        config = [{"name": "outputs", "data": outputs},
                  {"name": "setups", "data": [{"lidClosed": False, "outputs": placed}]}]
        folder = self.session.env["XDG_CONFIG_HOME"]
        made = not os.path.exists(folder)
        os.makedirs(folder, exist_ok=True)
        path = os.path.join(folder, "kwinoutputconfig.json")
        with open(path, "w") as out:
            json.dump(config, out)
        # KWin 6 holds the pointer back at an edge between outputs for 100 pixels of motion more, so
        # that a pointer moved onto the other output would stop short of where it was sent.
        settings = os.path.join(folder, "kwinrc")
        with open(settings, "w") as out:
            out.write("[EdgeBarrier]\nEdgeBarrier=0\nCornerBarrier=false\n")
        # KWin, run as the session's user, rewrites the files and keeps its other settings beside them.
        user = self.session.user
        for owned in ([folder] if made else []) + [path, settings]:
            if user:
                os.chown(owned, user.pw_uid, user.pw_gid)

    # --- scripts ---------------------------------------------------------------------------------

    def script(self, body):
        """Runs JavaScript inside KWin and returns what it printed with print(), one line a call.
        The script ends by printing its end mark; KWin's log is read up to it."""
        self.scripts += 1
        token = "%s-%d-%s" % (SCRIPT_MARK, self.scripts, secrets.token_hex(2))
        path = os.path.join(self.script_dir, token + ".js")
        with open(path, "w") as out:
            out.write(SCRIPT_PRELUDE)
            out.write("function say(text) { print(%s + ' ' + text); }\n" % json.dumps(token))
            out.write(body)
            out.write("\nsay('end');\n")
        os.chmod(path, 0o644)
        number = self.scripting.loadScript(path, token, signature="ss")
        if number < 0:
            raise Failure("KWin refused the script %s" % path)
        self._run_script(number)
        prefix = "js: %s " % token
        lines, = self.session.wait(lambda: self._script_output(prefix), "KWin to run a script", timeout=WAIT)
        self.scripting.unloadScript(token)
        return lines

    def _run_script(self, number):
        # KWin 6 serves a loaded script under /Scripting/Script<number>, KWin 5 under /<number>.
        path = ("/Scripting/Script%d" if self.major >= 6 else "/%d") % number
        self.dbus.Interface(self.bus.get_object("org.kde.KWin", path), "org.kde.kwin.Script").run()

    def _script_output(self, prefix):
        lines = [line[len(prefix):] for line in self.session.log("kwin_wayland").splitlines()
                 if line.startswith(prefix)]
        # Wrapped, so that a script that printed nothing but its end mark still counts as done.
        return (lines[:-1],) if lines and lines[-1] == "end" else None

    def _record_windows(self):
        """A script that stays loaded and logs every window KWin adds or removes, with its clock in ms."""
        body = SCRIPT_PRELUDE + """
windowAdded.connect(function (c) {
    print('%(mark)s-record added ' + Date.now() + ' ' + JSON.stringify(c.caption)); });
windowRemoved.connect(function (c) {
    print('%(mark)s-record removed ' + Date.now() + ' ' + JSON.stringify(c.caption)); });
""" % {"mark": SCRIPT_MARK}
        path = os.path.join(self.script_dir, "record.js")
        with open(path, "w") as out:
            out.write(body + "print('%s-record ready');\n" % SCRIPT_MARK)
        os.chmod(path, 0o644)
        number = self.scripting.loadScript(path, "rozdily-test-record", signature="ss")
        self._run_script(number)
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

    def recorded_events(self):
        """KWin's own record of windows added (once a window has its first frame) and removed."""
        record = self.window_events()
        print("KWin's record: %s" % record)
        return [Event({"added": "appeared", "removed": "gone"}[what], caption, stamp / 1000.0)
                for what, stamp, caption in record]

    def windows(self):
        """Every window KWin manages (the game's are its only clients)."""
        lines = self.script("""
var clients = windowList();
for (var i = 0; i < clients.length; ++i) {
    var c = clients[i];
    var f = c.frameGeometry, b = c.bufferGeometry, a = workspace.clientArea(KWin.MaximizeArea, c);
    say(JSON.stringify({caption: c.caption, resourceClass: String(c.resourceClass), internalId: String(c.internalId),
        frame: [f.x, f.y, f.width, f.height], client: [b.x, b.y, b.width, b.height],
        workArea: [a.x, a.y, a.width, a.height], minimized: c.minimized, active: c.active,
        screen: screenOf(c), pid: c.pid}));
}""")
        found = []
        for line in lines:
            f = json.loads(line)
            # The buffer is the client area: KWin draws the frame outside it.
            found.append(Window(f["caption"], tuple(f["frame"]), tuple(f["client"]), f["active"], f["minimized"],
                                f["screen"], f["pid"], f["resourceClass"],
                                {"work_area": tuple(f["workArea"]), "id": f["internalId"]}))
        return found

    def work_area(self, window):
        return window.details["work_area"]

    def act(self, caption, statement):
        """Runs a statement on the window of that caption, bound as c."""
        self.script("""
var clients = windowList();
for (var i = 0; i < clients.length; ++i) {
    var c = clients[i];
    if (c.caption === %s) { %s }
}""" % (json.dumps(caption), statement))

    def close_window(self, caption):
        self.act(caption, "c.closeWindow();")

    def minimise(self, caption):
        # KWin restores a minimised window the game asks to activate: its own late asking must be over.
        self.wait(self.activation_asked, "the game to finish asking KWin to activate its window")
        self.act(caption, "c.minimized = true;")

    def restore(self, caption):
        self.act(caption, "c.minimized = false; activate(c);")

    def resize(self, caption, width, height):
        window = self.window(caption)
        extra_width, extra_height = window.frame[2] - window.client[2], window.frame[3] - window.client[3]
        self.act(caption, "c.frameGeometry = {x: %d, y: %d, width: %d, height: %d};"
                 % (window.frame[0], window.frame[1], width + extra_width, height + extra_height))

    def send_to_screen(self, caption, screen):
        self.act(caption, "sendToScreen(c, %d);" % screen)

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

    def click(self, x, y, button=desktop.LEFT):
        code = EVDEV_BUTTONS[button]
        self.send("move %s %s" % (x, y), "press %d" % code, "release %d" % code)

    def double_click(self, x, y):
        self.click(x, y)
        self.click(x, y)

    def activation_asked(self):
        """Whether the game has taken the keyboard and has used every activation token it asked KWin
        for: Qt's Wayland plugin asks for one where the game activates a window, and activates it
        once the token comes."""
        log = self.game_log()
        return self.keyboard_taken() and len(TOKEN_ASKED.findall(log)) == len(ACTIVATION_ASKED.findall(log))

    def key(self, *names):
        self.wait_for_keyboard()
        for name in names:
            codes = [KEYS[part] for part in name.split("+")]
            self.send(*["key %d 1" % code for code in codes])
            self.send(*["key %d 0" % code for code in reversed(codes)])

    def wheel(self, x, y, steps):
        self.move(x, y)
        for _ in range(abs(steps)):
            self.send("axis 0 %d" % (15 if steps > 0 else -15))

    def touch(self, path):
        # KWin gives a touch to the surface under the pointer: the pointer goes there first.
        x, y = path[0]
        self.send("move %s %s" % (x, y), "touch down 0 %s %s" % (x, y), "touch frame")
        for x, y in path[1:]:
            self.send("touch motion 0 %s %s" % (x, y), "touch frame")
        self.send("touch up 0", "touch frame")

    # --- pixels ----------------------------------------------------------------------------------

    def capture(self, method, *args, native=True):
        """One ScreenShot2 capture; the raw pixels come through a pipe that a thread drains."""
        dbus = self.dbus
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

    def grab(self, rect):
        """The screen's pixels of a rectangle given in logical coordinates, at the device resolution."""
        if self.host:
            return self.host.grab(rect, self.scale)
        dbus = self.dbus
        x, y, width, height = rect
        return self.capture("CaptureArea", dbus.Int32(x), dbus.Int32(y), dbus.UInt32(width), dbus.UInt32(height))
