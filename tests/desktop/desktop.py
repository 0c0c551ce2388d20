"""The desktop interface the play scenarios are written against: what a backend offers, and the pixels
and windows it hands back. The runner that plays a scenario on a backend is runner.py.

A backend is a module of this folder (x11.py, kwin.py, gnome.py, wine.py, browser.py) that defines a
class named Backend, derived from Desktop (the Wayland ones through wayland_session.WaylandSession).
It starts its desktop in __init__ (every process it starts is ended by its pid in close(), whatever
happens), runs the game on it, and answers in desktop units: the coordinates its window list and its
input use (device pixels under X11, where the game scales itself; logical pixels under Wayland, where
the compositor scales; CSS pixels in a browser). `ratio` converts the game's own layout pixels into desktop units.

What a backend can do is its CAPABILITIES (and EVERY_DESKTOP's, unless it names one in CANNOT); what
it cannot, with the reason a person reads, its CANNOT. A scenario names what it needs; a backend that
lacks one of those runs nothing of it, and
`run.py --cannot BACKEND` prints why. A backend that finds at run time that it cannot do what it
claimed (a compositor too old for touch) raises Unable: the case is then reported as skipped. The
options a backend needs beyond the game, its decoder and the drawings are its OPTIONS, each a path.

A backend module imports only the standard library at its top, and its desktop's own modules (D-Bus,
GObject, Xlib) inside its methods: CMake reads its tables at configure time, on a machine that may
not have them yet.
"""

import abc
import dataclasses
import math
import os
import subprocess
import time

WAIT = 10.0     # no single condition takes anywhere near this long on a working desktop
POLL = 0.05     # polling interval, not a wait for anything in particular

# Capabilities a scenario may need beyond clicks, keys, the window list and grabs, which every
# backend has.
TOUCH = "touch"                    # touch_down / touch_move / touch_up on a touch screen
WHEEL = "wheel"                    # wheel steps at the pointer
SIGNALS = "signals"                # the game is a process of ours that takes SIGTERM and SIGHUP
SESSION_END = "session-end"        # end_session(): the desktop session logs out
CLOSE_KEY = "close-key"            # the desktop closes the active window on Alt+F4
RESIZE = "resize"                  # resize(): the window manager gives a window another size
SCREENS = "screens"                # Setup.outputs > 1 and send_to_screen()
FONT_CONFIG = "font-config"        # the game's fontconfig may be pointed elsewhere (FONTCONFIG_FILE)
XFT_DPI = "xft-dpi"                # Setup.xft_dpi: the desktop's Xft.dpi setting, which Qt reads on X11
WATCH = "watch"                    # watch_windows(): the moments windows appear and go
PLACEMENT = "placement"            # the game may place its windows (their outer position is its own)
EXACT_GRAB = "exact-grab"          # grab() gives the game's own pixels, no compositor filtering between
PROCESS_MAPS = "process-maps"      # /proc/PID/maps of the game can be read (which plugin it loaded)
CLIENT_LOG = "client-log"          # game_log() holds the game's output while it runs (WAYLAND_DEBUG)
CLOSE_REQUEST = "close-request"    # request_close(): the system asks the game to close (taskkill without /F)
LINUX_TWIN = "linux-twin"          # linux_twin(): the same desktop with the Linux build, to compare pixels with
WORK_AREA = "work-area"            # a window taller than the work area ends inside it: the desktop tells
                                   # the program its work area, or fits such a window itself
SCREEN_READER = "screen-reader"    # screen_reader(): the game's windows read over AT-SPI (screen_reader.py)
# What every desktop has, unless its backend names it in CANNOT.
CLOSE_BOX = "close-box"            # close_window(): the window's close box
MINIMISE = "minimise"              # minimise() and restore(): the taskbar, the dash, a title bar button
EVERY_DESKTOP = frozenset({CLOSE_BOX, MINIMISE})

LEFT, MIDDLE, RIGHT = "left", "middle", "right"

# What the program can know of a window's frame, which decides the size it opens at.
FRAMES_TOLD = "told"          # drawn by the window manager, which tells its size (_NET_FRAME_EXTENTS)
FRAMES_UNTOLD = "untold"      # drawn by the compositor, which does not tell it to a Wayland client
FRAMES_CLIENT = "client"      # drawn by the program's own toolkit, the desktop drawing none
FRAMES_NONE = "none"          # none at all: the window is its client area (a browser's tab is its frame)


class Failure(Exception):
    """A scenario found the desktop or the game other than expected."""


class Unable(Exception):
    """The backend cannot do, on this machine, what the scenario needs: a skip, not a failure."""


def expect(condition, message):
    if not condition:
        raise Failure(message)


def reported_display(read_end):
    """The display name an X server started with -displayfd writes to its end of a pipe, as ":N"."""
    number = b""
    deadline = time.monotonic() + WAIT
    while not number.endswith(b"\n"):
        if time.monotonic() > deadline:
            raise Failure("Xvfb did not report its display")
        chunk = os.read(read_end, 16)
        if not chunk:
            raise Failure("Xvfb ended before it reported its display")
        number += chunk
    os.close(read_end)
    return ":" + number.decode().strip()


def thread_stacks(pid):
    """The stacks of every thread of a process that does not end, as gdb reads them, for the failure
    that names it: where a program hangs is what the next reader needs first."""
    try:
        result = subprocess.run(["gdb", "-p", str(pid), "-batch", "-nx", "-ex", "thread apply all bt"],
                                stdin=subprocess.DEVNULL, capture_output=True, timeout=60)
    except (OSError, subprocess.TimeoutExpired) as problem:
        return "(no stacks: %s)" % problem
    lines = [line for line in result.stdout.decode(errors="replace").splitlines()
             if line.startswith(("Thread ", "#"))]
    return "\n".join(lines) or "(no stacks: %s)" % result.stderr.decode(errors="replace").strip()


def wait_for(condition, what, timeout=WAIT, alive=()):
    """Polls condition() until it gives a true value, which is returned; fails after timeout seconds,
    or at once when one of the processes in alive (each with a name attribute) has ended."""
    deadline = time.monotonic() + timeout
    while True:
        value = condition()
        if value:
            return value
        for process in alive:
            if process.poll() is not None:
                raise Failure("%s ended (exit code %s) while waiting for %s"
                              % (getattr(process, "name", "a process"), process.returncode, what))
        if time.monotonic() > deadline:
            raise Failure("timed out after %.1f s waiting for %s" % (timeout, what))
        time.sleep(POLL)


def device(value, ratio):
    """A layout coordinate in desktop units, rounded as Qt rounds it."""
    return int(math.floor(value * ratio + 0.5))


# --- what backends hand back ---------------------------------------------------------------------

class Image:
    """Pixels as RGB tuples, row by row, in device pixels."""

    def __init__(self, width, height, rgb):
        self.width, self.height, self.rgb = width, height, bytes(rgb)
        if len(self.rgb) < width * height * 3:
            raise Failure("an image of %d x %d with only %d bytes" % (width, height, len(self.rgb)))

    @classmethod
    def from_ppm(cls, ppm):
        """A binary PPM (P6) with 8 or 16 bits a sample, as xwdtopnm and decode_picture write it."""
        header, pos = [], 0
        while len(header) < 4:
            while ppm[pos:pos + 1].isspace():
                pos += 1
            end = pos
            while end < len(ppm) and not ppm[end:end + 1].isspace():
                end += 1
            header.append(ppm[pos:end])
            pos = end
        if header[0] != b"P6" or header[3] not in (b"255", b"65535"):
            raise Failure("unexpected PPM header %r" % header)
        pixels = ppm[pos + 1:]
        if header[3] == b"65535":
            pixels = pixels[0::2]   # big-endian samples: keep the high bytes
        return cls(int(header[1]), int(header[2]), pixels)

    @classmethod
    def from_bgra(cls, width, height, stride, data):
        """QImage's 32-bit layouts as little-endian bytes (B, G, R, A)."""
        packed = b"".join(data[y * stride:y * stride + width * 4] for y in range(height))
        rgb = bytearray(width * height * 3)
        rgb[0::3], rgb[1::3], rgb[2::3] = packed[2::4], packed[1::4], packed[0::4]
        return cls(width, height, rgb)

    def pixel(self, x, y):
        if not (0 <= x < self.width and 0 <= y < self.height):
            return None
        i = (y * self.width + x) * 3
        return tuple(self.rgb[i:i + 3])

    def region(self, left, top, width, height):
        return [self.pixel(x, y) for y in range(top, top + height) for x in range(left, left + width)]

    def crop(self, left, top, width, height):
        stride = self.width * 3
        rows = [self.rgb[y * stride + left * 3:y * stride + (left + width) * 3] for y in range(top, top + height)]
        return Image(width, height, b"".join(rows))

    def red_pixels(self):
        """How many pixels are the red of a mark or a number (smoothing at fractional scales allowed for)."""
        return sum(1 for i in range(0, len(self.rgb), 3)
                   if self.rgb[i] > 200 and self.rgb[i + 1] < 80 and self.rgb[i + 2] < 80)

    def ppm(self):
        return b"P6\n%d %d\n255\n" % (self.width, self.height) + self.rgb

    def __eq__(self, other):
        """The same size and the same pixels."""
        return isinstance(other, Image) and (self.width, self.height, self.rgb) == (other.width, other.height, other.rgb)


@dataclasses.dataclass(frozen=True)
class Window:
    """One window of the game as the desktop shows it at one moment, rectangles (x, y, width, height)
    in desktop units. client is where the game's own client area (layout pixel 0, 0 on) lies, under
    a frame drawn by the desktop or by the game's toolkit; frame is the outer rectangle."""
    caption: str
    frame: tuple
    client: tuple
    active: bool
    minimised: bool
    screen: int = 0
    pid: int = None
    app_id: str = None
    details: dict = dataclasses.field(default_factory=dict, compare=False)   # what only one backend knows


@dataclasses.dataclass(frozen=True)
class Setup:
    """The desktop a scenario wants; each backend makes its own of it. screen is the logical size the
    game sees (None: the backend's usual one, at a scale large enough for the whole window); scale is
    the desktop's scale as that desktop sets one (an output scale under Wayland, the game's
    QT_SCALE_FACTOR under X11, where Qt takes no scale from the server)."""
    screen: tuple = None
    scale: float = 1.0
    outputs: int = 1
    xft_dpi: int = None
    session_manager: bool = False


@dataclasses.dataclass(frozen=True)
class Event:
    """One moment watch_windows() saw: what ("appeared": first shown with content; "gone": off the
    screen; "frame appeared" / "frame gone": the window manager's frame; "screen empty": a frame
    reached the screen with no window of the game on it; "watched late": viewable before the watch
    could see it drawn into), whose caption (None for the screen), and
    when, in seconds on the backend's own clock."""
    what: str
    caption: str
    time: float


class Desktop(abc.ABC):
    """One desktop with the game on it. Use it in a with block; close() ends everything it started."""

    NAME = None               # the CTest prefix: x11, kwin, gnome, wine, browser
    CAPABILITIES = frozenset()
    CANNOT = {}               # capability -> why this desktop cannot, for a person to read
    FRAMES = FRAMES_TOLD
    WAYLAND = False           # the game runs as a native Wayland client
    PLATFORM_PLUGIN = None    # a part of the name of the Qt platform plugin the game must load
    KNOWN_ABORT = None        # a text in the game's output that marks a known fault of a library below
                              # the game: a case failing with it runs once more (runner.run())
    DECODER_ENV = {}          # what decode_picture's environment needs to decode the drawings as the game does
    OPTIONS = {}              # the backend's own command-line options, each a path: flag -> help; the
                              # runner hands each over absolute, as args.<flag with "_" for "-">, else None

    def __init__(self, args, setup):
        """Starts the desktop for setup. args holds the command line: executable, decoder, pictures and
        the backend's own OPTIONS."""
        self.args = args
        self.setup = setup

    @classmethod
    def has(cls, capability):
        """Whether the backend can do what capability names."""
        return capability in cls.CAPABILITIES or (capability in EVERY_DESKTOP and capability not in cls.CANNOT)

    def __enter__(self):
        return self

    def __exit__(self, kind, value, _traceback):
        if kind is not None and not isinstance(value, (KeyboardInterrupt, Unable)):
            self.dump_logs()
        self.close()
        return False

    # --- the game ---------------------------------------------------------------------------------

    @property
    def ratio(self):
        """Desktop units a layout pixel of the game takes."""
        return 1.0

    @abc.abstractmethod
    def launch(self, env=None):
        """Starts the game with env added to its environment; returns its process at once."""

    def start_game(self, env=None):
        """Starts the game and waits until its first window is shown and active; returns the process."""
        self.game = self.launch(env)
        self.wait(lambda: self.window("Obrázek č. 1"), "the first window to be shown")
        self.wait(lambda: self.active() == "Obrázek č. 1", "the first window to become active")
        return self.game

    def game_exit_code(self, after):
        """The game's exit code once it has ended by itself after what the scenario did."""
        try:
            code = self.game.wait(timeout=WAIT)
        except subprocess.TimeoutExpired:
            raise Failure("the game did not end within %.0f s after %s; windows: %s; its threads:\n%s"
                          % (WAIT, after, self.windows(), thread_stacks(self.game.pid)))
        print("the game ended with exit code %d after %s" % (code, after))
        return code

    def signal_game(self, number):
        self.game.send_signal(number)

    def share_tree(self, path):
        """A path where the game can read the folder at path (a copy, where the game runs as a user who
        may not reach the source tree)."""
        return path

    def game_log(self):
        """What the game has written so far (CLIENT_LOG backends), else ""."""
        return ""

    def frames_due_at_hide(self):
        """The windows the game took down while the desktop's answer to their last frame was still due
        (a Wayland client's frame callbacks, in its own record of its traffic), each as "surface N,
        frame callback M"; [] where the desktop keeps no such record."""
        return []

    # --- windows ----------------------------------------------------------------------------------

    @abc.abstractmethod
    def windows(self):
        """Every window of the game the desktop manages, minimised ones too, in the desktop's order."""

    def window(self, caption):
        """The window of that caption if it is on the screen (managed, not minimised), else None."""
        return next((w for w in self.windows() if w.caption == caption and not w.minimised), None)

    def captions(self):
        """The sorted captions of the game's windows the desktop manages, minimised ones too."""
        return sorted(w.caption for w in self.windows())

    def active(self):
        """The caption of the active window, or None."""
        return next((w.caption for w in self.windows() if w.active), None)

    @abc.abstractmethod
    def work_area(self, window):
        """The work area (x, y, width, height) of the screen that holds window."""

    @abc.abstractmethod
    def close_window(self, caption):
        """Closes the window as its close box does."""

    @abc.abstractmethod
    def minimise(self, caption):
        """Minimises the window. A backend with more than one way (a title bar button, a key) takes the
        next of them on each call, so that a scenario minimising twice tries two."""

    @abc.abstractmethod
    def restore(self, caption):
        """Restores a minimised window and activates it, as the taskbar or the dash does."""

    def resize(self, caption, width, height):
        """RESIZE: gives the window's client area this size in desktop units."""
        raise Unable("%s cannot resize a window" % self.NAME)

    def move_window(self, caption, x, y):
        """PLACEMENT: moves the window's frame to x, y, as the player dragging its title bar does."""
        raise Unable("%s lets the program place no window" % self.NAME)

    def send_to_screen(self, caption, screen):
        """SCREENS: moves the window to another output."""
        raise Unable("%s has one screen" % self.NAME)

    def end_session(self):
        """SESSION_END: logs out of the desktop session, as the user does."""
        raise Unable("%s has no session to end" % self.NAME)

    def request_close(self):
        """CLOSE_REQUEST: asks the game to close, as a task manager does that ends it politely."""
        raise Unable("%s has no polite request to close a program" % self.NAME)

    def linux_twin(self):
        """LINUX_TWIN: a desktop of the X11 backend with the same setup, playing the Linux build."""
        raise Unable("%s plays the Linux build itself" % self.NAME)

    def screen_reader(self):
        """SCREEN_READER: starts an accessibility bus on the desktop's session bus and returns a
        screen_reader.Reader on it; a game started afterwards with its game_env reports to it."""
        raise Unable("%s has no accessibility bus" % self.NAME)

    def watch_windows(self):
        """WATCH: a watch (start with the with statement) whose events, a list of Event, grow while
        the scenario acts; stopped on leaving the block."""
        raise Unable("%s cannot watch its windows" % self.NAME)

    # --- input, in desktop units -------------------------------------------------------------------

    @abc.abstractmethod
    def click(self, x, y, button=LEFT):
        """Moves the pointer to x, y and clicks the button there."""

    @abc.abstractmethod
    def double_click(self, x, y):
        """Two left clicks at x, y as a double click."""

    @abc.abstractmethod
    def move(self, x, y):
        """Moves the pointer."""

    @abc.abstractmethod
    def key(self, *names):
        """Types the keys in turn; a name is a key (Return, Tab, space) or a chord of them
        joined by "+" (alt+F4, super+h)."""

    def wheel(self, x, y, steps):
        """WHEEL: wheel steps at x, y, down when positive."""
        raise Unable("%s has no wheel" % self.NAME)

    def touch(self, path):
        """TOUCH: one finger down at the first point of path, moved through the others, up at the last:
        a tap when path holds one point."""
        raise Unable("%s has no touch screen" % self.NAME)

    # --- pixels --------------------------------------------------------------------------------

    @abc.abstractmethod
    def grab(self, rect):
        """The screen's pixels of a rectangle in desktop units, as an Image in device pixels."""

    def dump_logs(self):
        """Prints what the desktop's processes wrote, for a failed case."""

    @abc.abstractmethod
    def close(self):
        """Ends the game, the desktop and everything else it started, by pid, and removes its files."""

    # --- helpers for scenarios --------------------------------------------------------------------

    def wait(self, condition, what, timeout=WAIT):
        """Polls condition(); fails early when the desktop itself has ended."""
        return wait_for(condition, what, timeout)

    def aborted_by_known_fault(self):
        """Whether the game's output showed KNOWN_ABORT; backends that have one note it before their
        logs go in close()."""
        return getattr(self, "known_abort_seen", False)
