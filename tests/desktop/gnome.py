"""A headless GNOME Shell in a private session, the game its native Wayland client: windows read through
the shell's Eval, pointer, touch and keys through mutter's remote desktop session, the screen through
the shell's Screenshot calls."""

import itertools
import json
import os

import desktop
from desktop import Event, Failure, Image, Window
from wayland_session import EVDEV_BUTTONS, WaylandSession

# Qt's own title bar and borders (left, top, right, bottom), between the frame rectangle and the client area.
DECORATION = (3, 30, 3, 3)
# Its buttons, 18 px wide and 5 px apart, end 8 px inside the 3 px border: close, maximise, minimise.
TITLE_BAR_MIDDLE = 15
MINIMISE_BUTTON_FROM_RIGHT = 3 + 8 + 2 * (18 + 5) + 9
KEY_NAMES = {"alt": "Alt_L", "super": "Super_L", "shift": "Shift_L"}
LARGE = (2560, 1600)   # a monitor large enough that the shell offers the fractional scales

WORK_AREA_JS = """
(() => {
    const a = global.get_window_actors().find(a => a.meta_window.get_title() === %s);
    const r = a.meta_window.get_work_area_current_monitor();
    return [r.x, r.y, r.width, r.height];
})()
"""


class Backend(WaylandSession):
    """A GNOME Shell session with remote input and the game in it."""

    NAME = "gnome"
    FRAMES = desktop.FRAMES_CLIENT
    CAPABILITIES = frozenset({desktop.TOUCH, desktop.WHEEL, desktop.SIGNALS, desktop.CLOSE_KEY, desktop.RESIZE,
                              desktop.FONT_CONFIG, desktop.WATCH, desktop.EXACT_GRAB, desktop.PROCESS_MAPS,
                              desktop.CLIENT_LOG, desktop.SCREEN_READER})
    CANNOT = {
        desktop.SESSION_END: "the headless shell runs without gnome-session, through which a logout ends programs",
        desktop.XFT_DPI: "Qt reads Xft.dpi only on X11; under Wayland the monitor's scale stands for it (scale-*)",
        desktop.SCREENS: "the headless shell is started with one virtual monitor; the game's choice of "
                         "monitor is played on KWin's two outputs",
        desktop.PLACEMENT: "a Wayland client cannot place its windows",
        desktop.WORK_AREA: "GNOME Shell tells a Wayland client no work area and does not always fit a window "
                           "taller than it: at 1280 x 720 and 150 % a window can stand 720 high under the top "
                           "bar, its bottom off the screen",
    }

    shell = None
    input = None

    def start_desktop(self, args, setup):
        from gnome_input import RemoteInput
        from gnome_shell import GnomeShell
        self.minimise_ways = itertools.cycle((self._minimise_by_title_bar, self._minimise_by_key))
        if setup.screen:
            monitor = tuple(int(round(side * setup.scale)) for side in setup.screen)
        else:
            monitor = (1280, 1024) if setup.scale == 1 else LARGE
        self.shell = GnomeShell(self.session, monitor, fractional=setup.scale != 1)
        self.scale = self.shell.set_scale(setup.scale) if setup.scale != 1 else 1.0
        print("measured: the monitor of %d x %d at scale %.4f" % (monitor + (self.scale,)))
        self.input = RemoteInput(self.shell)

    def stop_desktop(self):
        # The remote desktop session and the bus connection end first: the shell then ends promptly on SIGTERM.
        if self.input:
            self.input.stop()
            self.input = None
        if self.shell:
            self.shell.close()

    # --- windows ---------------------------------------------------------------------------------

    def windows(self):
        """Every normal window the shell manages, painted yet or not."""
        found = []
        for w in self.shell.windows(painted_only=False):
            left, top, width, height = w["frame"]
            client = (left + DECORATION[0], top + DECORATION[1], width - DECORATION[0] - DECORATION[2],
                      height - DECORATION[1] - DECORATION[3])
            # A window has its title only from its first commit on; until then it is "" (it still counts).
            found.append(Window(w["title"] or "", tuple(w["frame"]), client, bool(w["focus"]), bool(w["minimized"]), 0,
                                w["pid"], w["wmClass"],
                                {"surface": tuple(w["buffer"]), "painted": w["painted"], "id": w["id"],
                                 "wayland": w["wayland"], "skip_taskbar": w["skipTaskbar"]}))
        return found

    def window(self, caption):
        """The window if the shell has painted it (only then does it pick it as the pointer's target) and
        it is not minimised."""
        return next((w for w in self.windows() if w.caption == caption and w.details["painted"] and not w.minimised),
                    None)

    def work_area(self, window):
        return tuple(self.shell.eval(WORK_AREA_JS % json.dumps(window.caption)))

    def close_window(self, caption):
        self.shell.act(caption, "delete")   # the close button of the shell's window menu and overview

    def minimise(self, caption):
        next(self.minimise_ways)(caption)

    def _minimise_by_title_bar(self, caption):
        """The minimise button of Qt's own title bar."""
        left, top, width, _ = self.window(caption).frame
        self.click(left + width - MINIMISE_BUTTON_FROM_RIGHT, top + TITLE_BAR_MIDDLE)

    def _minimise_by_key(self, caption):
        """The shell's own key, Super+H, on the active window."""
        if self.active() != caption:
            raise Failure("%s is not the active window, %s is" % (caption, self.active()))
        self.key("super+h")

    def restore(self, caption):
        self.shell.act(caption, "activate")   # as the dash and Alt+Tab do

    def resize(self, caption, width, height):
        frame = self.window(caption).frame
        self.shell.eval("(() => { global.get_window_actors().find(a => a.meta_window.get_title() === %s)"
                        ".meta_window.move_resize_frame(true, %d, %d, %d, %d); return true; })()"
                        % (json.dumps(caption), frame[0], frame[1], width + DECORATION[0] + DECORATION[2],
                           height + DECORATION[1] + DECORATION[3]))

    def recorded_events(self):
        """The shell's own record: each window made, shown and let go, and how many windows each painted
        frame showed."""
        record = self.shell.recorded()
        titles = {w.details["id"]: w.caption for w in self.windows()}
        for event in record:
            if event.get("title"):
                titles[event["id"]] = event["title"]
        print("the shell's record: " + ", ".join(
            "%s %s at %.1f ms" % (e["what"], titles.get(e.get("id"), "?"), e["time"] / 1000.0) if e["what"] != "frame"
            else "frames with %d window(s) from %.1f ms" % (e["windows"], e["time"] / 1000.0) for e in record))
        kinds = {"created": "created", "shown": "appeared", "unmanaged": "gone"}
        events = []
        seen_window = False
        for e in record:
            if e["what"] in kinds:
                events.append(Event(kinds[e["what"]], titles.get(e["id"]), e["time"] / 1e6))
            elif e["what"] == "frame":
                # What the player sees: once a frame has shown a window, every frame shows one.
                if e["windows"] > 0:
                    seen_window = True
                elif seen_window:
                    events.append(Event("screen empty", None, e["time"] / 1e6))
        return events

    # --- input: logical pixels here, device pixels for the remote desktop -------------------------------

    def _over_game(self, x, y):
        # The centre of the logical pixel, so a fractional scale never rounds onto its neighbour. A
        # window just shown or restored takes input only once the shell picks it there; the pointer
        # then moves again so that it enters the window.
        x, y = x + 0.5, y + 0.5
        self.input.move(x * self.scale, y * self.scale)
        self.wait(lambda: self.shell.window_at(x, y) in self.captions(), "a window of the game under the pointer")
        return x * self.scale, y * self.scale

    def move(self, x, y):
        self.input.move((x + 0.5) * self.scale, (y + 0.5) * self.scale)

    def click(self, x, y, button=desktop.LEFT):
        self.input.click(*self._over_game(x, y), button=EVDEV_BUTTONS[button])

    def double_click(self, x, y):
        point = self._over_game(x, y)
        self.input.click(*point)
        self.input.click(*point)

    def key(self, *names):
        self.wait_for_keyboard()
        for name in names:
            self.input.key(*[KEY_NAMES.get(part, part) for part in name.split("+")])

    def wheel(self, x, y, steps):
        self._over_game(x, y)
        self.input.wheel(steps)

    def touch(self, path):
        first = self._over_game(*path[0])
        self.input.touch_down(*first)
        self._frame_passed()
        for x, y in path[1:]:
            self.input.touch_motion((x + 0.5) * self.scale, (y + 0.5) * self.scale)
            self._frame_passed()
        self.input.touch_up()
        self._frame_passed()   # the next touch's down must not share the frame of this one's up

    def _frame_passed(self):
        """Waits until the shell has painted a frame after the input so far: mutter hands touches to
        clients once a frame, and a down and a motion in one frame reach Qt as a press where the
        finger ended (an up and the next down, as no touch at all)."""
        painted = self.shell.eval("global.rozdilyPaints")
        self.shell.eval("global.stage.queue_redraw(); true")
        self.wait(lambda: self.shell.eval("global.rozdilyPaints") > painted, "the shell to paint a frame")

    # --- pixels ----------------------------------------------------------------------------------

    def grab(self, rect):
        """A logical rectangle of the screen in the monitor's device pixels, through a PNG the shell writes."""
        import gi
        gi.require_version("GdkPixbuf", "2.0")
        from gi.repository import GdkPixbuf
        self.shots = getattr(self, "shots", 0) + 1
        path = os.path.join(self.session.home, "screen-%d.png" % self.shots)
        self.shell.screenshot_area(rect, path)
        try:
            pixbuf = GdkPixbuf.Pixbuf.new_from_file(path)
        finally:
            os.remove(path)
        width, height = pixbuf.get_width(), pixbuf.get_height()
        stride, channels, pixels = pixbuf.get_rowstride(), pixbuf.get_n_channels(), pixbuf.get_pixels()
        rgb = bytearray(width * height * 3)
        for y in range(height):
            row = pixels[y * stride:y * stride + width * channels]
            for c in range(3):
                rgb[y * width * 3 + c:(y + 1) * width * 3:3] = row[c::channels]
        return Image(width, height, rgb)
