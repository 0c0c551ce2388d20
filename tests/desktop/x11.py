"""The X11 desktop: a private Xvfb display with icewm (and xsm for the session's end), input through
XTEST (xdotool), windows read with xprop and xwininfo, the screen with xwd."""

import multiprocessing
import os
import re
import select
import shutil
import signal
import subprocess
import tempfile
import time

import desktop
from desktop import WAIT, Event, Failure, Image, Window

LARGE = (2560, 1600)   # device pixels: the whole window fits at 1.75
PLAIN = (1280, 1024)
TOOLS = ["Xvfb", "icewm", "xdotool", "wmctrl", "xprop", "xwininfo", "xwd", "xwdtopnm"]
BUTTONS = {desktop.LEFT: 1, desktop.MIDDLE: 2, desktop.RIGHT: 3}


class Backend(desktop.Desktop):
    """An X server, a window manager and the game, each ended by its pid whatever happens."""

    NAME = "x11"
    FRAMES = desktop.FRAMES_TOLD
    PLATFORM_PLUGIN = "xcb"
    CAPABILITIES = frozenset({desktop.WHEEL, desktop.SIGNALS, desktop.SESSION_END, desktop.CLOSE_KEY,
                              desktop.RESIZE, desktop.FONT_CONFIG, desktop.XFT_DPI, desktop.WATCH,
                              desktop.PLACEMENT, desktop.EXACT_GRAB, desktop.PROCESS_MAPS, desktop.WORK_AREA,
                              desktop.SCREEN_READER})
    CANNOT = {
        desktop.TOUCH: "Xvfb has no touch device: XInput offers it no touch class, so no touch reaches the game",
        desktop.SCREENS: "the X11 desktop is one Xvfb screen; the game's choice of monitor is played on KWin",
        desktop.CLIENT_LOG: "the game's output is read only once it has ended",
    }

    def __init__(self, args, setup):
        super().__init__(args, setup)
        tools = TOOLS + (["xsm", "iceauth"] if setup.session_manager else []) + (["xrdb"] if setup.xft_dpi else [])
        missing = [tool for tool in tools if not shutil.which(tool)]
        if missing:
            raise Failure("missing tools: %s (./test installs them)" % " ".join(missing))
        self.processes = []
        self.game = None
        self.reader = None
        self.output = ""
        self.workdir = tempfile.mkdtemp(prefix="rozdily-x11-")
        self._ratio = setup.xft_dpi / 96.0 if setup.xft_dpi else setup.scale
        if setup.screen:
            self.screen_size = tuple(int(round(side * self._ratio)) for side in setup.screen)
        else:
            self.screen_size = PLAIN if self._ratio == 1 else LARGE
        self.game_env = {}
        if setup.scale != 1 and not setup.xft_dpi:
            self.game_env["QT_SCALE_FACTOR"] = "%g" % setup.scale
        self.env = dict(os.environ)
        for name in ("SESSION_MANAGER", "WAYLAND_DISPLAY", "QT_QPA_PLATFORM", "QT_QPA_PLATFORMTHEME"):
            self.env.pop(name, None)
        home = os.path.join(self.workdir, "home")
        runtime = os.path.join(self.workdir, "runtime")
        os.makedirs(home)
        os.makedirs(runtime, mode=0o700)
        self.env.update(HOME=home, XDG_RUNTIME_DIR=runtime, LANG="C.UTF-8", LC_ALL="C.UTF-8",
                        XDG_CONFIG_HOME=os.path.join(home, ".config"))
        try:
            self._start_x()
            if setup.xft_dpi:
                # As a desktop's display settings do: Qt takes its pixel ratio from Xft.dpi / 96.
                subprocess.run(["xrdb", "-merge"], input=b"Xft.dpi: %d\n" % setup.xft_dpi, env=self.env,
                               timeout=WAIT, check=True)
            self._start_window_manager()
            if setup.session_manager:
                self._start_session_manager()
        except BaseException:
            self.close()
            raise

    @property
    def ratio(self):
        return self._ratio

    # --- processes -----------------------------------------------------------------------------

    def spawn(self, argv, **kwargs):
        process = subprocess.Popen(argv, env=self.env, stdin=subprocess.DEVNULL, **kwargs)
        process.name = os.path.basename(argv[0])
        self.processes.append(process)
        return process

    def _start_x(self):
        read_end, write_end = os.pipe()
        self.spawn(["Xvfb", "-displayfd", str(write_end), "-screen", "0", "%dx%dx24" % self.screen_size,
                    "-dpi", "96", "-nolisten", "tcp", "-noreset"],
                   pass_fds=(write_end,), stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL)
        os.close(write_end)
        self.env["DISPLAY"] = desktop.reported_display(read_end)

    def _start_window_manager(self):
        self.window_manager = self.spawn(["icewm"], stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL)
        self.wait(lambda: "window id" in self.tool(["xprop", "-root", "_NET_SUPPORTING_WM_CHECK"], check=False),
                  "icewm to manage the screen")
        # icewm names itself before it has made its taskbar and published the work area the taskbar
        # leaves; a game started in between sees the whole screen as its work area, and rightly fits
        # its window to that.
        self.wait(lambda: "=" in self.tool(["xprop", "-root", "_NET_WORKAREA"], check=False),
                  "icewm to publish the work area")

    def _start_session_manager(self):
        # xsm starts what .xsmstartup lists; here only a line that tells us its address.
        address_file = os.path.join(self.workdir, "session-manager")
        with open(os.path.join(self.env["HOME"], ".xsmstartup"), "w") as startup:
            startup.write("sh -c 'echo \"$SESSION_MANAGER\" > %s'\n" % address_file)
        self.spawn(["xsm"], stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL)
        self.wait(lambda: os.path.exists(address_file) and open(address_file).read().strip(),
                  "xsm to start its session")
        self.env["SESSION_MANAGER"] = open(address_file).read().strip()
        self.wait(lambda: self.viewable_named("xsm: .*"), "xsm's window")

    def launch(self, env=None):
        game_env = dict(self.env, QT_QPA_PLATFORM="xcb", **self.game_env)
        game_env.pop("FONTCONFIG_FILE", None)
        game_env.update(env or {})
        self.game = subprocess.Popen([self.args.executable], env=game_env, stdin=subprocess.DEVNULL,
                                     stdout=subprocess.PIPE, stderr=subprocess.STDOUT)
        self.game.name = "the game"
        self.processes.append(self.game)
        return self.game

    def start_game(self, env=None):
        # The drained output of an earlier run of the game in this desktop is kept for the log.
        if self.game and self.game.stdout:
            self.output += self._drain(self.game)
        return super().start_game(env)

    def screen_reader(self):
        from screen_reader import Reader
        if "DBUS_SESSION_BUS_ADDRESS" not in self.env:
            raise Failure("no session bus: the X11 cases run inside dbus-run-session")
        self.reader = Reader(lambda argv: self.spawn(argv, stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL),
                             self.env["DBUS_SESSION_BUS_ADDRESS"], self.wait)
        return self.reader

    def close(self):
        if self.reader:
            self.reader.close()
        for process in reversed(self.processes):
            if process.poll() is None:
                process.terminate()
                try:
                    process.wait(timeout=3)
                except subprocess.TimeoutExpired:
                    process.kill()
                    process.wait()
        self.processes = []
        if self.game and self.game.stdout:
            self.output += self._drain(self.game)
        if self.output.strip():
            print("--- the game's output ---\n" + self.output)
            self.output = ""
        shutil.rmtree(self.workdir, ignore_errors=True)

    @staticmethod
    def _drain(process):
        if process.poll() is None or process.stdout.closed:
            return ""
        text = process.stdout.read().decode(errors="replace")
        process.stdout.close()
        return text

    def tool(self, argv, check=True):
        result = subprocess.run(argv, env=self.env, stdin=subprocess.DEVNULL, capture_output=True, timeout=WAIT)
        if check and result.returncode != 0:
            raise Failure("%s failed: %s" % (" ".join(argv), result.stderr.decode(errors="replace").strip()))
        return result.stdout.decode(errors="replace")

    # --- windows ---------------------------------------------------------------------------------

    def window_info(self, window):
        info = {}
        for line in self.tool(["xwininfo", "-id", str(window)], check=False).splitlines():
            key, _, value = line.strip().partition(":")
            info[key.strip()] = value.strip()
        return info

    def managed(self):
        out = self.tool(["xprop", "-root", "-notype", "_NET_CLIENT_LIST"], check=False)
        return [int(w.strip(), 16) for w in out.partition("#")[2].split(",") if w.strip()]

    def viewable_named(self, pattern):
        out = self.tool(["xdotool", "search", "--name", "^%s$" % pattern], check=False)
        for window in (int(w) for w in out.split()):
            if self.window_info(window).get("Map State") == "IsViewable":
                return window
        return None

    def frame_extents(self, window):
        out = self.tool(["xprop", "-id", str(window), "_NET_FRAME_EXTENTS"], check=False)
        numbers = [int(n) for n in re.findall(r"\d+", out.partition("=")[2])]
        return tuple(numbers) if len(numbers) == 4 else None

    def windows(self):
        """The game's named windows that icewm manages or that are mapped (so the player sees them or
        finds them in the taskbar): a window neither mapped nor managed is nowhere."""
        if not self.game:
            return []
        out = self.tool(["xdotool", "search", "--pid", str(self.game.pid)], check=False)
        managed = self.managed()
        active = self.tool(["xdotool", "getactivewindow"], check=False).strip()
        found = []
        for window in (int(w) for w in out.split()):
            info = self.window_info(window)
            viewable = info.get("Map State") == "IsViewable"
            if not viewable and window not in managed:
                continue
            caption = self.tool(["xdotool", "getwindowname", str(window)], check=False).strip()
            if not caption or "Absolute upper-left X" not in info:
                continue
            client = (int(info["Absolute upper-left X"]), int(info["Absolute upper-left Y"]),
                      int(info["Width"]), int(info["Height"]))
            extents = self.frame_extents(window)
            left, right, top, bottom = extents or (0, 0, 0, 0)
            frame = (client[0] - left, client[1] - top, client[2] + left + right, client[3] + top + bottom)
            found.append(Window(caption, frame, client, active == str(window), not viewable, 0, self.game.pid,
                                None, {"id": window, "frame_extents": extents, "managed": window in managed}))
        return found

    def work_area(self, window):
        out = self.tool(["xprop", "-root", "_NET_WORKAREA"])
        return tuple(int(n) for n in re.findall(r"\d+", out.partition("=")[2])[:4])

    def close_window(self, caption):
        self.tool(["wmctrl", "-c", caption])   # _NET_CLOSE_WINDOW, as the close box

    def minimise(self, caption):
        # icewm minimises the active window on Alt+F9.
        if self.active() != caption:
            raise Failure("%s is not the active window, %s is" % (caption, self.active()))
        self.key("alt+F9")

    def restore(self, caption):
        self.tool(["wmctrl", "-a", caption])   # as the taskbar does

    def move_window(self, caption, x, y):
        window = self.window(caption)
        self.tool(["wmctrl", "-i", "-r", str(window.details["id"]), "-e", "0,%d,%d,-1,-1" % (x, y)])

    def resize(self, caption, width, height):
        self.tool(["wmctrl", "-r", caption, "-e", "0,-1,-1,%d,%d" % (width, height)])

    def frame_of(self, window):
        """The window manager's frame around a client: its ancestor that is a child of the root."""
        while True:
            info = self.tool(["xwininfo", "-tree", "-id", str(window)])
            root = int(re.search(r"Root window id: (0x[0-9a-f]+)", info).group(1), 16)
            parent = int(re.search(r"Parent window id: (0x[0-9a-f]+)", info).group(1), 16)
            if parent == root:
                return window
            window = parent

    def watch_windows(self):
        return MoveOnWatch(self)

    # --- the session -------------------------------------------------------------------------------

    def widgets(self, window):
        """The subwindows (Athena widgets) of a window, as (x, y, width, height) on the screen, the
        frame of the form itself left out."""
        found = []
        for line in self.tool(["xwininfo", "-tree", "-id", str(window)]).splitlines():
            match = re.search(r"^\s+0x[0-9a-f]+ .*\s(\d+)x(\d+)\+-?\d+\+-?\d+\s+\+(-?\d+)\+(-?\d+)", line)
            if match:
                width, height, x, y = map(int, match.groups())
                found.append((x, y, width, height))
        found.sort(key=lambda r: r[2] * r[3])
        return found[:-1]

    def top_level_viewable(self):
        windows = set()
        for line in self.tool(["xwininfo", "-root", "-children"]).splitlines():
            match = re.match(r"^\s+(0x[0-9a-f]+) ", line)
            if match and self.window_info(int(match.group(1), 16)).get("Map State") == "IsViewable":
                windows.add(int(match.group(1), 16))
        return windows

    def session_registered(self):
        """Whether the game has joined the session: its client leader carries the session's client id."""
        window = self.window("Obrázek č. 1") or self.window("Obrázek č. 2")
        leader = self.tool(["xprop", "-id", str(window.details["id"]), "WM_CLIENT_LEADER"]).split()[-1]
        return "SM_CLIENT_ID(STRING) =" in self.tool(["xprop", "-id", leader, "SM_CLIENT_ID"], check=False)

    def end_session(self):
        """Logs out as the user does in xsm: Shutdown, With Checkpoint, a session name, Shutdown."""
        self.wait(self.session_registered, "the game to register with xsm")
        main = self.viewable_named("xsm: .*")
        shutdown = max(self.widgets(main), key=lambda r: (r[1], r[0]))
        self.move(*centre(shutdown))
        before = self.top_level_viewable()
        self.tool(["xdotool", "mousedown", "1"])
        # The menu is a window of its own, straight on the root window, that pops up below the button.
        menu = self.wait(lambda: list(self.top_level_viewable() - before), "xsm's shutdown menu")
        info = self.window_info(menu[0])
        x, y = int(info["Absolute upper-left X"]), int(info["Absolute upper-left Y"])
        self.move(x + int(info["Width"]) // 2, y + int(info["Height"]) // 4)   # the upper item: With Checkpoint
        self.tool(["xdotool", "mouseup", "1"])
        dialog = self.wait(lambda: self.viewable_named("Shutdown"), "xsm's shutdown dialog")
        parts = self.widgets(dialog)
        name_field = max((r for r in parts if r[1] == min(p[1] for p in parts)), key=lambda r: r[0])
        self.move(*centre(name_field))
        self.tool(["xdotool", "click", "1"])
        self.tool(["xdotool", "type", "--delay", "20", "hra"])
        confirm = min((r for r in parts if r[1] == max(p[1] for p in parts)), key=lambda r: r[0])
        self.move(*centre(confirm))
        self.tool(["xdotool", "click", "1"])

    # --- input -----------------------------------------------------------------------------------

    def move(self, x, y):
        # xdotool's --sync waits for the pointer to move, which it never does when already there.
        where = dict(item.split(":") for item in self.tool(["xdotool", "getmouselocation"]).split() if ":" in item)
        if (int(where["x"]), int(where["y"])) != (x, y):
            self.tool(["xdotool", "mousemove", "--sync", str(x), str(y)])

    def click(self, x, y, button=desktop.LEFT):
        self.move(x, y)
        self.tool(["xdotool", "click", str(BUTTONS[button])])

    def double_click(self, x, y):
        self.move(x, y)
        self.tool(["xdotool", "click", "--repeat", "2", "--delay", "60", "1"])

    def key(self, *names):
        self.tool(["xdotool", "key", "--delay", "20"] + list(names))

    def wheel(self, x, y, steps):
        self.move(x, y)
        for _ in range(abs(steps)):
            self.tool(["xdotool", "click", "5" if steps > 0 else "4"])

    # --- pixels ------------------------------------------------------------------------------------

    def screenshot(self):
        xwd = subprocess.run(["xwd", "-root", "-silent"], env=self.env, capture_output=True, timeout=WAIT, check=True)
        ppm = subprocess.run(["xwdtopnm"], input=xwd.stdout, capture_output=True, timeout=WAIT, check=True)
        return Image.from_ppm(ppm.stdout)

    def grab(self, rect):
        shot = self.screenshot()
        left, top, width, height = rect
        if left < 0 or top < 0 or left + width > shot.width or top + height > shot.height:
            raise Failure("the rectangle %s is not on the %d x %d screen" % (rect, shot.width, shot.height))
        return shot.crop(left, top, width, height)

    def wait(self, condition, what, timeout=WAIT):
        return desktop.wait_for(condition, what, timeout, self.processes[:1])


def centre(rect):
    left, top, width, height = rect
    return left + width // 2, top + height // 2


class MoveOnWatch:
    """Watches the X server, on a connection and in a process of its own, while the player moves on:
    when a window of the game shown at the start is unmapped, when each new top-level window is
    first drawn into (the DAMAGE extension reports every drawing into a window, whoever draws), and
    when the window manager's frames are mapped and go.

    A new window's DAMAGE object must exist before the window can be drawn into on the screen, and
    the game maps and paints its second window within a few milliseconds of creating it: a watcher
    that merely hurries loses that race on a busy machine (a thread of the scenario's process waited
    for the interpreter's lock; a process of its own, for the processor), sees only a later drawing
    and takes it for the first. So the window manager, which alone can make a new window viewable
    (it maps what the game asks to map), is held stopped from the start of the watch until the
    watcher has armed the next new window, and then lets go. Whether the arming came in time is
    still checked in the server's own order: a new window already viewable once its DAMAGE object
    exists is reported as "watched late", for the scenario to refuse to judge."""

    def __init__(self, desk):
        self.desk = desk
        self.events = []

    def __enter__(self):
        self.names = {}
        self._name_windows()
        watched = [window for window, caption in self.names.items() if not caption.startswith("frame ")]
        context = multiprocessing.get_context("fork")
        self.pipe, child_end = context.Pipe()
        self.process = context.Process(target=_watch_server, daemon=True,
                                       args=(self.desk.env["DISPLAY"], watched, self.desk.window_manager.pid,
                                             child_end))
        self.process.start()
        child_end.close()
        reply = self._receive("the watcher to start")
        if reply[0] != "ready":
            self.process.join(timeout=WAIT)
            raise Failure("watching the X server: %s" % reply[1])
        os.kill(self.desk.window_manager.pid, signal.SIGSTOP)
        return self

    def _receive(self, what):
        if not self.pipe.poll(WAIT):
            raise Failure("timed out after %.1f s waiting for %s" % (WAIT, what))
        try:
            return self.pipe.recv()
        except EOFError:
            raise Failure("the watcher ended (exit code %s) before %s" % (self.process.exitcode, what))

    def _name_windows(self):
        for window in self.desk.windows():
            self.names[window.details["id"]] = window.caption
            self.names[self.desk.frame_of(window.details["id"])] = "frame " + window.caption

    def __exit__(self, kind, _value, _traceback):
        try:
            os.kill(self.desk.window_manager.pid, signal.SIGCONT)
            self.pipe.send("stop")
            self.raw, error = self._receive("the watcher's report")
        except Failure:
            if kind is None:
                raise
            return False   # the scenario's own failure says more
        finally:
            self.process.join(timeout=WAIT)
            if self.process.is_alive():
                self.process.kill()
                self.process.join()
            self.pipe.close()
        if kind is not None:
            return False
        if error:
            raise Failure("watching the X server: %s" % error)
        self._name_windows()   # the windows shown now, the second among them
        for what, window, moment in self.raw:
            caption = self.names.get(window)
            if caption is None:
                continue
            if what.startswith("frame"):
                if not caption.startswith("frame "):
                    continue
                caption = caption[len("frame "):]
            elif caption.startswith("frame "):
                continue
            self.events.append(Event(what, caption, moment))
        return False


def _watch_server(display_name, watched, window_manager, pipe):
    """The watcher's process: reports ("ready", None) once it listens, then on "stop" the raw events
    (what, window id, monotonic seconds) and the error that ended the watch, if any. Each new window
    armed lets the stopped window manager (that pid) go on."""
    from Xlib import X, display
    from Xlib.error import BadWindow
    from Xlib.ext import damage
    raw = []
    try:
        connection = display.Display(display_name)
        if not connection.has_extension("DAMAGE"):
            pipe.send(("error", "the X server has no DAMAGE extension"))
            return
        connection.damage_query_version()
        root = connection.screen().root
        root.change_attributes(event_mask=X.SubstructureNotifyMask)
        for window in watched:
            connection.create_resource_object("window", window).change_attributes(event_mask=X.StructureNotifyMask)
        connection.sync()
    except Exception as error:
        pipe.send(("error", str(error)))
        return
    pipe.send(("ready", None))
    error = None
    try:
        while True:
            if not connection.pending_events():
                ready, _, _ = select.select([connection.fileno(), pipe.fileno()], [], [], 0.02)
                if pipe.fileno() in ready and pipe.poll():
                    pipe.recv()
                    break
                continue
            event = connection.next_event()
            now = time.monotonic()
            if event.type == X.CreateNotify and event.parent.id == root.id:
                # Asked before anything else, and checked in the server's order of requests: a window
                # still not viewable once its DAMAGE object exists cannot have been drawn into unseen.
                event.window.damage_create(damage.DamageReportNonEmpty)
                try:
                    if event.window.get_attributes().map_state == X.IsViewable:
                        raw.append(("watched late", event.window.id, now))
                except BadWindow:
                    pass   # destroyed as soon as made (Wine makes such windows): never shown
                os.kill(window_manager, signal.SIGCONT)
            elif event.type == X.UnmapNotify and event.window.id == event.event.id:
                raw.append(("gone", event.window.id, now))
            elif event.type in (X.MapNotify, X.UnmapNotify, X.DestroyNotify) and event.event.id == root.id:
                # The window manager's frames, straight on the root window.
                kind = {X.MapNotify: "frame appeared"}.get(event.type, "frame gone")
                raw.append((kind, event.window.id, now))
            elif event.__class__.__name__ == "DamageNotify":
                if not any(e[0] == "appeared" and e[1] == event.drawable.id for e in raw):
                    raw.append(("appeared", event.drawable.id, now))
    except Exception as error_:   # reported by the scenario's side
        error = str(error_)
        pipe.recv()
    pipe.send((raw, error))
