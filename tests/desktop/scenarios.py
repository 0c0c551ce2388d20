"""Every play of the real game on a desktop, written once against desktop.Desktop: each function
registered with @scenario runs on every backend that has what it needs (runner.py); the pixel
mathematics it judges the screen by is pixels.py."""

import json
import os
import re
import signal
import subprocess
import time

import desktop
import pixels
from desktop import LEFT, MIDDLE, RIGHT, WAIT, Failure, Image, Setup, device, expect
from runner import scenario

HERE = os.path.dirname(os.path.abspath(__file__))
FIRST = "Obrázek č. 1"
SECOND = "Obrázek č. 2"
APP_ID = "cz.rozdily.Rozdily"


def read_hot_spots():
    """The hot spots of tests/hot-spots.json, the table the C++ tests check too, by caption, in the
    layout's order."""
    with open(os.path.join(HERE, "..", "hot-spots.json"), encoding="utf-8") as f:
        golden = json.load(f)
    return {caption: golden[name] for caption, name in ((FIRST, "Form2"), (SECOND, "Form1"))}


# Rectangles (left, top, width, height) in the game's layout pixels of a window's client area, as the
# layouts store them; the hot spots' from the golden table, with the centre of the difference under each.
GOLDEN_HOT_SPOTS = read_hot_spots()
HOT_SPOTS = {caption: {spot["name"]: (spot["left"], spot["top"], spot["width"], spot["height"]) for spot in spots}
             for caption, spots in GOLDEN_HOT_SPOTS.items()}
DIFFERENCE_CENTRES = {caption: {spot["name"]: (spot["differenceCentre"]["x"], spot["differenceCentre"]["y"])
                                for spot in spots} for caption, spots in GOLDEN_HOT_SPOTS.items()}
BUTTON1 = (512, 384, 105, 41)                                      # Hodnocení
BUTTON2 = {FIRST: (512, 648, 105, 33), SECOND: (512, 656, 105, 33)}   # Další obrázek, Konec
# Where the found and not-found numbers appear once evaluated (wide enough for any digit).
FOUND_NUMBER = (552, 480, 20, 33)
NOT_FOUND_NUMBER = (552, 560, 20, 33)
INSTRUCTIONS = (500, 216, 130, 120)   # the five small instruction lines, nothing else
CONTENT_HEIGHT = 721                  # the bottom edge of the lower picture area
DIFFERENCES = 5                       # in each picture pair
AREA = (481, 361)                     # each picture area's size; the lower one starts at row 360
LOWER_TOP = 360
BARE_POINT = (640, 8)                 # a point of the client area that no control covers
UPPER_POINT = (240, 180)              # a point of the upper drawing, which takes no clicks
PICTURES = {FIRST: ("form2-upper.jpg", "form2-lower.jpg"), SECOND: ("form1-upper.jpg", "form1-lower.jpg")}
OUTER_SIZE = (662, 764)               # the stored size of each window, its frame included
CLIENT_SIZE = (652, 735)              # the stored client size, which a frame the program cannot read leaves
HOSTILE_FONTCONFIG = os.path.join(HERE, "..", "fixtures", "hostile-fontconfig")
# The committed picture of the README; ROZDILY_UPDATE_SCREENSHOT=1 makes readme-screenshot rewrite it.
README_SCREENSHOT = os.path.join(HERE, "..", "..", "docs", "screenshot.png")
# The window manager that drew the committed picture's frame: another icewm draws another default
# frame (Debian 13's does), which is not the program's, so there only the client area is compared.
README_SCREENSHOT_FRAME = "IceWM 3.3.1,"
README_SCREENSHOT_CLIENT = (5, 24)    # where that frame has the client area


def centre(rect):
    left, top, width, height = rect
    return left + width // 2, top + height // 2


def shrunk(rect):
    """The rectangle less its right and bottom edge, which neighbouring hot spots may share."""
    left, top, width, height = rect
    return left, top, width - 1, height - 1


# --- where things are ------------------------------------------------------------------------------

def shown(desk, caption):
    return desk.wait(lambda: desk.window(caption), caption + " on the screen")


def on_screen(desk, caption, rect, scroll=(0, 0)):
    """A layout rectangle of the window's client area in desktop units; scroll is how far the content
    is scrolled, in desktop units."""
    window = shown(desk, caption)
    r = desk.ratio
    left, top = device(rect[0], r), device(rect[1], r)
    return (window.client[0] + left - scroll[0], window.client[1] + top - scroll[1],
            device(rect[0] + rect[2], r) - left, device(rect[1] + rect[3], r) - top)


def click(desk, caption, point, scroll=(0, 0), button=LEFT):
    x, y, _, _ = on_screen(desk, caption, (point[0], point[1], 0, 0), scroll)
    desk.click(x, y, button)


def tap(desk, caption, *points):
    """One finger on the window's layout points: down at the first, up at the last."""
    path = []
    for point in points:
        x, y, _, _ = on_screen(desk, caption, (point[0], point[1], 0, 0))
        path.append((x, y))
    desk.touch(path)


def red(desk, caption, rect, scroll=(0, 0)):
    return desk.grab(on_screen(desk, caption, rect, scroll)).red_pixels()


def wait_red(desk, caption, rect, what, scroll=(0, 0)):
    desk.wait(lambda: red(desk, caption, rect, scroll) > 10, what)


def evaluation_shown(desk, caption):
    return red(desk, caption, FOUND_NUMBER) > 10 and red(desk, caption, NOT_FOUND_NUMBER) > 10


def evaluate_by_return(desk, caption, what="Return to show the evaluation"):
    desk.key("Return")
    desk.wait(lambda: evaluation_shown(desk, caption), "%s in %s" % (what, caption))


def next_picture(desk, by_keyboard=False):
    if by_keyboard:
        # From "Hodnocení", which has the focus, Tab reaches "Další obrázek" wherever it lies. A
        # click on the upper drawing, which marks nothing, first gives the window the keyboard.
        click(desk, FIRST, UPPER_POINT)
        desk.key("Tab", "Return")
    else:
        click(desk, FIRST, centre(BUTTON2[FIRST]))
    second_shown(desk, "Další obrázek")


def second_shown(desk, after):
    """Waits until the second window alone is on the screen, and active, after what moved on to it."""
    desk.wait(lambda: desk.captions() == [SECOND] and desk.window(SECOND),
              "only the second window on the screen after " + after)
    desk.wait(lambda: desk.active() == SECOND, "the second window to become active")


def konec(desk, scroll=(0, 0)):
    click(desk, SECOND, centre(BUTTON2[SECOND]), scroll)
    ended_by_konec(desk)


def ended_by_konec(desk):
    """After "Konec": the game has ended well, and took no window down while the desktop's answer to
    its last frame was due (which Qt 6.4's Wayland plugin can abort on, now and then)."""
    expect(desk.game_exit_code("Konec") == 0, "exit code after Konec is not 0")
    due = desk.frames_due_at_hide()
    expect(not due, "windows taken down while the answer to their last frame was due: %s" % due)


def framed(desk, caption):
    """The window once the desktop has told or drawn its frame (a frame the window manager has not
    told yet leaves frame and client alike); a window that has none is its client area at once."""
    if desk.FRAMES == desktop.FRAMES_NONE:
        return shown(desk, caption)
    return desk.wait(lambda: (lambda w: w if w and w.frame != w.client else None)(desk.window(caption)),
                     "the frame of " + caption)


def inside(rect, area):
    return (area[0] <= rect[0] and area[1] <= rect[1] and rect[0] + rect[2] <= area[0] + area[2]
            and rect[1] + rect[3] <= area[1] + area[3])


def fitted(desk, caption):
    """The window once it lies inside its screen's work area, which may take a frame or two after it is
    first shown where the desktop rather than the program fits it."""
    try:
        return desk.wait(lambda: (lambda w: w if inside(w.frame, desk.work_area(w)) else None)(framed(desk, caption)),
                         caption + " to lie inside the work area")
    except Failure:
        window = desk.window(caption)
        raise Failure("%s %s is not inside the work area %s" % (caption, window and window.frame,
                                                                 window and desk.work_area(window)))


def settled(desk, look, what, ready=lambda value: True):
    """What look() gives once two calls in a row give the same and ready() holds for it: the screen
    has been drawn and stays as it is. Images are the same when their pixels are."""
    last = []

    def agreed():
        now = look()
        same = bool(last) and now == last[0] and ready(now)
        last[:] = [now]
        return same
    desk.wait(agreed, what)
    return last[0]


def painted(image):
    """The image shows more than a bare window: over two colours."""
    return len(set(image.region(0, 0, image.width, image.height))) > 2


def keep_screenshot(desk, name, caption):
    """Saves the window for a person to look at, when ROZDILY_SCREENSHOTS names a folder."""
    folder = os.environ.get("ROZDILY_SCREENSHOTS")
    if folder:
        path = os.path.join(folder, "%s-%s.ppm" % (desk.NAME, name))
        with open(path, "wb") as out:
            out.write(desk.grab(shown(desk, caption).frame).ppm())
        print("saved %s as %s" % (caption, path))


# --- the drawings as the game decodes them -------------------------------------------------------------

def drawings(desk, caption):
    """The window's upper and lower drawing as the game decodes them."""
    return tuple(pixels.decoded(desk.args.decoder, os.path.join(desk.args.pictures, picture), desk.DECODER_ENV)
                 for picture in PICTURES[caption])


def difference_centres(desk, caption):
    """The centre of each place where a window's two drawings differ strongly, as decoded by the game,
    in layout pixels of the client area (the lower picture area starts at row 360)."""
    upper, lower = drawings(desk, caption)
    size = min(AREA[0], upper.width, lower.width), min(LOWER_TOP, upper.height, lower.height)
    centres = [((left + right) // 2, LOWER_TOP + (top + bottom) // 2)
               for left, top, right, bottom in pixels.drawing_differences(upper, lower, size)]
    expect(len(centres) == len(HOT_SPOTS[caption]), "the drawings of %s differ in %d places: %s"
           % (caption, len(centres), sorted(centres)))
    return sorted(centres)


def spot_under(caption, point):
    x, y = point
    under = [name for name, (left, top, width, height) in HOT_SPOTS[caption].items()
             if left <= x < left + width and top <= y < top + height]
    expect(len(under) == 1, "the difference centred at %.1f, %.1f of %s lies under %s"
           % (x, y, caption, under or "no hot spot"))
    return under[0]


def compare_areas(desk, caption):
    """Both picture areas show the decoded drawings pixel for pixel."""
    upper, lower = drawings(desk, caption)
    last = {}

    def matches():
        # One grab that reaches the bare point too, so that both come from the same moment.
        shot = desk.grab(on_screen(desk, caption, (0, 0, BARE_POINT[0] + 1, LOWER_TOP + AREA[1])))
        expected = pixels.expected_areas(upper, lower, shot.pixel(*BARE_POINT), AREA, LOWER_TOP)
        actual = shot.crop(0, 0, AREA[0], LOWER_TOP + AREA[1]).region(0, 0, AREA[0], LOWER_TOP + AREA[1])
        wrong = [i for i, (a, e) in enumerate(zip(actual, expected)) if a != e]
        last.update(count=len(wrong), first=wrong[:5], actual=actual, expected=expected)
        return not wrong and len(actual) == len(expected)

    try:
        desk.wait(matches, "the picture areas of %s to show the drawings" % caption)
    except Failure:
        details = ", ".join("(%d,%d) shows %s instead of %s" % (i % AREA[0], i // AREA[0], last["actual"][i],
                                                               last["expected"][i]) for i in last["first"])
        raise Failure("%d pixels of %s's picture areas differ: %s" % (last["count"], caption, details))


# --- the window's size, by what the desktop tells of its frame ---------------------------------------------

def check_size(desk, caption):
    """The stored outer size where the program knows the frame (told by the window manager, or drawn by
    its own toolkit); the stored client size where it cannot know it, with the frame outside, and
    where there is no frame at all."""
    if desk.FRAMES == desktop.FRAMES_NONE:
        window = shown(desk, caption)
        expect(tuple(window.client[2:]) == CLIENT_SIZE, "%s's client area is %d x %d, not %d x %d"
               % (caption, *window.client[2:], *CLIENT_SIZE))
        return
    if desk.FRAMES == desktop.FRAMES_UNTOLD:
        window = framed(desk, caption)
        print("%s: client area %d x %d, frame %d x %d" % (caption, *window.client[2:], *window.frame[2:]))
        expect(window.frame[3] > window.client[3], "%s has no title bar (is the Breeze decoration installed?)"
               % caption)
        expect(tuple(window.client[2:]) == CLIENT_SIZE, "%s's client area is %d x %d, not %d x %d"
               % (caption, *window.client[2:], *CLIENT_SIZE))
        return
    try:
        window = desk.wait(lambda: (lambda w: w if w and tuple(w.frame[2:]) == OUTER_SIZE else None)(
            framed(desk, caption)), "%s's outer size to be %d x %d" % ((caption,) + OUTER_SIZE))
    except Failure:
        window = desk.window(caption)
        raise Failure("%s's outer size is %s, not %d x %d" % ((caption, window and window.frame[2:]) + OUTER_SIZE))
    print("measured: %s at ratio 1: client area %d x %d, frame %s" % (caption, *window.client[2:], window.frame))
    if desk.FRAMES == desktop.FRAMES_CLIENT:
        # The desktop adds no frame of its own: the window's surface is all there is, its title bar included.
        expect(window.details["surface"] == window.frame, "%s has a frame drawn by the desktop: surface %s, frame %s"
               % (caption, window.details["surface"], window.frame))


# --- the scenarios -------------------------------------------------------------------------------------

@scenario("start")
def case_start(desk):
    log = desktop.CLIENT_LOG in desk.CAPABILITIES
    env = {"WAYLAND_DEBUG": "client"} if log and desk.WAYLAND else None
    if desktop.WATCH in desk.CAPABILITIES:
        with desk.watch_windows() as watch:
            desk.start_game(env)
            shown(desk, FIRST)
        appeared = [e.caption for e in watch.events if e.what == "appeared"]
        expect(appeared == [FIRST], "the windows shown at start: %s" % watch.events)
    else:
        desk.start_game(env)
    expect(desk.captions() == [FIRST], "windows at start: %s" % desk.windows())
    window = desk.window(FIRST)
    expect(desk.active() == FIRST, "the first window is not the active one")
    if window.app_id is not None:
        expect(window.app_id == APP_ID, "the app id is %r, not %s" % (window.app_id, APP_ID))
    if window.pid is not None:
        expect(window.pid == desk.game.pid, "the first window belongs to process %s, not the game" % window.pid)
    expect(not window.details.get("skip_taskbar"), "the first window is left out of the taskbar")
    expect(window.details.get("wayland", desk.WAYLAND) == desk.WAYLAND,
           "the desktop counts the first window as %sa Wayland client" % ("" if window.details.get("wayland") else "no "))
    if desktop.PROCESS_MAPS in desk.CAPABILITIES:
        # The platform plugin the game loaded: a window at all on a desktop that offers nothing else
        # (no Xwayland, no DISPLAY) means a native client; the plugin says so too.
        with open("/proc/%d/maps" % desk.game.pid) as maps:
            plugins = {line.split("/")[-1].strip() for line in maps if "/platforms/" in line}
        expect(any(desk.PLATFORM_PLUGIN in plugin for plugin in plugins),
               "the game runs on the platform plugin %s" % plugins)
    if log and desk.WAYLAND:
        # Qt reports every request it sends: the window must be an xdg-shell toplevel of its own.
        requests = desk.game_log()
        for request in ('xdg_toplevel[@#]\\d+\\.set_title\\("%s"\\)' % FIRST,
                        'xdg_toplevel[@#]\\d+\\.set_app_id\\("%s"\\)' % APP_ID):
            expect(re.search(request, requests), "the game sent no %s" % request.replace("\\", ""))
        expect(SECOND not in requests, "the game told the compositor about the second window at start")
    expect(not evaluation_shown(desk, FIRST), "an evaluation is shown before any")
    # The focus is on Hodnocení, so Return evaluates.
    evaluate_by_return(desk, FIRST)
    expect(desk.captions() == [FIRST], "the evaluation changed the windows: %s" % desk.captions())
    # Where a window has no close box, the game ends by Konec alone (end-konec).
    if desk.has(desktop.CLOSE_BOX):
        desk.close_window(FIRST)
        expect(desk.game_exit_code("the first window was closed") == 0, "exit code after closing is not 0")


@scenario("size")
def case_size(desk):
    desk.start_game()
    check_size(desk, FIRST)
    keep_screenshot(desk, "first-scale-1", FIRST)
    next_picture(desk)
    check_size(desk, SECOND)
    keep_screenshot(desk, "second-scale-1", SECOND)
    konec(desk)


@scenario("pictures", needs={desktop.EXACT_GRAB})
def case_pictures(desk):
    desk.start_game()
    compare_areas(desk, FIRST)
    next_picture(desk)
    compare_areas(desk, SECOND)
    konec(desk)


@scenario("hot-spots")
def case_hot_spots(desk):
    """The hit and click rules with a real pointer: misses, shared edges, corners, other buttons,
    double clicks, a marked spot clicked again, and a second window that starts unmarked."""
    desk.start_game()
    spots = HOT_SPOTS[FIRST]
    lower_area = (0, LOWER_TOP, AREA[0], AREA[1])
    before = settled(desk, lambda: desk.grab(on_screen(desk, FIRST, lower_area)), "the lower drawing to be painted",
                     painted)
    # A miss beside a hot spot changes nothing on the screen.
    left, top, width, height = spots["Label10"]
    click(desk, FIRST, (left + width, top + height))
    expect(desk.grab(on_screen(desk, FIRST, lower_area)).rgb == before.rgb, "a click beside a hot spot changed the picture")
    # Pixel (80, 464) is shared by Label8 and Label9; the later one, Label9, takes it.
    for name, point in (("Label10", centre(spots["Label10"])), ("Label9", (80, 464)),
                        ("Label12", (spots["Label12"][0], spots["Label12"][1]))):
        click(desk, FIRST, point)
        wait_red(desk, FIRST, spots[name], "the X in " + name)
    # The right and middle buttons give no click; a double click marks once.
    click(desk, FIRST, centre(spots["Label11"]), button=RIGHT)
    click(desk, FIRST, centre(spots["Label11"]), button=MIDDLE)
    # Events arrive in order: once Return's evaluation shows, the clicks before it are handled.
    evaluate_by_return(desk, FIRST)
    expect(red(desk, FIRST, spots["Label11"]) == 0, "a right or middle click marked Label11")
    x, y, _, _ = on_screen(desk, FIRST, centre(spots["Label11"]) + (0, 0))
    desk.double_click(x, y)
    wait_red(desk, FIRST, spots["Label11"], "the X in Label11 after a double click")
    # Label8 shares its bottom right pixel with Label9.
    expect(red(desk, FIRST, shrunk(spots["Label8"])) == 0, "Label8 shows a mark it was never given")
    # Clicking a marked spot again changes nothing.
    click(desk, FIRST, centre(spots["Label10"]))
    click(desk, FIRST, centre(BUTTON1))
    desk.wait(lambda: evaluation_shown(desk, FIRST), "the evaluation")
    next_picture(desk)
    click(desk, SECOND, centre(HOT_SPOTS[SECOND]["Label11"]))
    wait_red(desk, SECOND, HOT_SPOTS[SECOND]["Label11"], "the X in the second window's Label11")
    for name in ("Label8", "Label9", "Label10", "Label12"):
        expect(red(desk, SECOND, HOT_SPOTS[SECOND][name]) == 0, "the second window's %s is marked" % name)
    expect(red(desk, SECOND, FOUND_NUMBER) == 0, "the second window shows an evaluation")
    konec(desk)


def play_differences(desk, caption, centres=None):
    """Clicks each difference in turn: each marks its own hot spot, unmarked before, and together they
    mark every hot spot of the window; Return then evaluates."""
    spots = HOT_SPOTS[caption]
    marked = []
    for point in centres or difference_centres(desk, caption):
        name = spot_under(caption, point)
        expect(red(desk, caption, shrunk(spots[name])) == 0, "%s of %s is marked before its click" % (name, caption))
        click(desk, caption, point)
        wait_red(desk, caption, shrunk(spots[name]), "the X in %s of %s" % (name, caption))
        marked.append(name)
    expect(sorted(marked) == sorted(spots), "the differences of %s marked %s" % (caption, marked))
    found = {name for name, rect in spots.items() if red(desk, caption, shrunk(rect)) > 10}
    expect(found == set(spots), "%s shows marks in %s" % (caption, sorted(found)))
    evaluate_by_return(desk, caption)


@scenario("differences")
def case_differences(desk):
    """Every difference of both windows found by a click at its centre."""
    desk.start_game()
    window = shown(desk, FIRST)
    print("client area %d x %d at %d, %d" % (*window.client[2:], *window.client[:2]))
    play_differences(desk, FIRST)
    keep_screenshot(desk, "first-differences", FIRST)
    next_picture(desk)
    play_differences(desk, SECOND)
    keep_screenshot(desk, "second-differences", SECOND)
    konec(desk)


@scenario("evaluation")
def case_evaluation(desk):
    desk.start_game()
    click(desk, FIRST, centre(HOT_SPOTS[FIRST]["Label10"]))
    wait_red(desk, FIRST, HOT_SPOTS[FIRST]["Label10"], "the X in Label10")
    # The focus is on Hodnocení from the start, so Return evaluates.
    evaluate_by_return(desk, FIRST)
    expect(desk.captions() == [FIRST], "the evaluation changed the windows: %s" % desk.captions())
    next_picture(desk)
    evaluate_by_return(desk, SECOND)
    konec(desk)


def first_event(events, what, caption):
    """The place in the desktop's own order, and the time, of the first such event, or (None, None)."""
    return next(((i, e.time) for i, e in enumerate(events) if e.what == what and e.caption == caption), (None, None))


def check_replacement(desk, events):
    """The second window reached the screen before the first left it, in the desktop's own order of
    events, the window manager's frames too; no frame in between showed an empty screen."""
    late, _ = first_event(events, "watched late", SECOND)
    expect(late is None, "the second window was viewable before it was watched, so its first drawing may "
           "have gone unseen: the order cannot be judged: %s" % events)
    shown_at, shown_time = first_event(events, "appeared", SECOND)
    gone_at, gone_time = first_event(events, "gone", FIRST)
    expect(shown_at is not None, "the second window was not seen to appear: %s" % events)
    expect(gone_at is not None, "the first window was not seen to go: %s" % events)
    print("measured: the second window appeared %.1f ms before the first went" % ((gone_time - shown_time) * 1000))
    expect(shown_at < gone_at, "the first window went before the second appeared: %s" % events)
    if desk.FRAMES == desktop.FRAMES_TOLD:
        frame_shown, _ = first_event(events, "frame appeared", SECOND)
        frame_gone, _ = first_event(events, "frame gone", FIRST)
        expect(frame_shown is not None and frame_gone is not None, "the frames' map and unmap not seen: %s" % events)
        expect(frame_shown < frame_gone, "the first window's frame went before the second's was mapped: %s" % events)
    empty = [e for e in events if e.what == "screen empty"]
    expect(not empty, "frames with no window on the screen while moving on: %s" % events)


@scenario("next")
def case_next(desk):
    desk.start_game()
    if desktop.WATCH in desk.CAPABILITIES:
        with desk.watch_windows() as watch:
            next_picture(desk)
            # The second window opens with the focus on its own Hodnocení.
            evaluate_by_return(desk, SECOND, "Return to evaluate")
        check_replacement(desk, watch.events)
    else:
        next_picture(desk)
        evaluate_by_return(desk, SECOND, "Return to evaluate")
    expect(desk.captions() == [SECOND], "the first window came back")
    desk.key("Tab", "space")
    expect(desk.game_exit_code("Tab and Space on Konec") == 0, "exit code after Tab and Space on Konec")


def minimise_and_restore(desk, caption):
    desk.minimise(caption)
    desk.wait(lambda: not desk.window(caption), caption + " to be minimised")
    desk.restore(caption)
    desk.wait(lambda: desk.window(caption) and desk.active() == caption, caption + " to be restored and active")
    expect(desk.captions() == [caption], "restoring %s shows %s" % (caption, desk.captions()))


@scenario("minimize", needs={desktop.MINIMISE})
def case_minimize(desk):
    desk.start_game()
    minimise_and_restore(desk, FIRST)
    next_picture(desk)
    minimise_and_restore(desk, SECOND)
    # The focus is where it was: on Hodnocení.
    evaluate_by_return(desk, SECOND, "Return to evaluate after restoring")
    konec(desk)


def scroll_bar_shown(desk, caption, width, height):
    """A scroll bar stands at the right edge of the client area, where the window colour would be."""
    # Read once the screen shows it: a desktop whose pixels are those last presented (KWin 6 read
    # from its host's windows) may show the frame before it a moment longer.
    try:
        desk.wait(lambda: showing_scroll_bar(desk, caption, width, height), "%s's vertical scroll bar" % caption)
    except Failure:
        return False
    return True


def showing_scroll_bar(desk, caption, width, height):
    bar = desk.grab((shown(desk, caption).client[0] + width - device(12, desk.ratio), shown(desk, caption).client[1],
                     device(12, desk.ratio), height))
    return len(set(bar.region(0, 0, bar.width, bar.height))) > 1


@scenario("scroll", needs={desktop.RESIZE, desktop.WHEEL})
def case_scroll(desk):
    """A window made lower than its content by the player scrolls with the wheel, and clicks follow."""
    desk.start_game()
    next_picture(desk)
    # The window list can be a frame ahead of the screen (the first window's drawings still where the
    # second now stands): the instructions as painted once the screen has caught up.
    instructions = settled(desk, lambda: desk.grab(on_screen(desk, SECOND, INSTRUCTIONS)),
                           "the instructions of the second window to be painted", painted).rgb
    width = shown(desk, SECOND).client[2]
    height = device(600, desk.ratio)
    desk.resize(SECOND, width, height)
    desk.wait(lambda: shown(desk, SECOND).client[3] == height, "the second window to take its new height")
    # The wheel over the content scrolls it down to its end.
    offset = device(CONTENT_HEIGHT, desk.ratio) - height
    x, y, _, _ = on_screen(desk, SECOND, (300, 300, 0, 0))
    deadline_what = "the wheel to scroll the content to its end, %d px up" % offset

    def scrolled():
        if desk.grab(on_screen(desk, SECOND, INSTRUCTIONS, (0, offset))).rgb == instructions:
            return True
        desk.wheel(x, y, 1)
        return False
    desk.wait(scrolled, deadline_what)
    expect(scroll_bar_shown(desk, SECOND, width, height), "no vertical scroll bar")
    # Clicks follow the scrolled content.
    spot = HOT_SPOTS[SECOND]["Label10"]
    click(desk, SECOND, centre(spot), (0, offset))
    wait_red(desk, SECOND, spot, "the X in the scrolled Label10", (0, offset))
    konec(desk, (0, offset))


@scenario("small-screen", needs={desktop.WHEEL, desktop.WORK_AREA},
          setup=Setup(screen=(1280, 720), scale=1.5))
def case_small_screen(desk):
    """A 1280 x 720 screen at 150 %: the window fits the work area and scrolls."""
    desk.start_game()
    window = fitted(desk, FIRST)
    print("measured: work area %s, frame %s, client %s" % (desk.work_area(window), window.frame, window.client))
    width, height = window.client[2], window.client[3]
    expect(height < device(CONTENT_HEIGHT, desk.ratio),
           "the client area is %d high, the content needs no scrolling" % height)
    expect(scroll_bar_shown(desk, FIRST, width, height), "no vertical scroll bar")
    # The wheel over the content scrolls it down to its end: the pictures and the instructions beside
    # them move up together, by as much as the content is taller than the view.
    pictures_strip = (0, 0, AREA[0], CONTENT_HEIGHT)
    text_strip = (INSTRUCTIONS[0], 0, INSTRUCTIONS[2], CONTENT_HEIGHT)

    def strip(rect):
        x, y, w, _ = on_screen(desk, FIRST, rect)
        return desk.grab((x, y, w, height))
    before = [settled(desk, lambda: strip(rect), "the strip %s to show its drawing" % (rect,), painted)
              for rect in (pictures_strip, text_strip)]
    x, y, _, _ = on_screen(desk, FIRST, (300, 300, 0, 0))
    last = [None, None]

    def at_end():
        desk.wheel(x, y, 3)
        now = strip(text_strip)
        # Unchanged over two rounds of wheel steps: a round that the game had not yet painted is no end.
        stopped = last[1] is not None and now.rgb == last[0].rgb == last[1].rgb
        last[:] = [now, last[0]]
        return stopped
    desk.wait(at_end, "the wheel to scroll the content to its end")
    after = [strip(rect) for rect in (pictures_strip, text_strip)]
    device_scale = before[0].height / height   # device pixels a desktop unit
    shifts = [pixels.vertical_shift(b, a) for b, a in zip(before, after)]
    print("measured: the wheel moved the pictures %s and the instructions %s device px up (%.2f a desktop unit)"
          % (shifts[0], shifts[1], device_scale))
    expect(shifts[0] is not None and shifts[0] > 0, "the wheel did not scroll the pictures")
    expect(shifts[1] is not None and abs(shifts[0] - shifts[1]) <= 0.5,
           "the pictures moved %s px, the instructions %s" % tuple(shifts))
    offset = round(shifts[0] / device_scale)
    # At a fractional ratio the content's height and the view's reach the screen each rounded.
    needed = device(CONTENT_HEIGHT, desk.ratio) - height - (0 if desk.ratio == int(desk.ratio) else 1)
    expect(offset >= needed, "the content moved %d, less than the %d it is taller than the view" % (offset, needed))
    # The hot spots moved with the pictures: a click where the scrolled difference shows marks it.
    spot = HOT_SPOTS[FIRST]["Label10"]
    click(desk, FIRST, centre(spot), (0, offset))
    wait_red(desk, FIRST, spot, "the X in the scrolled Label10", (0, offset))
    # The window is cut above "Další obrázek", so the player reaches it by the keyboard (or by
    # scrolling); the second window opens fitted to the work area too.
    next_picture(desk, by_keyboard=True)
    fitted(desk, SECOND)
    # "Konec" lies below the cut as well: Tab from "Hodnocení" reaches it.
    desk.key("Tab", "Return")
    ended_by_konec(desk)


@scenario("small-screen-evaluation", needs={desktop.WORK_AREA, desktop.EXACT_GRAB}, setup=Setup(screen=(1366, 768)))
def case_small_screen_evaluation(desk):
    """A laptop's 1366 x 768 screen: each window, cut short in height, is wider by its vertical scroll
    bar, and "Hodnocení" changes nothing but the evaluation's labels: no horizontal bar comes up,
    the content does not move."""
    # Where the evaluation's labels may draw, from the layout documents: from their leftmost edge to
    # the view's right one (they grow rightwards with their texts), over their rows.
    evaluation_rows = {}
    for caption, document in ((FIRST, "Unit2.json"), (SECOND, "Unit1.json")):
        with open(os.path.join(HERE, "..", "..", "src", "layouts", document), encoding="utf-8") as f:
            labels = [c for c in json.load(f)["controls"] if c["name"] in EVALUATION_LABELS]
        evaluation_rows[caption] = (min(c["left"] for c in labels), min(c["top"] for c in labels),
                                    max(c["top"] + c["height"] for c in labels))

    def client_shot(caption):
        return desk.grab(shown(desk, caption).client)

    def bar_width(shot, window_colour):
        """The columns at the client area's right edge that are not bare window colour from top to bottom."""
        columns = 0
        while columns < shot.width and set(shot.region(shot.width - 1 - columns, 0, 1, shot.height)) != {window_colour}:
            columns += 1
        return columns

    desk.move(*AWAY)
    desk.start_game()
    r = desk.ratio
    for caption in (FIRST, SECOND):
        if caption == SECOND:
            next_picture(desk, by_keyboard=True)
            desk.move(*AWAY)
        window = fitted(desk, caption)
        width, height = window.client[2:]
        expect(height < device(CONTENT_HEIGHT, r), "%s's client area is %d high, the content needs no scrolling"
               % (caption, height))
        expect(scroll_bar_shown(desk, caption, width, height), "%s shows no vertical scroll bar" % caption)
        before = settled(desk, lambda: client_shot(caption), caption + " to settle", painted)
        bar = bar_width(before, before.pixel(device(BUTTON1[0], r), device(BARE_POINT[1], r)))
        # The width the window has on a screen with room for its whole height.
        if desk.FRAMES in (desktop.FRAMES_UNTOLD, desktop.FRAMES_NONE):
            full = device(CLIENT_SIZE[0], r)
        else:
            full = device(OUTER_SIZE[0], r) - (window.frame[2] - window.client[2])
        work = desk.work_area(window)
        print("measured: %s: work area %s, frame %s, client %s, vertical bar %d wide"
              % (caption, work, window.frame, window.client, bar))
        expect(window.frame[2] - width + full + bar <= work[2], "the work area %s has no room for %s's scroll bar"
               % (work, caption))
        expect(width == full + bar, "%s's client area is %d wide, not %d with its %d wide vertical bar beside the "
               "content's %d" % (caption, width, full + bar, bar, full))
        # The focus is on Hodnocení.
        evaluate_by_return(desk, caption)
        after = settled(desk, lambda: client_shot(caption), caption + " to settle after the evaluation")
        expect((after.width, after.height) == (before.width, before.height), "%s's client area went from %d x %d to "
               "%d x %d" % (caption, before.width, before.height, after.width, after.height))
        left, top, bottom = evaluation_rows[caption]
        # Left, right, top, bottom in device pixels of the client area; the view ends at the bar.
        area = (device(left, r), before.width - bar, device(top, r), device(bottom, r))
        stride = before.width * 3
        changed = [(x, y) for y in range(before.height) if before.rgb[y * stride:(y + 1) * stride]
                   != after.rgb[y * stride:(y + 1) * stride] for x in range(before.width)
                   if before.pixel(x, y) != after.pixel(x, y)]
        outside = [(x, y) for x, y in changed if not (area[0] <= x < area[1] and area[2] <= y < area[3])]
        where = "%d <= x < %d, %d <= y < %d" % area
        print("measured: %s: %d pixels changed by the evaluation, %d outside %s" % (caption, len(changed),
                                                                                 len(outside), where))
        expect(changed, "the evaluation changed nothing in %s" % caption)
        expect(not outside, "the evaluation changed %s outside its labels (%s): %d pixels, in the boxes %s"
               % (caption, where, len(outside), pixels.changed_boxes(outside, 6)[:5]))
    # Tab from "Hodnocení" reaches "Konec", wherever the cut leaves it.
    desk.key("Tab", "Return")
    ended_by_konec(desk)


# --- drawings scaled by the game itself --------------------------------------------------------------------

def check_smooth_drawing(desk, caption):
    """Where the game itself scales by a fractional ratio: the drawing on the screen is smoothed, and
    its differences are where the hot spots are; returns the differences' centres found on the screen."""
    ratio = desk.ratio
    upper = drawings(desk, caption)[0]
    size = min(AREA[0], upper.width), min(LOWER_TOP, upper.height)
    client = shown(desk, caption).client
    desk.wait(lambda: desk.grab((client[0] + 1, client[1] + device(LOWER_TOP, ratio) + 1, 1, 1)),
              "the drawings of %s" % caption)
    shot = desk.grab(client)
    to_smooth, to_nearest, copied = pixels.smoothness(upper, ratio, shot)
    print("measured: %s at ratio %g: grey distance to a smooth scaling %.2f, to the nearest pixels %.2f; "
          "%.0f %% of the device pixels near strokes copied" % (caption, ratio, to_smooth, to_nearest, 100 * copied))
    expect(to_smooth < to_nearest, "the drawing on the screen is closer to a nearest-pixel scaling (%.2f) than to "
                                   "a smooth one (%.2f)" % (to_nearest, to_smooth))
    expect(copied < 0.5, "%.0f %% of the device pixels near strokes are copies of drawing pixels: not smoothed"
           % (100 * copied))
    boxes = pixels.differences_on_screen(shot, ratio, size, LOWER_TOP)
    expect(len(boxes) == DIFFERENCES, "%d differences on the screen instead of %d: %s"
           % (len(boxes), DIFFERENCES, boxes))
    # Where each lies in the layout; play_differences finds the hot spot there and clicks.
    return [((left + right) / 2 / ratio, LOWER_TOP + (top + bottom) / 2 / ratio) for left, top, right, bottom in boxes]


def play_scaled(desk):
    desk.start_game()
    window = shown(desk, FIRST)
    print("measured: ratio %g: client area %d x %d" % (desk.ratio, *window.client[2:]))
    fractional = desk.ratio != int(desk.ratio) and desktop.EXACT_GRAB in desk.CAPABILITIES
    sizes = {}
    for caption in (FIRST, SECOND):
        if caption == SECOND:
            next_picture(desk)
        sizes[caption] = framed(desk, caption).frame[2:]
        play_differences(desk, caption, check_smooth_drawing(desk, caption) if fractional else None)
        keep_screenshot(desk, "%s-scale-%g" % ("first" if caption == FIRST else "second", desk.setup.scale), caption)
    konec(desk)
    if desk.ratio == 1 and desk.FRAMES != desktop.FRAMES_UNTOLD:
        # The desktop scales, the program works in its logical pixels: the work area holds the stored size.
        stored = CLIENT_SIZE if desk.FRAMES == desktop.FRAMES_NONE else OUTER_SIZE
        for caption, size in sizes.items():
            expect(tuple(size) == stored, "at scale %g %s is %d x %d outside, not %d x %d"
                   % ((desk.setup.scale, caption) + tuple(size) + stored))


for scale in (1.25, 1.5, 1.75):
    scenario("scale-%g" % scale, setup=Setup(scale=scale))(play_scaled)
scenario("scale-2", setup=Setup(scale=2), only={"browser"},
         why_only="a device pixel ratio of 2, the commonest a browser gives, is played in the page; the desktops "
                  "play their fractional scales")(play_scaled)
scenario("xft-dpi-144", needs={desktop.XFT_DPI}, setup=Setup(xft_dpi=144))(play_scaled)


# --- fonts ------------------------------------------------------------------------------------------------

AWAY = (1, 1)   # a point of the screen that no window of the game covers


def grab_when(desk, caption, expected, rect=None):
    """The window's client area (or a layout rectangle of it) once it has stopped changing, or once it
    shows expected."""
    def grab():
        return desk.grab(on_screen(desk, caption, rect) if rect else shown(desk, caption).client).rgb
    if expected is None:
        return settled(desk, grab, "%s to settle" % caption)
    last = []

    def shows_expected():
        last[:] = [grab()]
        return last[0] == expected

    try:
        desk.wait(shows_expected, "%s to settle" % caption)
    except Failure:
        wrong = sum(1 for a, e in zip(last[0], expected) if a != e) + abs(len(last[0]) - len(expected))
        raise Failure("%d colour values of %s differ from a start with the plain font configuration"
                      % (wrong, caption))
    return last[0]


def play_for_grabs(desk, env, expected=(None, None)):
    """Both windows with every text showing (evaluated), grabbed with the pointer away."""
    desk.move(*AWAY)
    desk.start_game(env)
    grabs = []
    for caption, want in zip((FIRST, SECOND), expected):
        if caption == SECOND:
            next_picture(desk)
            desk.move(*AWAY)
        compare_areas(desk, caption)
        evaluate_by_return(desk, caption)
        grabs.append(grab_when(desk, caption, want))
    konec(desk)
    return grabs


@scenario("fonts", needs={desktop.FONT_CONFIG, desktop.EXACT_GRAB})
def case_fonts(desk):
    """A hostile font configuration of the user changes nothing the game draws: its faces are its own."""
    plain = play_for_grabs(desk, {})
    fixture = desk.share_tree(HOSTILE_FONTCONFIG)
    hostile = {"XDG_CONFIG_HOME": os.path.join(fixture, "config"), "FONTCONFIG_FILE": os.path.join(fixture, "fonts.conf")}
    play_for_grabs(desk, hostile, plain)


# --- ending ------------------------------------------------------------------------------------------------

def gone(desk, after):
    desk.wait(lambda: desk.captions() == [], "the desktop to let go of the windows after " + after)


@scenario("end-konec")
def case_end_konec(desk):
    desk.start_game()
    next_picture(desk)
    konec(desk)
    gone(desk, "Konec")


@scenario("end-close-first", needs={desktop.CLOSE_BOX})
def case_end_close_first(desk):
    desk.start_game()
    desk.close_window(FIRST)
    expect(desk.game_exit_code("closing the first window") == 0, "exit code after closing the first window")
    gone(desk, "closing the first window")


@scenario("end-alt-f4", needs={desktop.CLOSE_KEY})
def case_end_alt_f4(desk):
    desk.start_game()
    desk.key("alt+F4")
    expect(desk.game_exit_code("Alt+F4") == 0, "exit code after Alt+F4")


@scenario("end-close-second", needs={desktop.CLOSE_BOX})
def case_end_close_second(desk):
    desk.start_game()
    next_picture(desk)
    desk.close_window(SECOND)
    expect(desk.game_exit_code("closing the second window") == 0, "exit code after closing the second window")
    gone(desk, "closing the second window")


def end_by_signal(number):
    def case(desk):
        desk.start_game()
        next_picture(desk)
        desk.signal_game(number)
        expect(desk.game_exit_code("signal %d" % number) == 0, "exit code after signal %d" % number)
    return case


scenario("end-sigterm", needs={desktop.SIGNALS})(end_by_signal(signal.SIGTERM))
scenario("end-sighup", needs={desktop.SIGNALS})(end_by_signal(signal.SIGHUP))


@scenario("end-session", needs={desktop.SESSION_END}, setup=Setup(session_manager=True))
def case_end_session(desk):
    desk.start_game()
    next_picture(desk)
    desk.end_session()
    expect(desk.game_exit_code("the session ended") == 0, "exit code after the session ended")


@scenario("end-close-request", needs={desktop.CLOSE_REQUEST})
def case_end_close_request(desk):
    """Asked by the system to close (WM_CLOSE to every window of it, the second one shown), the game ends."""
    desk.start_game()
    next_picture(desk)
    desk.request_close()
    expect(desk.game_exit_code("the request to close") == 0, "exit code after the request to close")
    gone(desk, "the request to close")


# --- keys -----------------------------------------------------------------------------------------------

@scenario("keys")
def case_keys(desk):
    """Tab and Shift+Tab, and the arrows, move the focus between the two buttons and back; Escape does
    nothing; Space presses the focused button, Return too."""
    desk.move(*AWAY)
    desk.start_game()
    rects = (BUTTON1, BUTTON2[FIRST])

    def look(which):
        return lambda: desk.grab(on_screen(desk, FIRST, rects[which])).rgb
    # A button is drawn one way with the focus (as the default button) and another without, and
    # each button's two looks stay as they are: the keys move the focus between those two states.
    focused = settled(desk, look(0), "Hodnocení to be drawn with the focus")
    plain = settled(desk, look(1), "Další obrázek to be drawn without the focus")
    unfocused = None
    for forth, back in (("Tab", "shift+Tab"), ("Right", "Left"), ("Down", "Up")):
        desk.key(forth)
        desk.wait(lambda: look(1)() != plain, "%s to move the focus to Další obrázek" % forth)
        if unfocused is None:
            desk.wait(lambda: look(0)() != focused, "%s to take the focus from Hodnocení" % forth)
            unfocused = settled(desk, look(0), "Hodnocení to be drawn without the focus")
        else:
            desk.wait(lambda: look(0)() == unfocused, "%s to leave Hodnocení drawn as Tab does" % forth)
        desk.key(back)
        desk.wait(lambda: look(0)() == focused, "%s to move the focus back to Hodnocení" % back)
        desk.wait(lambda: look(1)() == plain, "%s to leave Další obrázek drawn as at start" % back)
    desk.key("Escape")
    expect(desk.captions() == [FIRST] and not evaluation_shown(desk, FIRST), "Escape changed the game: %s"
           % desk.windows())
    desk.key("space")
    desk.wait(lambda: evaluation_shown(desk, FIRST), "Space on Hodnocení to show the evaluation")
    desk.key("Tab", "Return")
    second_shown(desk, "Return on Další obrázek")
    evaluate_by_return(desk, SECOND)
    desk.key("shift+Tab", "Return")
    expect(desk.game_exit_code("Shift+Tab and Return on Konec") == 0, "exit code after Return on Konec")


# How long a window at rest is watched: two cycles of the pulse Qt's Windows style played on the
# default button with Windows' animations on.
REST_SECONDS = 4


@scenario("at-rest")
def case_at_rest(desk):
    """Shown, with the focus on its first button and no input, the first window stays as it is drawn: no
    animation runs without end (Windows' animations are on in the Wine prefix, as Windows ships
    them)."""
    desk.move(*AWAY)
    desk.start_game()

    def look():
        return desk.grab(shown(desk, FIRST).client).rgb
    still = settled(desk, look, "the first window to be drawn")
    deadline = time.monotonic() + REST_SECONDS
    while time.monotonic() < deadline:
        expect(look() == still, "the first window changed with no input: an animation keeps running")
        time.sleep(0.1)


# --- the same texts as the Linux build -----------------------------------------------------------------

# The texts of either window in layout pixels: the heading and the instructions, and the evaluation.
TEXTS = {"instructions": (485, 100, 165, 240), "evaluation": (485, 450, 165, 150)}


@scenario("texts", needs={desktop.LINUX_TWIN, desktop.EXACT_GRAB})
def case_texts(desk):
    """Every text of both windows, evaluated, is drawn as the Linux build draws it on the X11 desktop:
    the same glyphs at the same places, their edges smoothed alike. The window colour is each system's
    own (Windows' button face), so the ink's coverage of each pixel is compared, not its colour."""
    def texts(on):
        on.move(*AWAY)
        on.start_game()
        grabs = {}
        for caption in (FIRST, SECOND):
            if caption == SECOND:
                next_picture(on)
                on.move(*AWAY)
            evaluate_by_return(on, caption)
            for name, rect in TEXTS.items():
                grabs[caption, name] = grab_when(on, caption, None, rect)
        konec(on)
        return grabs
    ours = texts(desk)
    with desk.linux_twin() as linux:
        theirs = texts(linux)
    for key, grab in sorted(ours.items()):
        expect(len(grab) == len(theirs[key]), "the %s of %s were grabbed at other sizes" % (key[1], key[0]))
        window, coverage = pixels.ink_coverage(grab)
        linux_window, linux_coverage = pixels.ink_coverage(theirs[key])
        # One step of a colour value either side, at either window colour.
        step = 1.5 / min(window[1], linux_window[1])
        differing = sum(1 for a, b in zip(coverage, linux_coverage) if abs(a - b) > step)
        inked = sum(1 for a in linux_coverage if a > step)
        print("measured: %s, %s: window colour %s here, %s on Linux; %d of the %d inked pixels covered otherwise"
              % (key + (tuple(window), tuple(linux_window), differing, inked)))
        expect(inked > 0, "no text in the %s of %s" % (key[1], key[0]))
        expect(differing == 0, "the %s of %s are drawn otherwise than by the Linux build: %d pixels"
               % (key[1], key[0], differing))

# --- where the second window opens ----------------------------------------------------------------------------

def play_next_in_place(desk):
    """The second window opens where the first stands, frame on frame, also once the player moved the first."""
    desk.start_game()
    window = framed(desk, FIRST)
    placed = window.frame
    # Away from where the window manager put it, as far as the work area lets it go.
    ax, ay, aw, ah = desk.work_area(window)
    wanted = (ax + (aw - placed[2]) // 2, ay + max(0, min(40, ah - placed[3])))
    desk.move_window(FIRST, *wanted)
    desk.wait(lambda: shown(desk, FIRST).frame[:2] != placed[:2], "the first window to move away from %d, %d"
              % placed[:2])
    before = shown(desk, FIRST).frame
    next_picture(desk)
    # Qt places windows in logical pixels: at a fractional ratio a frame's corner on the screen is
    # known to the program and reached by it only to the nearest of those, a device pixel either way.
    slack = 0 if desk.ratio == int(desk.ratio) else 1

    def in_place():
        return all(abs(a - b) <= slack for a, b in zip(framed(desk, SECOND).frame[:2], before[:2]))
    try:
        desk.wait(in_place, "the second window's frame at %d, %d" % before[:2])
    except Failure:
        raise Failure("the first window's frame stood at %d, %d, the second's opened at %d, %d"
                      % (before[:2] + framed(desk, SECOND).frame[:2]))
    after = framed(desk, SECOND).frame
    print("measured: first window's frame placed at %d, %d, moved to %d, %d; second's frame at %d, %d, %d x %d"
          % (placed[:2] + before[:2] + after))
    expect(after[2:] == before[2:], "the second window's frame is %d x %d, the first's was %d x %d"
           % (after[2:] + before[2:]))
    desk.close_window(SECOND)
    expect(desk.game_exit_code("closing the second window") == 0, "exit code after closing the second window")


scenario("next-in-place", needs={desktop.PLACEMENT})(play_next_in_place)
scenario("next-in-place-1920x1080", needs={desktop.PLACEMENT}, setup=Setup(screen=(1920, 1080)))(play_next_in_place)
scenario("next-in-place-1.5", needs={desktop.PLACEMENT},
         setup=Setup(screen=(1280, 800), scale=1.5))(play_next_in_place)


# --- more than one screen -----------------------------------------------------------------------------------

@scenario("two-outputs", needs={desktop.SCREENS}, setup=Setup(outputs=2))
def case_two_outputs(desk):
    """With two screens, the second window opens on the screen of the first, where the player clicked."""
    desk.start_game()
    target = 1 - shown(desk, FIRST).screen
    desk.send_to_screen(FIRST, target)
    desk.wait(lambda: shown(desk, FIRST).screen == target, "the first window to move screens")
    next_picture(desk)
    second = shown(desk, SECOND)
    print("measured: first window on screen %d, second on screen %d" % (target, second.screen))
    expect(second.screen == target, "the second window opened on screen %d, the first was on %d"
           % (second.screen, target))
    konec(desk)


# --- touch -------------------------------------------------------------------------------------------------

@scenario("touch", needs={desktop.TOUCH})
def case_touch(desk):
    """A tap is a click: on a hot spot it marks it, on a button it presses it, on the upper drawing it
    does nothing; a finger dragged from one hot spot to another marks neither."""
    desk.start_game()
    spots = HOT_SPOTS[FIRST]
    tap(desk, FIRST, centre(spots["Label10"]))
    wait_red(desk, FIRST, spots["Label10"], "the X in Label10 after a tap")
    areas = (0, 0, AREA[0], LOWER_TOP + AREA[1])
    before = settled(desk, lambda: desk.grab(on_screen(desk, FIRST, areas)), "the drawings to be painted",
                     painted).rgb
    tap(desk, FIRST, UPPER_POINT)
    tap(desk, FIRST, centre(BUTTON1))
    # Once the tapped Hodnocení shows its evaluation, the tap before it has been handled.
    desk.wait(lambda: evaluation_shown(desk, FIRST), "a tap on Hodnocení to show the evaluation")
    expect(desk.grab(on_screen(desk, FIRST, areas)).rgb == before, "a tap on the upper drawing changed the pictures")
    start, end = centre(spots["Label11"]), centre(spots["Label12"])
    tap(desk, FIRST, start, ((start[0] + end[0]) // 2, (start[1] + end[1]) // 2), end)
    tap(desk, FIRST, centre(spots["Label8"]))
    wait_red(desk, FIRST, shrunk(spots["Label8"]), "the X in Label8 after a tap")
    for name in ("Label11", "Label12"):
        expect(red(desk, FIRST, shrunk(spots[name])) == 0, "a drag from Label11 to Label12 marked " + name)
    tap(desk, FIRST, centre(BUTTON2[FIRST]))
    desk.wait(lambda: desk.captions() == [SECOND] and desk.window(SECOND), "a tap to show only the second window")
    # The game ends by the pointer: ending on a tap would end it in the middle of a touch sequence.
    konec(desk)


# --- read as a screen reader reads it ----------------------------------------------------------------------

# Each window's controls in the order the accessibility tree lists them, the layout's: the second
# window's layout lists its evaluation's labels before its hot spots.
READ_ORDER = {FIRST: ["Image1", "Image2"] + ["Label%d" % n for n in range(1, 17)] + ["Button1", "Button2"],
              SECOND: ["Image1", "Image2"] + ["Label%d" % n for n in (*range(1, 8), *range(13, 17), *range(8, 13))]
              + ["Button1", "Button2"]}
INSTRUCTION_TEXTS = {"Label1": "Hledej", "Label2": "rozdíly", "Label3": "(ve druhém", "Label4": "obrázku",
                     "Label5": "klikej na místa,", "Label6": "která se liší", "Label7": "od prvního)"}
BUTTON2_TEXT = {FIRST: "Další obrázek", SECOND: "Konec"}
EVALUATION_LABELS = ("Label13", "Label14", "Label15", "Label16")
ROLES = {"Image": "image", "Label": "label", "Button": "push button"}   # by the layout name's stem


def heard_texts(caption, marked=(), found=None):
    """What a screen reader says of each control of the window: the picture areas are showing but
    nameless; a label without text (a hot spot not found, an evaluation not asked for) is not showing."""
    texts = {name: ("" if name.startswith("Image") else None) for name in READ_ORDER[caption]}
    texts.update(INSTRUCTION_TEXTS, Button1="Hodnocení", Button2=BUTTON2_TEXT[caption])
    texts.update((name, "X") for name in marked)
    if found is not None:
        texts.update({"Label13": "Nalezené rozdíly:", "Label14": str(found),
                      "Label15": "Nenalezené rozdíly:", "Label16": str(DIFFERENCES - found)})
    return texts


def expect_heard(what, heard, expected):
    wrong = {name: heard.get(name) for name in expected if heard.get(name) != expected[name]}
    expect(not wrong, "%s: a screen reader hears %s instead of %s"
           % (what, wrong, {name: expected[name] for name in wrong}))


def read_and_play(desk, reader, caption, marking, by_actions):
    """Reads the window's controls, marks the hot spots named in marking by a click at the centre of
    their differences, evaluates (Return, or Hodnocení's action), and checks what a screen reader
    hears before and after, and that it was told of every new text by events. Returns the controls."""
    nodes = reader.controls(caption, READ_ORDER[caption])
    roles = reader.roles(nodes)
    wrong = {name: role for name, role in roles.items() if role != ROLES[name.rstrip("0123456789")]}
    expect(not wrong, "%s: controls with other roles: %s" % (caption, wrong))
    reader.wait(lambda: reader.spoken(nodes)["Label1"] == INSTRUCTION_TEXTS["Label1"],
                caption + " showing its instructions")
    expect_heard(caption + " at start", reader.spoken(nodes), heard_texts(caption))
    for name in marking:
        click(desk, caption, DIFFERENCE_CENTRES[caption][name])
        reader.wait(lambda: reader.showing(nodes[name]) and nodes[name].name == "X", "%s of %s marked" % (name, caption))
    if by_actions:
        reader.press(nodes["Button1"])
    else:
        desk.key("Return")   # the clicks leave the focus on Hodnocení
    reader.wait(lambda: reader.spoken(nodes)["Label16"] is not None, caption + " evaluated")
    expected = heard_texts(caption, marking, len(marking))
    expect_heard(caption + " after the evaluation", reader.spoken(nodes), expected)
    # A screen reader that keeps what it has read learns of each new text, and of the label now
    # showing, from events: without them it would go on saying nothing.
    for name in list(marking) + list(EVALUATION_LABELS):
        text = expected[name]
        reader.wait(lambda: reader.heard_renamed(text), "the name change of %s to %r" % (name, text))
        reader.wait(lambda: reader.heard_shown(text), "%s (%r) announced as showing" % (name, text))
    reader.forget_events()
    return nodes


def play_read(every_difference, by_actions):
    """Both windows read as a screen reader reads them, their differences found (the first, or every
    one) and evaluated; the player moves on and ends by the keyboard, or by the buttons' actions."""
    def case(desk):
        reader = desk.screen_reader()
        desk.start_game(reader.game_env)
        for caption in (FIRST, SECOND):
            if caption == SECOND:
                second_shown(desk, "Další obrázek")
            # The whole content, at the desktop's scale in device pixels.
            client = desk.grab(shown(desk, caption).client)
            content = (BUTTON1[0] + BUTTON1[2]) * desk.setup.scale, CONTENT_HEIGHT * desk.setup.scale
            expect(client.width >= content[0] and client.height >= content[1], "%s's client area is %d x %d "
                   "device pixels at scale %g, less than its content" % (caption, client.width, client.height,
                                                                         desk.setup.scale))
            spots = list(HOT_SPOTS[caption])
            nodes = read_and_play(desk, reader, caption, spots if every_difference else spots[:1], by_actions)
            if by_actions:
                reader.press(nodes["Button2"])
            else:
                desk.key("Tab", "Return")   # Další obrázek, and Konec, is next in the tab order
        ended_by_konec(desk)
    return case


scenario("screen-reader", needs={desktop.SCREEN_READER})(play_read(every_difference=False, by_actions=False))
scenario("screen-reader-scale-2", needs={desktop.SCREEN_READER},
         setup=Setup(scale=2))(play_read(every_difference=True, by_actions=True))


# --- the README's picture ------------------------------------------------------------------------------------

@scenario("readme-screenshot", only={"x11"},
          why_only="the committed picture is of the X11 desktop, icewm's frame and all, pixel for pixel")
def case_readme_screenshot(desk):
    """The first window, frame included, with two differences marked: the README's picture, which this
    compares with the committed one. ROZDILY_UPDATE_SCREENSHOT=1 rewrites docs/screenshot.png instead,
    for when the program's look changes on purpose (then look at the picture before committing it)."""
    desk.move(*AWAY)
    desk.start_game()
    for name in ("Label10", "Label12"):
        click(desk, FIRST, centre(HOT_SPOTS[FIRST][name]))
        wait_red(desk, FIRST, HOT_SPOTS[FIRST][name], "the X in " + name)
    desk.move(*AWAY)
    window = framed(desk, FIRST)
    picture = settled(desk, lambda: desk.grab(shown(desk, FIRST).frame), "the first window to settle")
    if os.environ.get("ROZDILY_UPDATE_SCREENSHOT"):
        os.makedirs(os.path.dirname(README_SCREENSHOT), exist_ok=True)
        with open(README_SCREENSHOT, "wb") as out:
            subprocess.run(["pnmtopng", "-compression", "9"], input=picture.ppm(), stdout=out, check=True,
                           timeout=WAIT)
        print("wrote %s (%d x %d)" % (README_SCREENSHOT, picture.width, picture.height))
    else:
        expect(os.path.exists(README_SCREENSHOT), "no %s: ROZDILY_UPDATE_SCREENSHOT=1 makes it" % README_SCREENSHOT)
        with open(README_SCREENSHOT, "rb") as png:
            ppm = subprocess.run(["pngtopnm"], stdin=png, capture_output=True, check=True, timeout=WAIT).stdout
        committed = Image.from_ppm(ppm)
        frame_manager = subprocess.run(["icewm", "--version"], capture_output=True, text=True,
                                       timeout=WAIT).stdout
        compared = "the first window"
        if not frame_manager.startswith(README_SCREENSHOT_FRAME):
            print("only the client area is compared: %s draws another frame than %s, which drew the "
                  "committed one" % (frame_manager.split(",")[0], README_SCREENSHOT_FRAME.rstrip(",")))
            # That frame leaves another client area of the stored outer size (Debian 13's icewm 654 x
            # 736): the layout is drawn from the top left, so the stored client size of it is compared.
            expect(window.client[2] >= CLIENT_SIZE[0] and window.client[3] >= CLIENT_SIZE[1],
                   "the client area is %d x %d, less than %d x %d" % (*window.client[2:], *CLIENT_SIZE))
            picture = picture.crop(window.client[0] - window.frame[0], window.client[1] - window.frame[1],
                                   *CLIENT_SIZE)
            committed = committed.crop(*README_SCREENSHOT_CLIENT, *CLIENT_SIZE)
            compared = "its client area"
        expect((committed.width, committed.height) == (picture.width, picture.height),
               "%s is %d x %d, the committed picture %d x %d" % (compared, picture.width, picture.height,
                                                               committed.width, committed.height))
        # The drawings are decoded by this machine's libjpeg, whose inverse transforms may round a
        # colour value differently on another processor; everything a player would notice (a mark, a
        # text, a control moved by a pixel) changes values by far more than that.
        differing, worst = pixels.value_differences(picture, committed)
        print("measured: %d colour values of %s differ from the committed picture, by at most %d"
              % (differing, compared, worst))
        expect(worst <= pixels.ROUNDING, "%s no longer looks like docs/screenshot.png: %d colour values differ, "
               "by up to %d (ROZDILY_UPDATE_SCREENSHOT=1 rewrites it)" % (compared, differing, worst))
    expect(window.caption == FIRST, "grabbed %s" % window.caption)
    desk.close_window(FIRST)
    expect(desk.game_exit_code("closing the first window") == 0, "exit code after closing the first window")


