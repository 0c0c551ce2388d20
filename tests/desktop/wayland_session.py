"""What the Wayland backends (kwin.py, gnome.py) share: a private Session with the compositor in it, the
game run there as the compositor's native Wayland client, its log, and the order in which it all ends."""

import abc
import glob
import re

import desktop
from desktop import WAIT, Failure
from session import Session

EVDEV_BUTTONS = {desktop.LEFT: 272, desktop.RIGHT: 273, desktop.MIDDLE: 274}   # linux/input-event-codes.h
# The game's own record of its Wayland traffic (WAYLAND_DEBUG=client): what it asked, what it was told.
# libwayland names an object interface@id there up to 1.22 and interface#id from 1.23 on.
KEYBOARD_FOCUS = re.compile(r"wl_keyboard[@#]\d+\.(enter|leave)\(")
SYNC_ASKED = re.compile(r" -> wl_display[@#]1\.sync\(new id wl_callback[@#](\d+)\)")
CALLBACK_DONE = re.compile(r"wl_callback[@#](\d+)\.done\(")
FRAME_ASKED = re.compile(r" -> wl_surface[@#](\d+)\.frame\(new id wl_callback[@#](\d+)\)")
SURFACE_DESTROYED = re.compile(r" -> wl_surface[@#](\d+)\.destroy\(\)")


class WaylandSession(desktop.Desktop):
    """A compositor in a Session of its own (started by start_desktop), with the game on its socket."""

    WAYLAND = True
    PLATFORM_PLUGIN = "wayland"
    # What the game's environment holds on this desktop beside the socket: its Wayland traffic in its
    # log tells when it has taken the keyboard (wait_for_keyboard()).
    GAME_ENVIRONMENT = {"WAYLAND_DEBUG": "client"}

    def __init__(self, args, setup):
        super().__init__(args, setup)
        self.session = Session(self.NAME)
        self.game = None
        try:
            self.executable = self.session.share(args.executable)   # the tree may be out of the user's reach
            self.start_desktop(args, setup)
        except BaseException:
            self.dump_logs()
            self.close()
            raise

    @abc.abstractmethod
    def start_desktop(self, args, setup):
        """Starts the compositor and what drives it in self.session, for setup."""

    def stop_desktop(self):
        """Lets go of what must end before the session's processes do (connections the compositor waits on)."""

    def wait(self, condition, what, timeout=WAIT):
        """Session.wait that also fails at once when the game has ended, unless what follows its end."""
        def check():
            if self.game and self.game.poll() is not None and not follows_game_end(what):
                raise Failure("the game ended (exit code %d) while waiting for %s" % (self.game.returncode, what))
            return condition()
        return self.session.wait(check, what, timeout)

    def dump_logs(self):
        self.session.dump_logs()

    def close(self):
        self.stop_desktop()
        if self.game:
            self.session.stop(self.game)
        self.session.close()

    # --- the game --------------------------------------------------------------------------------

    def launch(self, env=None):
        """The game on the compositor's socket as a native Wayland client."""
        variables = dict(self.GAME_ENVIRONMENT, QT_QPA_PLATFORM="wayland", WAYLAND_DISPLAY=self.session.wayland_socket)
        if "ASAN_OPTIONS" in self.session.env:
            # Qt's Wayland plugin has no frame pointers: only the slow unwinder gives leak reports the
            # whole stack that the suppressions of its own leaks match on.
            variables["ASAN_OPTIONS"] = self.session.env["ASAN_OPTIONS"] + ":fast_unwind_on_malloc=0"
        if self.game:
            self.session.stop(self.game)
        self.game = self.session.spawn([self.executable], name="rozdily", env=dict(variables, **(env or {})))
        return self.game

    def game_exit_code(self, after):
        try:
            code = self.session.wait_exit(self.game, after)
        except Failure as failure:
            try:
                shown = self.captions()
            except Failure as unknown:
                shown = "unknown (%s)" % unknown
            raise Failure("%s; the desktop still shows %s" % (failure, shown))
        print("the game ended with exit code %d after %s" % (code, after))
        return code

    def game_log(self):
        return self.session.log("rozdily")

    def frames_due_at_hide(self):
        # Qt 6.4's plugin aborts the program, now and then, when a window goes while the answer to
        # its last frame comes in (the game waits for that answer first); Qt 6.5 mended it.
        if not qt_releases_answers_twice():
            return []
        due, found = {}, []
        for line in self.game_log().splitlines():
            asked, done, destroyed = FRAME_ASKED.search(line), CALLBACK_DONE.search(line), SURFACE_DESTROYED.search(line)
            if asked:
                due[asked.group(2)] = asked.group(1)
            elif done:
                due.pop(done.group(1), None)
            elif destroyed:
                surface = destroyed.group(1)
                found += ["surface %s, frame callback %s" % (surface, c) for c, s in due.items() if s == surface]
                due = {c: s for c, s in due.items() if s != surface}
        return found

    def keyboard_taken(self):
        """Whether the game has made the window the compositor last gave it the keyboard for its active
        one. Qt's Wayland plugin activates a window on the keyboard's enter only once a wl_display.sync
        after it comes back: a key that arrives with the enter, before that answer, finds no focused
        control and is lost."""
        syncs, entered, taken = set(), False, False
        for line in self.game_log().splitlines():
            focus, asked, done = KEYBOARD_FOCUS.search(line), SYNC_ASKED.search(line), CALLBACK_DONE.search(line)
            if focus:
                entered, taken = focus.group(1) == "enter", False
            elif asked:
                syncs.add(asked.group(1))
            elif done and done.group(1) in syncs:
                syncs.discard(done.group(1))
                taken = entered
        return taken

    def wait_for_keyboard(self):
        """Before a key: the game has the keyboard, so that the key reaches a focused control."""
        self.wait(self.keyboard_taken, "the game to take the keyboard focus")

    def share_tree(self, path):
        return self.session.share_tree(path)

    def screen_reader(self):
        return self.session.screen_reader(self.wait)

    # --- windows ---------------------------------------------------------------------------------

    def watch_windows(self):
        return RecordWatch(self)

    @abc.abstractmethod
    def recorded_events(self):
        """The compositor's own record of the game's windows so far, as a list of desktop.Event."""


class RecordWatch:
    """watch_windows() on a compositor that records the windows itself: its record is read when the
    block ends without a failure."""

    def __init__(self, desk):
        self.desk = desk
        self.events = []

    def __enter__(self):
        return self

    def __exit__(self, kind, _value, _traceback):
        if kind is None:
            self.events.extend(self.desk.recorded_events())
        return False


def qt_releases_answers_twice():
    """Whether the system's Qt, which the game runs on, is older than 6.5: its Wayland plugin can then
    release a frame callback twice if the window goes while the answer comes in."""
    for library in glob.glob("/usr/lib/*/libQt6Core.so.6.*.*"):
        major, minor = (int(part) for part in library.rsplit(".so.", 1)[1].split(".")[:2])
        return (major, minor) < (6, 5)
    raise Failure("no libQt6Core.so.6.x.y under /usr/lib to tell Qt's version by")


def follows_game_end(what):
    """Waits that follow the game's end (the desktop letting go of its windows) go on without it."""
    return "let go" in what
