#!/usr/bin/env python3
"""Plays the real rozdily executable on its own Xvfb display under icewm, through XTEST input and screenshots."""

import argparse
import os
import re
import shutil
import signal
import subprocess
import sys
import tempfile
import time

FIRST = "Obrázek č. 1"
SECOND = "Obrázek č. 2"
WAIT = 10.0   # no single condition takes anywhere near this long on a working desktop

# Window rectangles in client coordinates (left, top, width, height), as the layouts store them.
HOT_SPOTS = {
    FIRST: {"Label8": (56, 440, 25, 25), "Label9": (80, 464, 25, 25), "Label10": (216, 504, 25, 25),
            "Label11": (328, 528, 25, 25), "Label12": (352, 456, 25, 25)},
    SECOND: {"Label8": (168, 536, 25, 33), "Label9": (120, 472, 25, 33), "Label10": (216, 672, 49, 33),
             "Label11": (320, 384, 49, 33), "Label12": (72, 520, 25, 33)},
}
BUTTON1 = (512, 384, 105, 41)
BUTTON2 = {FIRST: (512, 648, 105, 33), SECOND: (512, 656, 105, 33)}
# Where the found and not-found numbers appear once evaluated (wide enough for any digit).
FOUND_NUMBER = (552, 480, 20, 33)
NOT_FOUND_NUMBER = (552, 560, 20, 33)
INSTRUCTIONS = (500, 216, 130, 120)   # the five small instruction lines, nothing else
CONTENT_HEIGHT = 721                  # the bottom edge of the lower picture area


class Failure(Exception):
    pass


def centre(rect):
    left, top, width, height = rect
    return left + width // 2, top + height // 2


class Screenshot:
    def __init__(self, ppm):
        header = []
        pos = 0
        while len(header) < 4:
            while ppm[pos:pos + 1].isspace():
                pos += 1
            end = pos
            while not ppm[end:end + 1].isspace():
                end += 1
            header.append(ppm[pos:end])
            pos = end
        if header[0] != b"P6" or header[3] not in (b"255", b"65535"):
            raise Failure("unexpected screenshot format %r" % header)
        self.width, self.height = int(header[1]), int(header[2])
        self.pixels = ppm[pos + 1:]
        if header[3] == b"65535":
            self.pixels = self.pixels[0::2]   # big-endian samples: keep the high bytes

    def pixel(self, x, y):
        if not (0 <= x < self.width and 0 <= y < self.height):
            return None
        i = (y * self.width + x) * 3
        return tuple(self.pixels[i:i + 3])

    def region(self, left, top, width, height):
        return [self.pixel(x, y) for y in range(top, top + height) for x in range(left, left + width)]

    def red_pixels(self, left, top, width, height):
        return sum(1 for p in self.region(left, top, width, height)
                   if p and p[0] > 200 and p[1] < 80 and p[2] < 80)


class Desktop:
    """An X server, a window manager and the game, each ended by its pid whatever happens."""

    def __init__(self, executable, workdir, session_manager=False):
        self.executable = executable
        self.workdir = workdir
        self.processes = []
        self.game = None
        self.env = dict(os.environ)
        for name in ("SESSION_MANAGER", "WAYLAND_DISPLAY", "QT_QPA_PLATFORM", "QT_QPA_PLATFORMTHEME"):
            self.env.pop(name, None)
        home = os.path.join(workdir, "home")
        runtime = os.path.join(workdir, "runtime")
        os.makedirs(home)
        os.makedirs(runtime, mode=0o700)
        self.env.update(HOME=home, XDG_RUNTIME_DIR=runtime, LANG="C.UTF-8", LC_ALL="C.UTF-8",
                        XDG_CONFIG_HOME=os.path.join(home, ".config"))
        self._start_x()
        self._start_window_manager()
        if session_manager:
            self._start_session_manager()

    # --- processes -----------------------------------------------------------------------

    def spawn(self, argv, **kwargs):
        process = subprocess.Popen(argv, env=self.env, stdin=subprocess.DEVNULL, **kwargs)
        self.processes.append(process)
        return process

    def _start_x(self):
        read_end, write_end = os.pipe()
        self.spawn(["Xvfb", "-displayfd", str(write_end), "-screen", "0", "1280x1024x24", "-dpi", "96",
                    "-nolisten", "tcp", "-noreset"],
                   pass_fds=(write_end,), stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL)
        os.close(write_end)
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
        self.env["DISPLAY"] = ":" + number.decode().strip()

    def _start_window_manager(self):
        self.spawn(["icewm"], stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL)
        self.wait(lambda: "window id" in self.tool(["xprop", "-root", "_NET_SUPPORTING_WM_CHECK"], check=False),
                  "icewm to manage the screen")

    def _start_session_manager(self):
        # xsm starts what .xsmstartup lists; here only a line that tells us its address.
        address_file = os.path.join(self.workdir, "session-manager")
        with open(os.path.join(self.env["HOME"], ".xsmstartup"), "w") as startup:
            startup.write("sh -c 'echo \"$SESSION_MANAGER\" > %s'\n" % address_file)
        self.xsm = self.spawn(["xsm"], stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL)
        self.wait(lambda: os.path.exists(address_file) and open(address_file).read().strip(),
                  "xsm to start its session")
        self.env["SESSION_MANAGER"] = open(address_file).read().strip()
        self.wait(lambda: self.viewable("xsm: .*"), "xsm's window")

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

    def end_session(self):
        """Logs out as the user does in xsm: Shutdown, With Checkpoint, a session name, Shutdown."""
        main = self.viewable("xsm: .*")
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
        dialog = self.wait(lambda: self.viewable("Shutdown"), "xsm's shutdown dialog")
        parts = self.widgets(dialog)
        name_field = max((r for r in parts if r[1] == min(p[1] for p in parts)), key=lambda r: r[0])
        self.move(*centre(name_field))
        self.tool(["xdotool", "click", "1"])
        self.tool(["xdotool", "type", "--delay", "20", "hra"])
        confirm = min((r for r in parts if r[1] == max(p[1] for p in parts)), key=lambda r: r[0])
        self.move(*centre(confirm))
        self.tool(["xdotool", "click", "1"])

    def start_game(self, extra_env=None):
        env = dict(self.env, QT_QPA_PLATFORM="xcb")
        env.pop("FONTCONFIG_FILE", None)
        env.update(extra_env or {})
        self.game = subprocess.Popen([self.executable], env=env, stdin=subprocess.DEVNULL,
                                     stdout=subprocess.PIPE, stderr=subprocess.STDOUT)
        self.processes.append(self.game)
        self.wait(lambda: self.viewable(FIRST), "the first window to be mapped")
        self.wait(lambda: self.active_name() == FIRST, "the first window to become active")
        return self.game

    def game_exit_code(self):
        try:
            code = self.game.wait(timeout=WAIT)
        except subprocess.TimeoutExpired:
            raise Failure("the game did not end")
        if code != 0:
            print("the game ended with exit code %d" % code, file=sys.stderr)
        return code

    def close(self):
        for process in reversed(self.processes):
            if process.poll() is None:
                process.terminate()
                try:
                    process.wait(timeout=3)
                except subprocess.TimeoutExpired:
                    process.kill()
                    process.wait()
        if self.game and self.game.stdout:
            output = self.game.stdout.read().decode(errors="replace")
            self.game.stdout.close()
            return output
        return ""

    # --- looking at the desktop ----------------------------------------------------------

    def tool(self, argv, check=True):
        result = subprocess.run(argv, env=self.env, stdin=subprocess.DEVNULL, capture_output=True, timeout=WAIT)
        if check and result.returncode != 0:
            raise Failure("%s failed: %s" % (" ".join(argv), result.stderr.decode(errors="replace").strip()))
        return result.stdout.decode(errors="replace")

    def wait(self, condition, what, timeout=WAIT):
        deadline = time.monotonic() + timeout
        while True:
            value = condition()
            if value:
                return value
            if time.monotonic() > deadline:
                raise Failure("timed out waiting for " + what)
            time.sleep(0.05)   # polling interval, not a wait for anything in particular

    def windows_named(self, name):
        out = self.tool(["xdotool", "search", "--name", "^%s$" % name], check=False)
        return [int(w) for w in out.split()]

    def managed(self):
        out = self.tool(["xprop", "-root", "-notype", "_NET_CLIENT_LIST"], check=False)
        return {int(w.strip(), 16) for w in out.partition("#")[2].split(",") if w.strip()}

    def window_info(self, window):
        info = {}
        for line in self.tool(["xwininfo", "-id", str(window)], check=False).splitlines():
            key, _, value = line.strip().partition(":")
            info[key.strip()] = value.strip()
        return info

    def viewable(self, name):
        """The window of that name if it is on the screen, else None."""
        for window in self.windows_named(name):
            if self.window_info(window).get("Map State") == "IsViewable":
                return window
        return None

    def nowhere(self, name):
        """Neither mapped nor known to the window manager (so not in the taskbar either)."""
        managed = self.managed()
        return all(self.window_info(w).get("Map State") != "IsViewable" and w not in managed
                   for w in self.windows_named(name))

    def active_name(self):
        window = self.tool(["xdotool", "getactivewindow"], check=False).strip()
        return self.tool(["xdotool", "getwindowname", window], check=False).strip() if window else ""

    def origin(self, name):
        window = self.wait(lambda: self.viewable(name), name + " on the screen")
        info = self.window_info(window)
        return int(info["Absolute upper-left X"]), int(info["Absolute upper-left Y"])

    def client_size(self, name):
        info = self.window_info(self.wait(lambda: self.viewable(name), name + " on the screen"))
        return int(info["Width"]), int(info["Height"])

    def screenshot(self):
        xwd = subprocess.run(["xwd", "-root", "-silent"], env=self.env, capture_output=True, timeout=WAIT, check=True)
        ppm = subprocess.run(["xwdtopnm"], input=xwd.stdout, capture_output=True, timeout=WAIT, check=True)
        return Screenshot(ppm.stdout)

    def on_screen(self, name, rect, scroll=(0, 0)):
        x, y = self.origin(name)
        return rect[0] + x - scroll[0], rect[1] + y - scroll[1], rect[2], rect[3]

    # --- playing -------------------------------------------------------------------------

    def move(self, x, y):
        # xdotool's --sync waits for the pointer to move, which it never does when already there.
        where = dict(item.split(":") for item in self.tool(["xdotool", "getmouselocation"]).split() if ":" in item)
        if (int(where["x"]), int(where["y"])) != (x, y):
            self.tool(["xdotool", "mousemove", "--sync", str(x), str(y)])

    def click(self, name, point, scroll=(0, 0), button=1):
        x, y = self.origin(name)
        self.move(x + point[0] - scroll[0], y + point[1] - scroll[1])
        self.tool(["xdotool", "click", str(button)])

    def key(self, *keys):
        self.tool(["xdotool", "key", "--delay", "20"] + list(keys))

    def wait_red(self, name, rect, what, scroll=(0, 0)):
        screen_rect = self.on_screen(name, rect, scroll)
        self.wait(lambda: self.screenshot().red_pixels(*screen_rect) > 10, what)


# --- the cases -----------------------------------------------------------------------------

def expect(condition, message):
    if not condition:
        raise Failure(message)


def evaluation_shown(desk, name):
    shot = desk.screenshot()
    return (shot.red_pixels(*desk.on_screen(name, FOUND_NUMBER)) > 10
            and shot.red_pixels(*desk.on_screen(name, NOT_FOUND_NUMBER)) > 10)


PICTURES = {FIRST: ("form2-upper.jpg", "form2-lower.jpg"), SECOND: ("form1-upper.jpg", "form1-lower.jpg")}
AREA = (481, 361)          # each picture area's size; the lower one starts at row 360
BARE_POINT = (640, 8)      # a point of the client area that no control covers


def decoded(desk, name):
    result = subprocess.run([desk.decoder, os.path.join(desk.pictures, name)], capture_output=True, timeout=WAIT)
    if result.returncode != 0:
        raise Failure("decoding %s: %s" % (name, result.stderr.decode(errors="replace").strip()))
    return Screenshot(result.stdout)


def expected_areas(upper, lower, window_colour):
    """Both picture areas as the window must show them: each drawing at 1:1 from its area's
    top left, clipped to the area, the lower one painted last; the window colour elsewhere."""
    width, height = AREA
    rows = []
    for y in range(360 + height):
        row = []
        for x in range(width):
            if y >= 360 and x < lower.width and y - 360 < lower.height:
                row.append(lower.pixel(x, y - 360))
            elif y < height and x < upper.width and y < upper.height and y < 360:
                row.append(upper.pixel(x, y))
            else:
                row.append(window_colour)
        rows.append(row)
    return [p for row in rows for p in row]


def compare_areas(desk, name):
    upper, lower = (decoded(desk, picture) for picture in PICTURES[name])
    x, y = desk.origin(name)
    rect = (x, y, AREA[0], 360 + AREA[1])
    last = {}

    def matches():
        shot = desk.screenshot()
        colour = shot.pixel(x + BARE_POINT[0], y + BARE_POINT[1])
        expected = expected_areas(upper, lower, colour)
        actual = shot.region(*rect)
        wrong = [i for i, (a, e) in enumerate(zip(actual, expected)) if a != e]
        last.update(count=len(wrong), first=wrong[:5], actual=actual, expected=expected)
        return not wrong

    try:
        desk.wait(matches, "the picture areas of %s to show the drawings" % name)
    except Failure:
        details = ", ".join("(%d,%d) shows %s instead of %s" % (i % AREA[0], i // AREA[0], last["actual"][i],
                                                               last["expected"][i]) for i in last["first"])
        raise Failure("%d pixels of %s's picture areas differ: %s" % (last["count"], name, details))


def next_picture(desk):
    desk.click(FIRST, centre(BUTTON2[FIRST]))
    desk.wait(lambda: desk.viewable(SECOND) and desk.nowhere(FIRST), "only the second window on the screen")
    desk.wait(lambda: desk.active_name() == SECOND, "the second window to become active")


def case_start(desk):
    desk.start_game()
    expect(desk.nowhere(SECOND), "the second window is on the screen or in the taskbar at start")
    expect(desk.active_name() == FIRST, "the first window is not the active one")
    shot = desk.screenshot()
    expect(shot.red_pixels(*desk.on_screen(FIRST, FOUND_NUMBER)) == 0, "an evaluation is shown before any")
    # The focus is on Hodnocení, so Return evaluates.
    desk.key("Return")
    desk.wait(lambda: evaluation_shown(desk, FIRST), "Return to show the evaluation")
    expect(desk.nowhere(SECOND), "the second window appeared")
    desk.key("alt+F4")
    expect(desk.game_exit_code() == 0, "exit code after Alt+F4")


def case_hot_spots(desk):
    desk.start_game()
    spots = HOT_SPOTS[FIRST]
    before = desk.screenshot()
    # A miss beside a hot spot changes nothing on the screen.
    left, top, width, height = spots["Label10"]
    desk.click(FIRST, (left + width, top + height))
    expect(desk.screenshot().region(*desk.on_screen(FIRST, (0, 360, 481, 361)))
           == before.region(*desk.on_screen(FIRST, (0, 360, 481, 361))), "a click beside a hot spot changed the picture")
    # Pixel (80, 464) is shared by Label8 and Label9; the later one, Label9, takes it.
    for name, point in (("Label10", centre(spots["Label10"])), ("Label9", (80, 464)),
                        ("Label12", (spots["Label12"][0], spots["Label12"][1]))):
        desk.click(FIRST, point)
        desk.wait_red(FIRST, spots[name], "the X in " + name)
    # The right and middle buttons give no click; a double click marks once.
    desk.click(FIRST, centre(spots["Label11"]), button=3)
    desk.click(FIRST, centre(spots["Label11"]), button=2)
    # Events arrive in order: once Return's evaluation shows, the clicks before it are handled.
    desk.key("Return")
    desk.wait(lambda: evaluation_shown(desk, FIRST), "Return to show the evaluation")
    expect(desk.screenshot().red_pixels(*desk.on_screen(FIRST, spots["Label11"])) == 0,
           "a right or middle click marked Label11")
    desk.tool(["xdotool", "click", "--repeat", "2", "--delay", "60", "1"])   # still over Label11
    desk.wait_red(FIRST, spots["Label11"], "the X in Label11 after a double click")
    if os.environ.get("ROZDILY_E2E_SCREENSHOT"):
        with open(os.environ["ROZDILY_E2E_SCREENSHOT"], "wb") as out:
            out.write(subprocess.run(["xwd", "-root", "-silent"], env=desk.env, capture_output=True).stdout)
    shot = desk.screenshot()
    for name in ("Label8",):
        rect = spots[name]
        # Label8 shares its bottom right pixel with Label9.
        inner = (rect[0], rect[1], rect[2] - 1, rect[3] - 1)
        expect(shot.red_pixels(*desk.on_screen(FIRST, inner)) == 0, name + " shows a mark it was never given")
    # Clicking a marked spot again changes nothing.
    desk.click(FIRST, centre(spots["Label10"]))
    desk.click(FIRST, centre(BUTTON1))
    desk.wait(lambda: evaluation_shown(desk, FIRST), "the evaluation")
    next_picture(desk)
    desk.click(SECOND, centre(HOT_SPOTS[SECOND]["Label11"]))
    desk.wait_red(SECOND, HOT_SPOTS[SECOND]["Label11"], "the X in the second window's Label11")
    shot = desk.screenshot()
    for name in ("Label8", "Label9", "Label10", "Label12"):
        expect(shot.red_pixels(*desk.on_screen(SECOND, HOT_SPOTS[SECOND][name])) == 0,
               "the second window's %s is marked" % name)
    expect(shot.red_pixels(*desk.on_screen(SECOND, FOUND_NUMBER)) == 0, "the second window shows an evaluation")
    desk.click(SECOND, centre(BUTTON2[SECOND]))
    expect(desk.game_exit_code() == 0, "exit code after Konec")


def case_next(desk):
    desk.start_game()
    next_picture(desk)
    # The second window opens with the focus on its own Hodnocení.
    desk.key("Return")
    desk.wait(lambda: evaluation_shown(desk, SECOND), "Return to evaluate in the second window")
    expect(desk.nowhere(FIRST), "the first window came back")
    desk.key("Tab", "space")
    expect(desk.game_exit_code() == 0, "exit code after Tab and Space on Konec")


def case_minimize(desk):
    desk.start_game()
    # icewm minimises the active window on Alt+F9; the taskbar (here wmctrl) brings it back.
    desk.key("alt+F9")
    desk.wait(lambda: not desk.viewable(FIRST), "the first window to be minimised")
    desk.tool(["wmctrl", "-a", FIRST])
    desk.wait(lambda: desk.viewable(FIRST), "the first window to be restored")
    expect(desk.nowhere(SECOND), "restoring the first window showed the second")
    desk.wait(lambda: desk.active_name() == FIRST, "the first window to be active again")
    next_picture(desk)
    desk.key("alt+F9")
    desk.wait(lambda: not desk.viewable(SECOND), "the second window to be minimised")
    desk.tool(["wmctrl", "-a", SECOND])
    desk.wait(lambda: desk.viewable(SECOND), "the second window to be restored")
    desk.wait(lambda: desk.active_name() == SECOND, "the second window to be active again")
    expect(desk.nowhere(FIRST), "restoring brought back the first window")
    # The focus is where it was: on Hodnocení.
    desk.key("Return")
    desk.wait(lambda: evaluation_shown(desk, SECOND), "Return to evaluate after restoring")
    desk.click(SECOND, centre(BUTTON2[SECOND]))
    expect(desk.game_exit_code() == 0, "exit code after Konec")


def case_scroll(desk):
    desk.start_game()
    next_picture(desk)
    before = desk.screenshot()
    instructions = before.region(*desk.on_screen(SECOND, INSTRUCTIONS))
    width, _ = desk.client_size(SECOND)
    height = 600
    desk.tool(["wmctrl", "-r", SECOND, "-e", "0,-1,-1,%d,%d" % (width, height)])
    desk.wait(lambda: desk.client_size(SECOND)[1] == height, "the second window to take its new height")
    # The wheel over the content scrolls it down to its end.
    x, y = desk.origin(SECOND)
    offset = CONTENT_HEIGHT - height
    scrolled = lambda: desk.screenshot().region(*desk.on_screen(SECOND, INSTRUCTIONS, (0, offset))) == instructions
    deadline = time.monotonic() + WAIT
    while not scrolled():
        if time.monotonic() > deadline:
            raise Failure("the wheel did not scroll the content to its end, %d px up" % offset)
        desk.move(x + 300, y + 300)
        desk.tool(["xdotool", "click", "5"])
    # A scroll bar stands at the right edge, where the window colour would be.
    shot = desk.screenshot()
    bar = desk.on_screen(SECOND, (width - 12, 0, 12, height))
    colours = set(shot.region(*bar))
    expect(len(colours) > 1, "no vertical scroll bar")
    # Clicks follow the scrolled content.
    spot = HOT_SPOTS[SECOND]["Label10"]
    desk.click(SECOND, centre(spot), (0, offset))
    desk.wait_red(SECOND, spot, "the X in the scrolled Label10", (0, offset))
    desk.click(SECOND, centre(BUTTON2[SECOND]), (0, offset))
    expect(desk.game_exit_code() == 0, "exit code after Konec in the scrolled window")


def case_pictures(desk):
    desk.start_game()
    compare_areas(desk, FIRST)
    next_picture(desk)
    compare_areas(desk, SECOND)
    desk.click(SECOND, centre(BUTTON2[SECOND]))
    expect(desk.game_exit_code() == 0, "exit code after Konec")


HOSTILE_FONTCONFIG = os.path.join(os.path.dirname(os.path.abspath(__file__)), "..", "fixtures", "hostile-fontconfig")
AWAY = (1279, 1)   # a point of the screen that no window of the game covers


def client_grab(desk, name):
    x, y = desk.origin(name)
    width, height = desk.client_size(name)
    return desk.screenshot().region(x, y, width, height)


def grab_when(desk, name, expected):
    """The window's client area once it has stopped changing, or once it shows expected."""
    last = []

    def settled():
        grab = client_grab(desk, name)
        done = grab == expected if expected is not None else bool(last) and grab == last[0]
        last[:] = [grab]
        return done

    try:
        desk.wait(settled, "%s to settle" % name)
    except Failure:
        if expected is None:
            raise
        wrong = sum(1 for a, e in zip(last[0], expected) if a != e) + abs(len(last[0]) - len(expected))
        raise Failure("%d pixels of %s differ from a start with the plain font configuration" % (wrong, name))
    return last[0]


def play_for_grabs(desk, env, expected=(None, None)):
    """Both windows with every text showing (evaluated), grabbed with the pointer away."""
    desk.move(*AWAY)
    desk.start_game(env)
    grabs = []
    for name, want in zip((FIRST, SECOND), expected):
        if name == SECOND:
            next_picture(desk)
            desk.move(*AWAY)
        compare_areas(desk, name)
        desk.key("Return")
        desk.wait(lambda: evaluation_shown(desk, name), "Return to show the evaluation in " + name)
        grabs.append(grab_when(desk, name, want))
    desk.click(SECOND, centre(BUTTON2[SECOND]))
    expect(desk.game_exit_code() == 0, "exit code after Konec")
    return grabs


def case_fonts(desk):
    plain = play_for_grabs(desk, {})
    hostile = {"XDG_CONFIG_HOME": os.path.join(HOSTILE_FONTCONFIG, "config"),
               "FONTCONFIG_FILE": os.path.join(HOSTILE_FONTCONFIG, "fonts.conf")}
    play_for_grabs(desk, hostile, plain)


def case_end_session(desk):
    desk.start_game()
    # The game has joined the session once its client leader carries the session's client id.
    window = desk.viewable(FIRST)
    leader = desk.tool(["xprop", "-id", str(window), "WM_CLIENT_LEADER"]).split()[-1]
    desk.wait(lambda: "SM_CLIENT_ID(STRING) =" in desk.tool(["xprop", "-id", leader, "SM_CLIENT_ID"], check=False),
              "the game to register with xsm")
    next_picture(desk)
    desk.end_session()
    expect(desk.game_exit_code() == 0, "exit code after the session ended")


def case_end_konec(desk):
    desk.start_game()
    next_picture(desk)
    desk.click(SECOND, centre(BUTTON2[SECOND]))
    expect(desk.game_exit_code() == 0, "exit code after Konec")


def case_end_close_first(desk):
    desk.start_game()
    desk.tool(["wmctrl", "-c", FIRST])   # _NET_CLOSE_WINDOW, as the close box
    expect(desk.game_exit_code() == 0, "exit code after closing the first window")


def case_end_alt_f4(desk):
    desk.start_game()
    desk.key("alt+F4")
    expect(desk.game_exit_code() == 0, "exit code after Alt+F4")


def case_end_close_second(desk):
    desk.start_game()
    next_picture(desk)
    desk.tool(["wmctrl", "-c", SECOND])
    expect(desk.game_exit_code() == 0, "exit code after closing the second window")
    expect(desk.nowhere(FIRST) and desk.nowhere(SECOND), "a window is left")


def case_end_signal(desk, number):
    desk.start_game()
    next_picture(desk)
    desk.game.send_signal(number)
    expect(desk.game_exit_code() == 0, "exit code after signal %d" % number)


CASES = {
    "start": case_start,
    "hot-spots": case_hot_spots,
    "next": case_next,
    "minimize": case_minimize,
    "scroll": case_scroll,
    "pictures": case_pictures,
    "fonts": case_fonts,
    "end-konec": case_end_konec,
    "end-close-first": case_end_close_first,
    "end-alt-f4": case_end_alt_f4,
    "end-close-second": case_end_close_second,
    "end-sigterm": lambda desk: case_end_signal(desk, signal.SIGTERM),
    "end-sighup": lambda desk: case_end_signal(desk, signal.SIGHUP),
    "end-session": case_end_session,
}


def main():
    parser = argparse.ArgumentParser(description=__doc__)
    parser.add_argument("--executable", required=True)
    parser.add_argument("--decoder", required=True, help="decode_picture, the game's decoder as a tool")
    parser.add_argument("--pictures", required=True, help="the directory of the embedded drawings")
    parser.add_argument("case", choices=sorted(CASES))
    args = parser.parse_args()
    tools = ["Xvfb", "icewm", "xdotool", "wmctrl", "xprop", "xwininfo", "xwd", "xwdtopnm"]
    if args.case == "end-session":
        tools += ["xsm", "iceauth"]
    for tool in tools:
        if not shutil.which(tool):
            print("missing tool: " + tool, file=sys.stderr)
            return 2
    # Stopped from outside (a CTest timeout, Ctrl+C): still end what was started.
    def stop(number, _frame):
        raise Failure("stopped by signal %d" % number)
    signal.signal(signal.SIGTERM, stop)
    signal.signal(signal.SIGINT, stop)
    workdir = tempfile.mkdtemp(prefix="rozdily-e2e-")
    desk = None
    try:
        desk = Desktop(os.path.abspath(args.executable), workdir, session_manager=args.case == "end-session")
        desk.decoder = os.path.abspath(args.decoder)
        desk.pictures = os.path.abspath(args.pictures)
        CASES[args.case](desk)
        print("PASS " + args.case)
        return 0
    except (Failure, subprocess.SubprocessError, OSError) as failure:
        print("FAIL %s: %s" % (args.case, failure), file=sys.stderr)
        return 1
    finally:
        output = desk.close() if desk else ""
        if output.strip():
            print("--- the game's output ---\n" + output)
        shutil.rmtree(workdir, ignore_errors=True)


if __name__ == "__main__":
    sys.exit(main())
