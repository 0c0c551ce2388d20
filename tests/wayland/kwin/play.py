#!/usr/bin/env python3
"""Plays the real rozdily executable as a native Wayland client of KDE's kwin_wayland, run headless."""

import argparse
import os
import signal
import subprocess
import sys

HERE = os.path.dirname(os.path.abspath(__file__))
sys.path.insert(0, os.path.join(HERE, ".."))
sys.path.insert(0, os.path.join(HERE, "..", "..", "e2e"))
from session import Failure, Session, expect, run_case  # noqa: E402
from kwin import Image, KWin  # noqa: E402
# The window's rectangles as the X11 driver knows them, in client coordinates.
from driver import (AREA, BARE_POINT, BUTTON2, CONTENT_HEIGHT, FIRST, FOUND_NUMBER, HOT_SPOTS,  # noqa: E402
                    INSTRUCTIONS, NOT_FOUND_NUMBER, PICTURES, SECOND, Screenshot, centre, changed_boxes,
                    expected_areas)

CLIENT_SIZE = (652, 735)


class Game:
    """The game on one KWin: where its windows are, and playing them by the pointer and keys."""

    def __init__(self, kwin, args):
        self.kwin = kwin
        self.args = args
        self.scroll = {FIRST: (0, 0), SECOND: (0, 0)}

    def start(self):
        self.kwin.start_game(self.args.executable)
        window = self.kwin.session.wait(lambda: self.kwin.window(FIRST), "the first window to be shown")
        self.kwin.session.wait(lambda: self.active() == FIRST, "the first window to become active")
        return window

    def active(self):
        return next((w.caption for w in self.kwin.windows() if w.active), None)

    def captions(self):
        """Captions of the game's windows that are on the screen."""
        return sorted(w.caption for w in self.kwin.windows() if not w.minimized)

    def on_screen(self, caption, rect):
        """A client rectangle in logical screen coordinates, following the window's scrolling."""
        window = self.kwin.window(caption)
        if not window:
            raise Failure("%s is not on the screen" % caption)
        dx, dy = self.scroll[caption]
        return window.client[0] + rect[0] - dx, window.client[1] + rect[1] - dy, rect[2], rect[3]

    def click(self, caption, point):
        x, y, _, _ = self.on_screen(caption, (point[0], point[1], 0, 0))
        self.kwin.click(x, y)

    def red(self, caption, rect):
        return self.kwin.area(*self.on_screen(caption, rect)).red_pixels()

    def wait_red(self, caption, rect, what):
        self.kwin.session.wait(lambda: self.red(caption, rect) > 10, what)

    def evaluation_shown(self, caption):
        return self.red(caption, FOUND_NUMBER) > 10 and self.red(caption, NOT_FOUND_NUMBER) > 10

    def next_picture(self, by_keyboard=False):
        if by_keyboard:
            # From "Hodnocení", which has the focus, Tab reaches "Další obrázek" wherever it lies. A
            # click on the upper drawing, which marks nothing, first gives the window the keyboard.
            self.click(FIRST, (240, 180))
            self.kwin.key("Tab", "Return")
        else:
            self.click(FIRST, centre(BUTTON2[FIRST]))
        self.kwin.session.wait(lambda: self.captions() == [SECOND], "only the second window on the screen")
        self.kwin.session.wait(lambda: self.active() == SECOND, "the second window to become active")

    def konec(self):
        self.click(SECOND, centre(BUTTON2[SECOND]))
        expect(self.kwin.game_exit_code("Konec") == 0, "exit code after Konec is not 0")

    def hot_spots(self, caption):
        """Clicks the centre of each difference between the window's two drawings: each marks the
        hot spot over it, and together they mark every hot spot of the window."""
        spots = HOT_SPOTS[caption]
        marked = []
        for x, y in difference_centres(self.args, caption):
            under = [name for name, (left, top, width, height) in spots.items()
                     if left <= x < left + width and top <= y < top + height]
            expect(len(under) == 1, "the difference centred at %d, %d of %s lies under %s"
                   % (x, y, caption, under or "no hot spot"))
            self.click(caption, (x, y))
            self.wait_red(caption, spots[under[0]], "the X in %s of %s" % (under[0], caption))
            marked.append(under[0])
        expect(sorted(marked) == sorted(spots), "the differences of %s marked %s" % (caption, marked))
        print("%s: the differences' centres %s marked %s" % (caption, difference_centres(self.args, caption), marked))
        found = {name for name, rect in spots.items() if self.red(caption, rect) > 10}
        expect(found == set(spots), "%s shows marks in %s" % (caption, sorted(found)))
        return len(marked)

    def save(self, caption, path):
        window = self.kwin.window(caption)
        self.kwin.area(*window.frame).save_png(path)
        print("saved %s as %s" % (caption, path))


def decoded(args, name):
    result = subprocess.run([args.decoder, os.path.join(args.pictures, name)], capture_output=True, timeout=10)
    if result.returncode != 0:
        raise Failure("decoding %s: %s" % (name, result.stderr.decode(errors="replace").strip()))
    shot = Screenshot(result.stdout)   # the decoder writes a binary PPM, as xwdtopnm does
    return Image(shot.width, shot.height, shot.pixels)


def difference_centres(args, caption):
    """The centre of each place where a window's two drawings differ strongly, as decoded by the game,
    in client coordinates of the lower picture area (which starts at row 360)."""
    upper, lower = (decoded(args, picture) for picture in PICTURES[caption])
    width, height = min(AREA[0], upper.width, lower.width), min(360, upper.height, lower.height)
    changed = [(x, y) for y in range(height) for x in range(width)
               if max(abs(c - d) for c, d in zip(upper.pixel(x, y), lower.pixel(x, y))) >= 96]
    # Changed pixels closer than 6 belong to one difference.
    centres = [((left + right) // 2, 360 + (top + bottom) // 2)
               for left, top, right, bottom in changed_boxes(changed, 6)]
    expect(len(centres) == len(HOT_SPOTS[caption]), "the drawings of %s differ in %d places: %s"
           % (caption, len(centres), sorted(centres)))
    return sorted(centres)


# --- the cases -------------------------------------------------------------------------------------

def case_start(game):
    window = game.start()
    windows = game.kwin.windows()
    expect([w.caption for w in windows] == [FIRST], "windows at start: %s" % windows)
    expect([caption for _, _, caption in game.kwin.window_events()] == [FIRST],
           "KWin's record of windows at start: %s" % game.kwin.window_events())
    expect(window.app_id == "cz.rozdily.Rozdily", "the app id is %r" % window.app_id)
    expect(window.pid == game.kwin.game.pid, "the window belongs to pid %d, not the game" % window.pid)
    expect(game.red(FIRST, FOUND_NUMBER) == 0, "an evaluation is shown before any")
    # KWin runs without Xwayland and the session has no DISPLAY, so a window at all means a native
    # Wayland client; the platform plugin the game loaded says so too.
    with open("/proc/%d/maps" % game.kwin.game.pid) as maps:
        plugins = {line.split("/")[-1].strip() for line in maps if "/platforms/" in line}
    expect(any("wayland" in plugin for plugin in plugins), "the game runs on the platform plugin %s" % plugins)
    game.kwin.act(FIRST, "c.closeWindow();")
    expect(game.kwin.game_exit_code("the first window was closed") == 0, "exit code after closing is not 0")


def case_client_size(game):
    window = game.start()
    print("client area %d x %d, frame %d x %d" % (window.client[2], window.client[3], window.frame[2],
                                                  window.frame[3]))
    expect(window.frame[3] > window.client[3], "KWin drew no title bar (is the Breeze decoration installed?)")
    expect(tuple(window.client[2:]) == CLIENT_SIZE, "the client area is %d x %d, not %d x %d"
           % (window.client[2], window.client[3], *CLIENT_SIZE))
    game.next_picture()
    second = game.kwin.window(SECOND)
    expect(tuple(second.client[2:]) == CLIENT_SIZE, "the second window's client area is %d x %d"
           % tuple(second.client[2:]))
    game.konec()


def compare_areas(game, caption):
    upper, lower = (decoded(game.args, picture) for picture in PICTURES[caption])
    x, y, _, _ = game.on_screen(caption, (0, 0, 0, 0))
    last = {}

    def matches():
        colour = game.kwin.area(x + BARE_POINT[0], y + BARE_POINT[1], 1, 1).pixel(0, 0)
        expected = expected_areas(upper, lower, colour)
        shot = game.kwin.area(x, y, AREA[0], 360 + AREA[1])
        actual = shot.region(0, 0, shot.width, shot.height)
        wrong = [i for i, (a, e) in enumerate(zip(actual, expected)) if a != e]
        last.update(count=len(wrong), first=wrong[:5], actual=actual, expected=expected)
        return not wrong and len(actual) == len(expected)

    try:
        game.kwin.session.wait(matches, "the picture areas of %s to show the drawings" % caption)
    except Failure:
        details = ", ".join("(%d,%d) shows %s instead of %s" % (i % AREA[0], i // AREA[0], last["actual"][i],
                                                               last["expected"][i]) for i in last["first"])
        raise Failure("%d pixels of %s's picture areas differ: %s" % (last["count"], caption, details))


def case_pictures(game):
    game.start()
    compare_areas(game, FIRST)
    game.next_picture()
    compare_areas(game, SECOND)
    game.konec()


def case_hot_spots(game, screenshots=None):
    window = game.start()
    print("at scale %g: client area %d x %d at %d, %d" % (game.kwin.scale, *window.client[2:], *window.client[:2]))
    hits = game.hot_spots(FIRST)
    if screenshots:
        game.save(FIRST, screenshots % 1)
    game.next_picture()
    hits += game.hot_spots(SECOND)
    if screenshots:
        game.save(SECOND, screenshots % 2)
    print("hot spots hit: %d of 10" % hits)
    game.konec()


def case_evaluation(game):
    game.start()
    game.click(FIRST, centre(HOT_SPOTS[FIRST]["Label10"]))
    game.wait_red(FIRST, HOT_SPOTS[FIRST]["Label10"], "the X in Label10")
    # The focus is on Hodnocení from the start, so Return evaluates.
    game.kwin.key("Return")
    game.kwin.session.wait(lambda: game.evaluation_shown(FIRST), "Return to show the evaluation")
    expect(game.captions() == [FIRST], "the evaluation changed the windows: %s" % game.captions())
    game.next_picture()
    game.kwin.key("Return")
    game.kwin.session.wait(lambda: game.evaluation_shown(SECOND), "Return to evaluate in the second window")
    game.konec()


def case_next(game):
    game.start()
    game.next_picture()
    record = game.kwin.window_events()
    stamps = {(what, caption): stamp for what, stamp, caption in record}
    overlap = stamps[("removed", FIRST)] - stamps[("added", SECOND)]
    print("KWin's record: %s; the first window was removed %d ms after the second was added" % (record, overlap))
    # KWin adds a window once it has its first frame: the second must be on the screen before the first goes.
    expect([(what, caption) for what, _, caption in record][:3]
           == [("added", FIRST), ("added", SECOND), ("removed", FIRST)],
           "KWin removed the first window %d ms before it added the second: %s" % (-overlap, record))
    # The focus is on the second window's own Hodnocení.
    game.kwin.key("Return")
    game.kwin.session.wait(lambda: game.evaluation_shown(SECOND), "Return to evaluate in the second window")
    expect(game.captions() == [SECOND], "the first window came back")
    game.konec()


def minimise_and_restore(game, caption):
    game.kwin.act(caption, "c.minimized = true;")
    game.kwin.session.wait(lambda: not game.kwin.window(caption), "%s to be minimised" % caption)
    game.kwin.act(caption, "c.minimized = false; workspace.activeClient = c;")
    game.kwin.session.wait(lambda: game.kwin.window(caption) and game.active() == caption,
                           "%s to be restored and active" % caption)
    expect(game.captions() == [caption], "restoring %s shows %s" % (caption, game.captions()))


def case_minimize(game):
    game.start()
    minimise_and_restore(game, FIRST)
    game.next_picture()
    minimise_and_restore(game, SECOND)
    # The focus is where it was: on Hodnocení.
    game.kwin.key("Return")
    game.kwin.session.wait(lambda: game.evaluation_shown(SECOND), "Return to evaluate after restoring")
    game.konec()


def case_end_konec(game):
    game.start()
    game.next_picture()
    game.konec()


def case_end_close_first(game):
    game.start()
    game.kwin.act(FIRST, "c.closeWindow();")
    expect(game.kwin.game_exit_code("KWin closed the first window") == 0, "exit code after closing is not 0")


def case_end_close_second(game):
    game.start()
    game.next_picture()
    game.kwin.act(SECOND, "c.closeWindow();")
    expect(game.kwin.game_exit_code("KWin closed the second window") == 0, "exit code after closing is not 0")
    expect(game.kwin.windows() == [], "a window is left: %s" % game.kwin.windows())


def case_end_sigterm(game):
    game.start()
    game.next_picture()
    os.kill(game.kwin.game.pid, signal.SIGTERM)
    expect(game.kwin.game_exit_code("SIGTERM") == 0, "exit code after SIGTERM is not 0")


def far_share(one, other):
    """The share of colour values that differ by more than the last bits a compositor's filtering changes."""
    if (one.width, one.height) != (other.width, other.height):
        return 1.0
    return sum(1 for a, b in zip(one.rgb, other.rgb) if abs(a - b) > 40) / len(one.rgb)


def similar(one, other):
    """Nearly the same pixels: at a fractional scale the compositor's filtering may differ in the last bits."""
    return far_share(one, other) < 0.01


def case_small_screen(game):
    """A 1280 x 720 screen at 150 %: the window fits the work area and scrolls."""
    game.start()
    window = game.kwin.window(FIRST)
    frame, area = window.frame, window.work_area
    print("work area %s, frame %s, client %s" % (area, frame, window.client))
    expect(area[0] <= frame[0] and area[1] <= frame[1] and frame[0] + frame[2] <= area[0] + area[2]
           and frame[1] + frame[3] <= area[1] + area[3], "the window %s is not inside the work area %s" % (frame, area))
    width, height = window.client[2], window.client[3]
    expect(height < CONTENT_HEIGHT, "the client area is %d px high, the content needs no scrolling" % height)
    bar = game.kwin.area(*game.on_screen(FIRST, (width - 12, 0, 12, height)))
    expect(len(set(bar.region(0, 0, bar.width, bar.height))) > 1, "no vertical scroll bar")
    # The wheel over the content scrolls it down to its end: the pictures and the instructions beside
    # them move up together, by as much as the content is taller than the view.
    pictures_strip = (0, 0, AREA[0], height)
    text_strip = (INSTRUCTIONS[0], 0, INSTRUCTIONS[2], height)
    before = [game.kwin.area(*game.on_screen(FIRST, strip)) for strip in (pictures_strip, text_strip)]
    x, y, _, _ = game.on_screen(FIRST, (300, 300, 0, 0))
    game.kwin.move(x, y)
    last = [None]

    def at_end():
        game.kwin.wheel(3)
        now = game.kwin.area(*game.on_screen(FIRST, text_strip))
        stopped = last[0] is not None and now.rgb == last[0].rgb
        last[0] = now
        return stopped
    game.kwin.session.wait(at_end, "the wheel to scroll the content to its end")
    after = [game.kwin.area(*game.on_screen(FIRST, strip)) for strip in (pictures_strip, text_strip)]
    device_scale = before[0].height / height
    shifts = [vertical_shift(b, a) for b, a in zip(before, after)]
    print("the wheel moved the pictures %s and the instructions %s device px up (scale %.2f)"
          % (shifts[0], shifts[1], device_scale))
    expect(shifts[0] is not None and shifts[0] > 0, "the wheel did not scroll the pictures")
    expect(abs(shifts[0] - shifts[1]) <= 0.5, "the pictures moved %s px, the instructions %s" % tuple(shifts))
    offset = round(shifts[0] / device_scale)
    expect(offset >= CONTENT_HEIGHT - height, "the content moved %d px, less than the %d px it is taller than the view"
           % (offset, CONTENT_HEIGHT - height))
    game.scroll[FIRST] = (0, offset)
    # The hot spots moved with the pictures: a click where the scrolled difference shows marks it.
    spot = HOT_SPOTS[FIRST]["Label10"]
    game.click(FIRST, centre(spot))
    game.wait_red(FIRST, spot, "the X in the scrolled Label10")
    # The window is cut above "Další obrázek", so the player reaches it by the keyboard (or by
    # scrolling); the second window opens fitted to the work area too.
    game.next_picture(by_keyboard=True)
    frame = game.kwin.window(SECOND).frame
    expect(area[0] <= frame[0] and area[1] <= frame[1] and frame[0] + frame[2] <= area[0] + area[2]
           and frame[1] + frame[3] <= area[1] + area[3], "the second window %s is not inside the work area %s"
           % (frame, area))
    # "Konec" lies below the cut as well: Tab from "Hodnocení" reaches it.
    game.kwin.key("Tab", "Return")
    expect(game.kwin.game_exit_code("Konec") == 0, "exit code after Konec is not 0")


def vertical_shift(before, after):
    """How many rows the picture of a strip moved up from before to after, or None if no shift
    (of up to half its height) makes the two alike. Rows are matched by their sums first, for speed.
    At a fractional scale the content may move by a whole number of logical pixels that is no whole
    number of screen pixels: then the screen shows it between two rows of before, and the shift
    ends in a half."""
    def row_sums(image):
        stride = image.width * 3
        return [sum(image.rgb[y * stride:(y + 1) * stride]) for y in range(image.height)]
    old, new = row_sums(before), row_sums(after)
    tolerance = before.width * 3 * 4

    def mismatch(shift):
        return sum(1 for a, b in zip(old[shift:], new) if abs(a - b) > tolerance)
    shift = min(range(1, before.height // 2), key=mismatch)
    stride = before.width * 3

    def moved_by(candidate):
        lower = int(candidate)
        if candidate == lower:
            return Image(before.width, before.height - lower, before.rgb[lower * stride:])
        rows = before.height - lower - 1
        return Image(before.width, rows, bytes((a + b + 1) // 2 for a, b in zip(
            before.rgb[lower * stride:(lower + rows) * stride], before.rgb[(lower + 1) * stride:(lower + 1 + rows) * stride])))

    def distance(candidate):
        moved = moved_by(candidate)
        return far_share(moved, Image(after.width, moved.height, after.rgb[:moved.height * stride]))
    best = min((shift - 0.5, shift, shift + 0.5), key=distance)
    # Two rows averaged only approximate the compositor's filter: stroke edges differ more then.
    return best if distance(best) < (0.01 if best == int(best) else 0.05) else None


def case_two_outputs(game):
    """With two screens, the second window opens on the screen of the first, where the player clicked."""
    game.start()
    first = game.kwin.window(FIRST)
    target = 1 - first.screen
    game.kwin.act(FIRST, "workspace.sendClientToScreen(c, %d);" % target)
    game.kwin.session.wait(lambda: game.kwin.window(FIRST).screen == target, "the first window to move screens")
    game.next_picture()
    second = game.kwin.window(SECOND)
    print("first window on screen %d, second on screen %d" % (target, second.screen))
    expect(second.screen == target, "the second window opened on screen %d, the first was on %d"
           % (second.screen, target))
    game.konec()


CASES = {
    # name: (case, compositor options)
    "start": (case_start, {}),
    "client-size": (case_client_size, {}),
    "pictures": (case_pictures, {}),
    "hot-spots": (case_hot_spots, {}),
    "evaluation": (case_evaluation, {}),
    "next": (case_next, {}),
    "minimize": (case_minimize, {}),
    "end-konec": (case_end_konec, {}),
    "end-close-first": (case_end_close_first, {}),
    "end-close-second": (case_end_close_second, {}),
    "end-sigterm": (case_end_sigterm, {}),
    "scale-1.5": (case_hot_spots, {"scale": 1.5}),
    "small-screen": (case_small_screen, {"width": 1280, "height": 720, "scale": 1.5}),
    "two-outputs": (case_two_outputs, {"outputs": 2}),
}


def main():
    parser = argparse.ArgumentParser(description=__doc__)
    parser.add_argument("--executable", required=True)
    parser.add_argument("--decoder", required=True, help="decode_picture, the game's decoder as a tool")
    parser.add_argument("--pictures", required=True, help="the directory of the embedded drawings")
    parser.add_argument("--fake-input", required=True, help="our fake-input client of KWin")
    parser.add_argument("--screenshots", help="save each window as PATTERN %% window number (hot-spot cases)")
    parser.add_argument("case", choices=sorted(CASES))
    args = parser.parse_args()
    for name in ("executable", "decoder", "pictures", "fake_input"):
        setattr(args, name, os.path.abspath(getattr(args, name)))
    case, options = CASES[args.case]

    def body():
        with Session("kwin-" + args.case) as session:
            game = Game(KWin(session, args.fake_input, **options), args)
            if case is case_hot_spots and args.screenshots:
                case(game, args.screenshots)
            else:
                case(game)
            game.kwin.session.stop(game.kwin.game)
    return run_case("kwin " + args.case, body)


if __name__ == "__main__":
    sys.exit(main())
