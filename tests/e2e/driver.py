#!/usr/bin/env python3
"""Plays the real rozdily executable on its own Xvfb display under icewm, through XTEST input and screenshots."""

import argparse
import json
import math
import os
import re
import select
import shutil
import signal
import subprocess
import sys
import tempfile
import threading
import time

FIRST = "Obrázek č. 1"
SECOND = "Obrázek č. 2"
WAIT = 10.0   # no single condition takes anywhere near this long on a working desktop


def read_hot_spots():
    """The hot-spot rectangles of tests/hot-spots.json, the table the C++ tests check too, by caption and name."""
    with open(os.path.join(os.path.dirname(os.path.abspath(__file__)), "..", "hot-spots.json"), encoding="utf-8") as f:
        golden = json.load(f)
    return {caption: {spot["name"]: (spot["left"], spot["top"], spot["width"], spot["height"]) for spot in golden[name]}
            for caption, name in ((FIRST, "Form2"), (SECOND, "Form1"))}


# Window rectangles in client coordinates (left, top, width, height), as the layouts store them;
# the hot spots' from the golden table.
HOT_SPOTS = read_hot_spots()
BUTTON1 = (512, 384, 105, 41)
BUTTON2 = {FIRST: (512, 648, 105, 33), SECOND: (512, 656, 105, 33)}
# Where the found and not-found numbers appear once evaluated (wide enough for any digit).
FOUND_NUMBER = (552, 480, 20, 33)
NOT_FOUND_NUMBER = (552, 560, 20, 33)
INSTRUCTIONS = (500, 216, 130, 120)   # the five small instruction lines, nothing else
CONTENT_HEIGHT = 721                  # the bottom edge of the lower picture area
DIFFERENCES = 5                       # in each picture pair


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

    def __init__(self, executable, workdir, session_manager=False, screen=(1280, 1024), game_env=None, xft_dpi=None):
        self.executable = executable
        self.screen_size = screen
        self.game_env = dict(game_env or {})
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
        if xft_dpi:
            # As a desktop's display settings do: Qt takes its pixel ratio from Xft.dpi / 96.
            subprocess.run(["xrdb", "-merge"], input=b"Xft.dpi: %d\n" % xft_dpi, env=self.env, timeout=WAIT,
                           check=True)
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
        self.spawn(["Xvfb", "-displayfd", str(write_end), "-screen", "0", "%dx%dx24" % self.screen_size, "-dpi", "96",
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
        env = dict(self.env, QT_QPA_PLATFORM="xcb", **self.game_env)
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

    def frame_of(self, window):
        """The window manager's frame around a client: its ancestor that is a child of the root."""
        while True:
            info = self.tool(["xwininfo", "-tree", "-id", str(window)])
            root = int(re.search(r"Root window id: (0x[0-9a-f]+)", info).group(1), 16)
            parent = int(re.search(r"Parent window id: (0x[0-9a-f]+)", info).group(1), 16)
            if parent == root:
                return window
            window = parent

    def frame_extents(self, window):
        out = self.tool(["xprop", "-id", str(window), "_NET_FRAME_EXTENTS"], check=False)
        numbers = [int(n) for n in re.findall(r"\d+", out.partition("=")[2])]
        return tuple(numbers) if len(numbers) == 4 else None

    def work_area(self):
        out = self.tool(["xprop", "-root", "_NET_WORKAREA"])
        return tuple(int(n) for n in re.findall(r"\d+", out.partition("=")[2])[:4])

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
    # The window manager tells its frame: with it, the window has the stored outer size.
    window = desk.viewable(FIRST)
    extents = desk.wait(lambda: desk.frame_extents(window), "the frame extents of the first window")

    def outer():
        width, height = desk.client_size(FIRST)
        return width + extents[0] + extents[1], height + extents[2] + extents[3]
    try:
        desk.wait(lambda: outer() == (662, 764), "the first window's outer size to be 662 x 764")
    except Failure:
        raise Failure("the first window's outer size is %d x %d, not 662 x 764" % outer())
    print("measured: X11 (icewm) at ratio 1: client area %d x %d, frame %s" % (desk.client_size(FIRST) + (extents,)))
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


class MoveOnWatch:
    """Watches the X server, on a connection of its own, while the player moves on: when the first
    window's client is unmapped, and when each new top-level window is first drawn into (the
    DAMAGE extension reports every drawing into a window, whoever draws)."""

    def __init__(self, display_name, first_client):
        from Xlib import X, display
        from Xlib.ext import damage
        self.X, self.damage = X, damage
        self.display = display.Display(display_name)
        if not self.display.has_extension("DAMAGE"):
            raise Failure("the X server has no DAMAGE extension")
        self.display.damage_query_version()
        self.root = self.display.screen().root
        self.first = first_client
        self.events = []   # (what, window id, monotonic seconds)
        self.root.change_attributes(event_mask=X.SubstructureNotifyMask)
        self.display.create_resource_object("window", first_client).change_attributes(
            event_mask=X.StructureNotifyMask)
        self.display.sync()
        self.stopping = False
        self.error = None
        self.thread = threading.Thread(target=self._run, daemon=True)
        self.thread.start()

    def _run(self):
        try:
            while not self.stopping:
                if not self.display.pending_events():
                    select.select([self.display.fileno()], [], [], 0.02)
                    continue
                event = self.display.next_event()
                now = time.monotonic()
                if event.type == self.X.CreateNotify and event.parent.id == self.root.id:
                    # Before the window manager maps it: its first drawing cannot come earlier.
                    event.window.damage_create(self.damage.DamageReportNonEmpty)
                    self.display.flush()
                elif event.type == self.X.UnmapNotify and event.window.id == self.first:
                    self.events.append(("unmapped", self.first, now))
                elif event.type in (self.X.MapNotify, self.X.UnmapNotify, self.X.DestroyNotify) \
                        and event.event.id == self.root.id:
                    # The window manager's frames, straight on the root window.
                    kind = {self.X.MapNotify: "frame mapped"}.get(event.type, "frame gone")
                    self.events.append((kind, event.window.id, now))
                elif event.__class__.__name__ == "DamageNotify":
                    if not any(e[0] == "drawn" and e[1] == event.drawable.id for e in self.events):
                        self.events.append(("drawn", event.drawable.id, now))
        except Exception as error:   # reported by stop(), in the test's own thread
            self.error = error

    def stop(self):
        self.stopping = True
        self.thread.join(timeout=WAIT)
        self.display.close()
        if self.error:
            raise Failure("watching the X server: %s" % self.error)

    def moment(self, what, window):
        return next((t for e, w, t in self.events if e == what and w == window), None)


def case_next_order(desk):
    """The first window is unmapped only once the second has been drawn into, and the window
    manager maps the second's frame before it takes the first's away."""
    desk.start_game()
    first = desk.viewable(FIRST)
    first_frame = desk.frame_of(first)
    watch = MoveOnWatch(desk.env["DISPLAY"], first)
    try:
        next_picture(desk)
        second = desk.viewable(SECOND)
        second_frame = desk.frame_of(second)
        desk.key("Return")
        desk.wait(lambda: evaluation_shown(desk, SECOND), "Return to evaluate in the second window")
    finally:
        watch.stop()
    drawn, unmapped = watch.moment("drawn", second), watch.moment("unmapped", first)
    expect(drawn is not None, "no drawing into the second window seen: %s" % watch.events)
    expect(unmapped is not None, "the first window was not unmapped: %s" % watch.events)
    print("measured: X11, the second window first drawn %.1f ms before the first was unmapped"
          % ((unmapped - drawn) * 1000))
    expect(drawn < unmapped, "the first window was unmapped before the second was drawn: %s" % watch.events)
    frame_mapped, frame_gone = watch.moment("frame mapped", second_frame), watch.moment("frame gone", first_frame)
    expect(frame_mapped is not None and frame_gone is not None,
           "the frames' map and unmap not seen: %s" % watch.events)
    expect(frame_mapped < frame_gone, "the first window's frame went before the second's was mapped: %s"
           % watch.events)
    desk.key("Tab", "space")
    expect(desk.game_exit_code() == 0, "exit code after Konec")


# --- high-density screens ------------------------------------------------------------------

def device(value, ratio):
    """A logical coordinate in device pixels, rounded as Qt rounds it."""
    return int(math.floor(value * ratio + 0.5))


def shown_size(name, decoded_upper):
    """How much of each drawing both areas show, in logical pixels: the upper area's rows end
    where the lower area begins."""
    return min(AREA[0], decoded_upper.width), min(360, decoded_upper.height)


def differences_on_screen(shot, origin, ratio, size):
    """The boxes, in device pixels of the lower drawing, where the two drawings on the screen
    differ strongly: one per difference."""
    x0, y0 = origin
    lower = device(360, ratio)
    width, height = device(size[0] - 1, ratio), device(size[1] - 1, ratio)
    points = []
    for y in range(height):
        up = shot.region(x0, y0 + y, width, 1)
        down = shot.region(x0, y0 + lower + y, width, 1)
        points.extend((x, y) for x, (a, b) in enumerate(zip(up, down))
                      if max(abs(a[0] - b[0]), abs(a[1] - b[1]), abs(a[2] - b[2])) >= 96)
    # Points closer than a few logical pixels belong to one change.
    return changed_boxes(points, max(1, device(6, ratio)))


def changed_boxes(points, cell):
    """The bounding boxes (left, top, right, bottom) of the groups of changed points, a group
    holding the points that lie in touching cells of cell x cell pixels: one box a change."""
    cells = {}
    for x, y in points:
        cells.setdefault((x // cell, y // cell), []).append((x, y))
    boxes, seen = [], set()
    for start in cells:
        if start in seen:
            continue
        seen.add(start)
        stack, members = [start], []
        while stack:
            cx, cy = stack.pop()
            members.extend(cells[(cx, cy)])
            for nx in (cx - 1, cx, cx + 1):
                for ny in (cy - 1, cy, cy + 1):
                    if (nx, ny) in cells and (nx, ny) not in seen:
                        seen.add((nx, ny))
                        stack.append((nx, ny))
        xs, ys = [p[0] for p in members], [p[1] for p in members]
        boxes.append((min(xs), min(ys), max(xs), max(ys)))
    return sorted(boxes)


def scale_nearest(row, ratio, length, phase):
    return [row[min(len(row) - 1, int((d + phase) / ratio))] for d in range(length)]


def scale_area(row, ratio, length):
    """Each device pixel the average of the drawing pixels it covers, weighted by how much."""
    out = []
    for d in range(length):
        start, end = d / ratio, (d + 1) / ratio
        total = weight = 0.0
        i = int(start)
        while i < end and i < len(row):
            overlap = min(end, i + 1) - max(start, i)
            total += row[i] * overlap
            weight += overlap
            i += 1
        out.append(total / weight)
    return out


def scaled_reference(grey, size, scale):
    """A drawing's grey rows scaled, across then down."""
    across = [scale(row, size[0]) for row in grey]
    columns = [scale([row[x] for row in across], size[1]) for x in range(size[0])]
    return [[columns[x][y] for x in range(size[0])] for y in range(size[1])]


def smoothness(desk, name, ratio, origin, shot):
    """How a part of the upper drawing on the screen relates to the decoded drawing: its mean grey
    distance to an area-averaging scaling, its least distance to a nearest-pixel scaling (of either
    sampling phase), and the share of its device pixels near strokes that are exact copies of one
    of the drawing pixels around them (all of them for any nearest-pixel scaling, few when smoothed)."""
    upper = decoded(desk, PICTURES[name][0])
    part = (200, 200)   # logical pixels from the top left: enough strokes, quick to compare
    grey = [[upper.pixel(x, y)[0] for x in range(part[0])] for y in range(part[1])]
    size = (device(part[0], ratio) - 2, device(part[1], ratio) - 2)
    screen = [[p[0] for p in shot.region(origin[0], origin[1] + y, size[0], 1)] for y in range(size[1])]

    def distance(reference):
        return sum(abs(a - b) for row_a, row_b in zip(screen, reference) for a, b in zip(row_a, row_b)) / (
            size[0] * size[1])

    to_smooth = distance(scaled_reference(grey, size, lambda row, n: scale_area(row, ratio, n)))
    to_nearest = min(distance(scaled_reference(grey, size, lambda row, n: scale_nearest(row, ratio, n, phase)))
                     for phase in (0.0, 0.5))
    near = copied = 0
    for dy, row in enumerate(screen):
        sy = int(dy / ratio)
        for dx, value in enumerate(row):
            sx = int(dx / ratio)
            around = [grey[y][x] for y in (sy - 1, sy, sy + 1) for x in (sx - 1, sx, sx + 1)
                      if 0 <= x < part[0] and 0 <= y < part[1]]
            if max(around) - min(around) < 64:
                continue   # flat: any scaling copies it
            near += 1
            copied += any(abs(value - a) <= 1 for a in around)
    return to_smooth, to_nearest, copied / max(1, near)


def play_scaled_window(desk, name, ratio):
    origin = desk.origin(name)
    width, height = desk.client_size(name)
    print("measured: %s at ratio %g: client area %d x %d device pixels" % (name, ratio, width, height))
    upper = decoded(desk, PICTURES[name][0])
    size = shown_size(name, upper)
    compare_areas_wait = lambda: desk.screenshot().pixel(origin[0] + 1, origin[1] + device(360, ratio) + 1)
    desk.wait(compare_areas_wait, "the drawings of %s" % name)
    shot = desk.screenshot()
    to_smooth, to_nearest, copied = smoothness(desk, name, ratio, origin, shot)
    print("measured: %s at ratio %g: grey distance to a smooth scaling %.2f, to the nearest pixels %.2f; "
          "%.0f %% of the device pixels near strokes copied" % (name, ratio, to_smooth, to_nearest, 100 * copied))
    expect(to_smooth < to_nearest, "the drawing on the screen is closer to a nearest-pixel scaling (%.2f) than to "
                                   "a smooth one (%.2f)" % (to_nearest, to_smooth))
    expect(copied < 0.5, "%.0f %% of the device pixels near strokes are copies of drawing pixels: not smoothed"
           % (100 * copied))
    boxes = differences_on_screen(shot, origin, ratio, size)
    expect(len(boxes) == DIFFERENCES, "%d differences on the screen instead of %d: %s" % (len(boxes), DIFFERENCES,
                                                                                         boxes))
    lower = device(360, ratio)
    marked = []
    for left, top, right, bottom in boxes:
        cx, cy = (left + right) // 2, (top + bottom) // 2
        # Where that point lies in the layout, and the hot spot there.
        lx, ly = cx / ratio, 360 + cy / ratio
        spots = [spot for spot, (x, y, w, h) in HOT_SPOTS[name].items() if x <= lx < x + w and y <= ly < y + h]
        expect(len(spots) == 1, "the difference centred at %.1f, %.1f lies under %s" % (lx, ly, spots or "no hot spot"))
        desk.move(origin[0] + cx, origin[1] + lower + cy)
        desk.tool(["xdotool", "click", "1"])
        x, y, w, h = HOT_SPOTS[name][spots[0]]
        rect = (origin[0] + device(x, ratio), origin[1] + device(y, ratio), device(w, ratio), device(h, ratio))
        desk.wait(lambda: desk.screenshot().red_pixels(*rect) > 10, "the X in %s at ratio %g" % (spots[0], ratio))
        marked.append(spots[0])
    expect(sorted(marked) == sorted(HOT_SPOTS[name]), "the differences marked %s" % marked)


def click_scaled(desk, name, point, ratio):
    x, y = desk.origin(name)
    desk.move(x + device(point[0], ratio), y + device(point[1], ratio))
    desk.tool(["xdotool", "click", "1"])


def case_scaled(desk, ratio):
    desk.start_game()
    play_scaled_window(desk, FIRST, ratio)
    click_scaled(desk, FIRST, centre(BUTTON2[FIRST]), ratio)
    desk.wait(lambda: desk.viewable(SECOND) and desk.nowhere(FIRST), "only the second window on the screen")
    desk.wait(lambda: desk.active_name() == SECOND, "the second window to become active")
    play_scaled_window(desk, SECOND, ratio)
    click_scaled(desk, SECOND, centre(BUTTON2[SECOND]), ratio)
    expect(desk.game_exit_code() == 0, "exit code after Konec")


def case_small_screen(desk):
    """1920 x 1080 at 1.5: a logical screen lower than the window's stored size."""
    ratio = 1.5
    desk.start_game()
    window = desk.viewable(FIRST)
    # The window takes its size once the window manager has told its frame.
    desk.wait(lambda: desk.frame_extents(window), "the frame extents of the first window")
    x, y = desk.origin(FIRST)
    width, height = desk.client_size(FIRST)
    left, right, top, bottom = desk.frame_extents(window)
    ax, ay, aw, ah = desk.work_area()
    print("measured: 1920 x 1080 at 1.5: client area %d x %d at %d, %d; frame %d, %d, %d, %d; work area %d x %d at "
          "%d, %d" % (width, height, x, y, left, right, top, bottom, aw, ah, ax, ay))
    expect(y - top >= ay, "the title bar is above the work area")
    expect(y + height + bottom <= ay + ah, "the window reaches below the work area")
    expect(x - left >= ax and x + width + right <= ax + aw, "the window is wider than the work area")
    strip = desk.screenshot().region(x + width - device(12, ratio), y, device(12, ratio), height)
    expect(len(set(strip)) > 1, "no vertical scroll bar at the window's right edge")
    desk.key("alt+F4")
    expect(desk.game_exit_code() == 0, "exit code after Alt+F4")


def case_next_in_place(desk, ratio=1):
    """The second window opens where the first stands, frame on frame, also once the player moved the first."""
    def frame(name):
        info = desk.window_info(desk.frame_of(desk.wait(lambda: desk.viewable(name), name + " on the screen")))
        return tuple(int(info[key]) for key in ("Absolute upper-left X", "Absolute upper-left Y", "Width", "Height"))
    desk.start_game()
    first = desk.viewable(FIRST)
    desk.wait(lambda: desk.frame_extents(first), "the frame extents of the first window")
    placed = frame(FIRST)
    # Away from where the window manager put it, as far as the work area lets it go.
    ax, ay, aw, ah = desk.work_area()
    wanted = (ax + (aw - placed[2]) // 2, ay + max(0, min(40, ah - placed[3])))
    desk.tool(["wmctrl", "-i", "-r", str(first), "-e", "0,%d,%d,-1,-1" % wanted])
    desk.wait(lambda: frame(FIRST)[:2] != placed[:2], "the first window to move away from %d, %d" % placed[:2])
    before = frame(FIRST)
    if ratio == 1:
        next_picture(desk)
    else:
        click_scaled(desk, FIRST, centre(BUTTON2[FIRST]), ratio)
        desk.wait(lambda: desk.viewable(SECOND) and desk.nowhere(FIRST), "only the second window on the screen")
    # Qt places windows in logical pixels: at a fractional ratio a frame's corner on the screen is
    # known to the program and reached by it only to the nearest of those, a device pixel either way.
    slack = 0 if ratio == int(ratio) else 1

    def in_place():
        return all(abs(a - b) <= slack for a, b in zip(frame(SECOND)[:2], before[:2]))
    try:
        desk.wait(in_place, "the second window's frame at %d, %d" % before[:2])
    except Failure:
        raise Failure("the first window's frame stood at %d, %d, the second's opened at %d, %d"
                      % (before[:2] + frame(SECOND)[:2]))
    after = frame(SECOND)
    print("measured: first window's frame placed at %d, %d, moved to %d, %d; second's frame at %d, %d, %d x %d"
          % (placed[:2] + before[:2] + after))
    expect(after[2:] == before[2:], "the second window's frame is %d x %d, the first's was %d x %d"
           % (after[2:] + before[2:]))
    desk.key("alt+F4")
    expect(desk.game_exit_code() == 0, "exit code after Alt+F4")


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
    "next-order": case_next_order,
    "scale-1.25": lambda desk: case_scaled(desk, 1.25),
    "scale-1.5": lambda desk: case_scaled(desk, 1.5),
    "scale-1.75": lambda desk: case_scaled(desk, 1.75),
    "xft-dpi-144": lambda desk: case_scaled(desk, 1.5),
    "small-screen-1.5": case_small_screen,
    "next-in-place": case_next_in_place,
    "next-in-place-1920x1080": case_next_in_place,
    "next-in-place-1.5": lambda desk: case_next_in_place(desk, 1.5),
}

# Desktops other than the plain 1280 x 1024 at 96 dots per inch.
LARGE = (2560, 1600)   # the whole window fits at 1.75
SETUPS = {
    "end-session": dict(session_manager=True),
    "scale-1.25": dict(screen=LARGE, game_env={"QT_SCALE_FACTOR": "1.25"}),
    "scale-1.5": dict(screen=LARGE, game_env={"QT_SCALE_FACTOR": "1.5"}),
    "scale-1.75": dict(screen=LARGE, game_env={"QT_SCALE_FACTOR": "1.75"}),
    "xft-dpi-144": dict(screen=LARGE, xft_dpi=144),
    "small-screen-1.5": dict(screen=(1920, 1080), game_env={"QT_SCALE_FACTOR": "1.5"}),
    "next-in-place-1920x1080": dict(screen=(1920, 1080)),
    "next-in-place-1.5": dict(screen=(1920, 1200), game_env={"QT_SCALE_FACTOR": "1.5"}),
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
    if args.case == "xft-dpi-144":
        tools += ["xrdb"]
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
        desk = Desktop(os.path.abspath(args.executable), workdir, **SETUPS.get(args.case, {}))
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
