#!/usr/bin/python3
"""Plays the real rozdily executable as a native Wayland client of a headless GNOME Shell: windows read
through the shell's Eval, pointer and keys through mutter's remote desktop session, the screen through
the shell's Screenshot call. Each case starts its own shell and ends everything by pid."""

import argparse
import os
import re
import shutil
import signal
import sys

sys.path.insert(0, os.path.dirname(os.path.dirname(os.path.abspath(__file__))))

from session import Failure, Session, expect, run_case   # noqa: E402
from shell import GnomeShell                                # noqa: E402
from remote_input import RemoteInput                        # noqa: E402

import gi                                                    # noqa: E402
gi.require_version("GdkPixbuf", "2.0")
from gi.repository import GdkPixbuf                         # noqa: E402

FIRST = "Obrázek č. 1"
SECOND = "Obrázek č. 2"
APP_ID = "cz.rozdily.Rozdily"
OUTER_SIZE = (662, 764)    # the window's stored size, frame included: here Qt draws the frame itself
# Qt's own title bar and borders (left, top), between the frame rectangle and the client area.
DECORATION = (3, 30)
# Its buttons, 18 px wide and 5 px apart, end 8 px inside the 3 px border: close, maximise, minimise.
TITLE_BAR_MIDDLE = 15
MINIMISE_BUTTON_FROM_RIGHT = 3 + 8 + 2 * (18 + 5) + 9

# Hot spots in client coordinates (left, top, width, height), as the layouts store them.
HOT_SPOTS = {
    FIRST: {"Label8": (56, 440, 25, 25), "Label9": (80, 464, 25, 25), "Label10": (216, 504, 25, 25),
            "Label11": (328, 528, 25, 25), "Label12": (352, 456, 25, 25)},
    SECOND: {"Label8": (168, 536, 25, 33), "Label9": (120, 472, 25, 33), "Label10": (216, 672, 49, 33),
             "Label11": (320, 384, 49, 33), "Label12": (72, 520, 25, 33)},
}
# The centre of each difference's box in the lower drawing, which starts at client row 360.
DIFFERENCE_CENTRES = {
    FIRST: {"Label8": (66, 89), "Label9": (90, 117), "Label10": (230, 152), "Label11": (341, 176),
            "Label12": (362, 106)},
    SECOND: {"Label8": (178, 191), "Label9": (128, 122), "Label10": (256, 327), "Label11": (341, 48),
             "Label12": (82, 173)},
}
LOWER_AREA_TOP = 360
BUTTON2 = {FIRST: (512, 648, 105, 33), SECOND: (512, 656, 105, 33)}
# Where the found and not-found numbers appear once evaluated (wide enough for any digit).
FOUND_NUMBER = (552, 480, 20, 33)
NOT_FOUND_NUMBER = (552, 560, 20, 33)


def centre(rect):
    left, top, width, height = rect
    return left + width // 2, top + height // 2


def shrunk(rect):
    """The rectangle less its right and bottom edge, which neighbouring hot spots may share."""
    left, top, width, height = rect
    return left, top, width - 1, height - 1


class Screen:
    """One screenshot in device pixels, read with GdkPixbuf."""

    def __init__(self, path):
        pixbuf = GdkPixbuf.Pixbuf.new_from_file(path)
        self.width, self.height = pixbuf.get_width(), pixbuf.get_height()
        self.stride, self.channels = pixbuf.get_rowstride(), pixbuf.get_n_channels()
        self.pixels = pixbuf.get_pixels()

    def red_pixels(self):
        """How many pixels are the red of a mark or a number, smoothing at fractional scales allowed for."""
        count = 0
        for y in range(self.height):
            row = y * self.stride
            for x in range(self.width):
                r, g, b = self.pixels[row + x * self.channels:row + x * self.channels + 3]
                if r > 200 and g < 80 and b < 80:
                    count += 1
        return count


class Desktop:
    """A GNOME Shell session with remote input and the game in it."""

    def __init__(self, executable, monitor=(1280, 1024), scale=None):
        self.session = Session("gnome")
        self.executable = self.session.share(executable)   # the tree itself may be out of the user's reach
        self.shell = GnomeShell(self.session, monitor, fractional=scale is not None)
        self.scale = self.shell.set_scale(scale) if scale else 1.0
        self.input = RemoteInput(self.shell)
        self.game = None
        self.shots = 0

    def release(self):
        """Ends the remote desktop session and the bus connection: the shell then ends promptly on SIGTERM."""
        self.input.stop()
        self.shell.close()

    def start_game(self, env=None):
        variables = {"QT_QPA_PLATFORM": "wayland", "WAYLAND_DISPLAY": self.session.wayland_socket}
        if "ASAN_OPTIONS" in self.session.env:
            # Qt's Wayland plugin has no frame pointers: only the slow unwinder gives leak reports the
            # whole stack that the suppressions of its own leaks match on.
            variables["ASAN_OPTIONS"] = self.session.env["ASAN_OPTIONS"] + ":fast_unwind_on_malloc=0"
        self.game = self.session.spawn([self.executable], name="rozdily", essential=False,
                                       env=dict(variables, **(env or {})))
        self.wait(lambda: self.shell.window(FIRST), "the first window to be managed")
        self.wait(lambda: self.focused(FIRST), "the first window to have the focus")
        return self.game

    def wait(self, condition, what):
        """session.wait that also fails at once when the game has ended."""
        def check():
            if self.game and self.game.poll() is not None:
                raise Failure("the game ended (exit code %d) while waiting for %s" % (self.game.returncode, what))
            return condition()
        return self.session.wait(check, what)

    def exit_code(self, what):
        try:
            return self.session.wait_exit(self.game, what)
        except Failure as failure:
            raise Failure("%s; the shell still shows %s" % (failure, self.titles()))

    def windows_gone(self, what):
        """Waits for the shell to let go of every window of the game, which has ended after what."""
        self.session.wait(lambda: self.titles() == [], "the shell to let go of the windows after " + what)

    def focused(self, title):
        """Whether the window of that title is painted and has the keyboard focus."""
        return (self.shell.window(title) or {}).get("focus")

    def titles(self):
        """The titles of every window the shell manages, shown yet or not."""
        return sorted(w["title"] for w in self.shell.windows(painted_only=False))

    # --- coordinates: logical pixels for the shell, device pixels for input and screenshots ------

    def client_origin(self, title):
        window = self.wait(lambda: self.shell.window(title), title + " to be managed")
        left, top, _, _ = window["frame"]
        return left + DECORATION[0], top + DECORATION[1]

    def on_screen(self, title, rect):
        """A rectangle of the window's client area in the shell's logical screen coordinates."""
        x, y = self.client_origin(title)
        left, top, width, height = rect
        return x + left, y + top, width, height

    def click(self, title, point):
        """Clicks a point of the window's client area."""
        x, y = self.client_origin(title)
        self.click_on_screen(title, x + point[0], y + point[1])

    def click_title_bar(self, title, from_right):
        """Clicks Qt's own title bar of the window, from_right logical pixels left of its right edge."""
        left, top, width, _ = self.shell.window(title)["frame"]
        self.click_on_screen(title, left + width - from_right, top + TITLE_BAR_MIDDLE)

    def click_on_screen(self, title, x, y):
        # The centre of the logical pixel, so a fractional scale never rounds onto its neighbour.
        x, y = x + 0.5, y + 0.5
        # A window just shown or restored takes the pointer only once the shell picks it there; the
        # pointer then moves again so that it enters the window.
        self.input.move(x * self.scale, y * self.scale)
        self.wait(lambda: self.shell.window_at(x, y) == title, "%s to be under the pointer" % title)
        self.input.click(x * self.scale, y * self.scale)

    def screen(self, rect=None, keep_as=None):
        """A screenshot of the whole screen, or of a logical rectangle of it."""
        self.shots += 1
        path = os.path.join(self.session.home, "screen-%d.png" % self.shots)
        if rect:
            self.shell.screenshot_area(rect, path)
        else:
            self.shell.screenshot(path)
        screen = Screen(path)
        if keep_as:
            shutil.move(path, keep_as)
        else:
            os.remove(path)
        return screen

    def red_in(self, title, rect):
        """The red pixels of a rectangle of the window's client area, counted in device pixels."""
        return self.screen(self.on_screen(title, rect)).red_pixels()

    def wait_red(self, title, rect, what):
        self.wait(lambda: self.red_in(title, rect) > 10, what)

    def evaluation_shown(self, title):
        return self.red_in(title, FOUND_NUMBER) > 10 and self.red_in(title, NOT_FOUND_NUMBER) > 10

    def keep_screenshot(self, name):
        """Saves the screen for a person to look at, when ROZDILY_GNOME_SCREENSHOTS names a folder."""
        folder = os.environ.get("ROZDILY_GNOME_SCREENSHOTS")
        if folder:
            self.screen(keep_as=os.path.join(folder, name))


# --- the cases -----------------------------------------------------------------------------

def next_picture(desk):
    desk.click(FIRST, centre(BUTTON2[FIRST]))
    desk.wait(lambda: desk.titles() == [SECOND], "only the second window on the screen")
    desk.wait(lambda: desk.focused(SECOND), "the second window to have the focus")


def case_start(desk):
    desk.start_game(env={"WAYLAND_DEBUG": "client"})
    expect(desk.titles() == [FIRST], "at start the shell manages %s, not only %s" % (desk.titles(), FIRST))
    first = desk.shell.window(FIRST)
    expect(first["wmClass"] == APP_ID, "the app id is %r, not %s" % (first["wmClass"], APP_ID))
    expect(first["wayland"], "the first window is no native Wayland client")
    expect(first["pid"] == desk.game.pid, "the first window belongs to process %s, not the game" % first["pid"])
    expect(not first["skipTaskbar"], "the first window is left out of the window list")
    # Qt reports every request it sends: the window must be an xdg-shell toplevel of its own.
    requests = desk.session.log("rozdily")
    for request in ('xdg_toplevel@\\d+\\.set_title\\("%s"\\)' % FIRST,
                    'xdg_toplevel@\\d+\\.set_app_id\\("%s"\\)' % APP_ID):
        expect(re.search(request, requests), "the game sent no %s" % request.replace("\\", ""))
    expect(SECOND not in requests, "the game told the compositor about the second window at start")
    # The focus is on Hodnocení, so Return evaluates.
    expect(not desk.evaluation_shown(FIRST), "an evaluation is shown before any")
    desk.input.key("Return")
    desk.wait(lambda: desk.evaluation_shown(FIRST), "Return to show the evaluation")
    expect(desk.titles() == [FIRST], "the second window appeared")
    desk.game.send_signal(signal.SIGTERM)
    expect(desk.exit_code("SIGTERM") == 0, "exit code after SIGTERM")


def case_size(desk):
    desk.start_game()
    for title in (FIRST, SECOND):
        if title == SECOND:
            next_picture(desk)
        window = desk.shell.window(title)
        size = tuple(window["frame"][2:])
        print("%s: frame %d x %d at %d, %d" % (title, size[0], size[1], window["frame"][0], window["frame"][1]))
        desk.keep_screenshot("gnome-%s-scale-1.png" % ("first" if title == FIRST else "second"))
        expect(size == OUTER_SIZE, "%s is %d x %d outside, not %d x %d" % ((title,) + size + OUTER_SIZE))
        # The shell adds no frame of its own: the window's surface is all there is, Qt's title bar included.
        expect(window["buffer"] == window["frame"], "%s has a frame drawn by the shell: surface %s, frame %s"
               % (title, window["buffer"], window["frame"]))
    desk.click(SECOND, centre(BUTTON2[SECOND]))
    expect(desk.exit_code("Konec") == 0, "exit code after Konec")


def play_hot_spots(desk, title):
    """Clicks the centre of every difference in turn: each marks its own hot spot and no other."""
    spots = HOT_SPOTS[title]
    for name, (x, y) in DIFFERENCE_CENTRES[title].items():
        expect(desk.red_in(title, shrunk(spots[name])) == 0, "%s of %s is marked before its click" % (name, title))
        desk.click(title, (x, y + LOWER_AREA_TOP))
        desk.wait_red(title, shrunk(spots[name]), "the X in %s of %s" % (name, title))
    desk.input.key("Return")
    desk.wait(lambda: desk.evaluation_shown(title), "Return to show the evaluation of " + title)


def case_hot_spots(desk):
    desk.start_game()
    play_hot_spots(desk, FIRST)
    next_picture(desk)
    play_hot_spots(desk, SECOND)
    desk.click(SECOND, centre(BUTTON2[SECOND]))
    expect(desk.exit_code("Konec") == 0, "exit code after Konec")


def case_next(desk):
    desk.start_game()
    first_id = desk.shell.window(FIRST)["id"]
    next_picture(desk)
    events = desk.shell.recorded()
    ids = {FIRST: first_id, SECOND: desk.shell.window(SECOND)["id"]}
    names = {first_id: "first", ids[SECOND]: "second"}
    print("the shell's record: " + ", ".join(
        "%s %s at %.1f ms" % (e["what"], names.get(e.get("id"), ""), e["time"] / 1000.0) if e["what"] != "frame"
        else "frames with %d window(s) from %.1f ms" % (e["windows"], e["time"] / 1000.0) for e in events))

    def when(what, title):
        times = [e["time"] for e in events if e["what"] == what and e.get("id") == ids[title]]
        expect(times, "the shell recorded no %s of %s" % (what, title))
        return times[0]

    created, shown, gone = when("created", SECOND), when("shown", SECOND), when("unmanaged", FIRST)
    print("the second window was created %.1f ms and shown %.1f ms before the first was unmanaged"
          % ((gone - created) / 1000.0, (gone - shown) / 1000.0))
    expect(created < gone, "the first window was unmanaged %.1f ms before the second was created"
           % ((created - gone) / 1000.0))
    # What the player sees: once a frame has shown the first window, every frame shows a window.
    frames = [e for e in events if e["what"] == "frame"]
    shown_at = [i for i, e in enumerate(frames) if e["windows"] > 0]
    expect(shown_at, "the shell recorded no frame that shows a window")
    frames = frames[shown_at[0]:]
    for empty, following in zip(frames, frames[1:] + [None]):
        if empty["windows"] == 0:
            raise Failure("frames with no window on the screen for %s while moving on" % (
                "%.1f ms" % ((following["time"] - empty["time"]) / 1000.0) if following else "ever after"))
    # The second window opens with the focus on its own Hodnocení.
    desk.input.key("Return")
    desk.wait(lambda: desk.evaluation_shown(SECOND), "Return to evaluate in the second window")
    expect(desk.titles() == [SECOND], "the first window came back")
    desk.input.key("Tab")
    desk.input.key("space")
    expect(desk.exit_code("Tab and Space on Konec") == 0, "exit code after Tab and Space on Konec")


def minimise_and_restore(desk, title, minimise):
    """Minimises the window; activating it, as the dash and Alt+Tab do, restores it."""
    minimise()
    desk.wait(lambda: desk.shell.window(title)["minimized"], title + " to be minimised")
    desk.shell.act(title, "activate")
    desk.wait(lambda: not desk.shell.window(title)["minimized"] and desk.focused(title),
              title + " to be restored with the focus")
    expect(desk.titles() == [title], "restoring %s left %s" % (title, desk.titles()))


def case_minimize(desk):
    desk.start_game()
    # The first by the minimise button of its title bar, the second by the shell's key, Super+H.
    minimise_and_restore(desk, FIRST, lambda: desk.click_title_bar(FIRST, MINIMISE_BUTTON_FROM_RIGHT))
    next_picture(desk)
    minimise_and_restore(desk, SECOND, lambda: desk.input.key("Super_L", "h"))
    # The focus is where it was: on Hodnocení.
    desk.input.key("Return")
    desk.wait(lambda: desk.evaluation_shown(SECOND), "Return to evaluate after restoring")
    desk.click(SECOND, centre(BUTTON2[SECOND]))
    expect(desk.exit_code("Konec") == 0, "exit code after Konec")


def case_end_konec(desk):
    desk.start_game()
    next_picture(desk)
    desk.click(SECOND, centre(BUTTON2[SECOND]))
    expect(desk.exit_code("Konec") == 0, "exit code after Konec")
    desk.windows_gone("Konec")


def case_end_close(desk, title):
    desk.start_game()
    if title == SECOND:
        next_picture(desk)
    desk.shell.act(title, "delete")   # the close button of the shell's window menu and overview
    expect(desk.exit_code("the shell closed " + title) == 0, "exit code after closing " + title)
    desk.windows_gone("closing " + title)


def case_end_sigterm(desk):
    desk.start_game()
    next_picture(desk)
    desk.game.send_signal(signal.SIGTERM)
    expect(desk.exit_code("SIGTERM") == 0, "exit code after SIGTERM")


def case_scale(desk):
    expect(abs(desk.scale - 1.5) < 0.01, "the monitor's scale is %s" % desk.scale)
    desk.start_game()
    sizes = {}
    for title in (FIRST, SECOND):
        if title == SECOND:
            next_picture(desk)
        window = desk.shell.window(title)
        sizes[title] = tuple(window["frame"][2:])
        print("%s at scale %.4f: frame %d x %d logical pixels" % ((title, desk.scale) + sizes[title]))
        play_hot_spots(desk, title)
        desk.keep_screenshot("gnome-%s-scale-1.5.png" % ("first" if title == FIRST else "second"))
    desk.click(SECOND, centre(BUTTON2[SECOND]))
    expect(desk.exit_code("Konec") == 0, "exit code after Konec")
    # The work area (1704 x 1065 logical pixels less the top bar) holds the stored size.
    for title, size in sizes.items():
        expect(size == OUTER_SIZE, "at scale 1.5 %s is %d x %d outside, not %d x %d" % ((title,) + size + OUTER_SIZE))


CASES = {
    "start": case_start,
    "size": case_size,
    "hot-spots": case_hot_spots,
    "next": case_next,
    "minimize": case_minimize,
    "end-konec": case_end_konec,
    "end-close-first": lambda desk: case_end_close(desk, FIRST),
    "end-close-second": lambda desk: case_end_close(desk, SECOND),
    "end-sigterm": case_end_sigterm,
    "scale-1.5": case_scale,
}
# A monitor large enough that the shell offers 1.5, and the scale set before the game starts.
SCALED = {"scale-1.5": ((2560, 1600), 1.5)}


def main():
    parser = argparse.ArgumentParser(description=__doc__)
    parser.add_argument("--executable", required=True)
    parser.add_argument("case", choices=sorted(CASES))
    args = parser.parse_args()
    executable = os.path.abspath(args.executable)

    def body():
        monitor, scale = SCALED.get(args.case, ((1280, 1024), None))
        desk = Desktop(executable, monitor, scale)
        try:
            CASES[args.case](desk)
        finally:
            desk.release()   # run_case then ends the session, once it has shown the logs of a failure
    return run_case("gnome " + args.case, body)


if __name__ == "__main__":
    sys.exit(main())
