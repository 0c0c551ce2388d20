"""The browser: the page of build-web/ served from localhost (page_server.py) in a headless Chromium,
driven over the DevTools protocol (cdp.py). Desktop units are the page's CSS pixels; the page scales
the shown window to fit its viewport, so a layout pixel of the game takes the page's fit (1 where the
window fits whole) of them; grabs are the page's device pixels.

The page draws every window of the game into one canvas with no frame around it, over a screen of
the colour Qt clears it with, below the window's caption: a window is the rectangle of the screenshot
below the caption that is not that colour, and its caption is the page's title."""

import base64
import math
import os
import struct
import subprocess
import time
import zlib

import desktop
from desktop import WAIT, Failure, Image, Unable, Window

PLAIN = (1280, 800)        # CSS pixels: the whole window fits, with its caption above it, at one CSS pixel a pixel
SCREEN_COLOUR = 0x33       # the grey Qt clears the page's screen with, in each channel
BUTTONS = {desktop.LEFT: "left", desktop.MIDDLE: "middle", desktop.RIGHT: "right"}
BUTTON_BITS = {"left": 1, "right": 2, "middle": 4}
# DOM key, code, Windows key code and the text it types, for the keys the scenarios press.
KEYS = {
    "Return": ("Enter", "Enter", 13, "\r"), "Tab": ("Tab", "Tab", 9, None), "space": (" ", "Space", 32, " "),
    "Escape": ("Escape", "Escape", 27, None), "Left": ("ArrowLeft", "ArrowLeft", 37, None),
    "Up": ("ArrowUp", "ArrowUp", 38, None), "Right": ("ArrowRight", "ArrowRight", 39, None),
    "Down": ("ArrowDown", "ArrowDown", 40, None), "F4": ("F4", "F4", 115, None),
}
MODIFIERS = {"alt": ("Alt", "AltLeft", 18, 1), "ctrl": ("Control", "ControlLeft", 17, 2),
             "shift": ("Shift", "ShiftLeft", 16, 8)}
WHEEL_STEP = 100           # CSS pixels a wheel step scrolls in Chromium


def rgb_of_png(png):
    """The pixels of an 8-bit RGB PNG as an Image. Chromium's fast screenshots filter every row by the
    row above, or not at all: those are undone here, a whole row at a time (the lanes' sum without
    carries between them), as fast as the protocol delivers the screenshots; any other PNG goes
    through pngtopnm."""
    pos, header, data = 8, None, []
    while pos < len(png):
        length, kind = struct.unpack(">I4s", png[pos:pos + 8])
        if kind == b"IHDR":
            header = struct.unpack(">IIBBBBB", png[pos + 8:pos + 21])
        elif kind == b"IDAT":
            data.append(png[pos + 8:pos + 8 + length])
        pos += 12 + length
    width, height, depth, colour, _, _, interlace = header
    raw = zlib.decompress(b"".join(data)) if depth == 8 and colour == 2 and not interlace else b""
    stride = width * 3
    if len(raw) != height * (stride + 1) or any(raw[y * (stride + 1)] not in (0, 2) for y in range(height)):
        ppm = subprocess.run(["pngtopnm"], input=png, capture_output=True, check=True, timeout=WAIT).stdout
        return Image.from_ppm(ppm)
    low, high = int.from_bytes(b"\x7f" * stride, "big"), int.from_bytes(b"\x80" * stride, "big")
    rows, above = [], 0
    for y in range(height):
        start = y * (stride + 1)
        row = int.from_bytes(raw[start + 1:start + 1 + stride], "big")
        if raw[start] == 2:
            row = ((row & low) + (above & low)) ^ ((row ^ above) & high)
        rows.append(row.to_bytes(stride, "big"))
        above = row
    return Image(width, height, b"".join(rows))


class PageGame:
    """The game in the page, where a desktop has its process: it has ended once the page set its exit
    status. It takes no signals."""

    name = "the page"

    def __init__(self, desk):
        self.desk = desk
        self.pid = desk.chromium.process.pid
        self.returncode = None

    def poll(self):
        if self.returncode is None:
            status = self.desk.page_state()["exitStatus"]
            if status is not None:
                self.returncode = int(status)
        return self.returncode

    def wait(self, timeout=None):
        self.desk.wait(lambda: self.poll() is not None, "the page to tell the game's exit status", timeout or WAIT)
        return self.returncode

    def send_signal(self, _number):
        raise Unable("a page takes no signals")


class Backend(desktop.Desktop):
    """A web server of the page and a headless Chromium showing it, each ended whatever happens."""

    NAME = "browser"
    FRAMES = desktop.FRAMES_NONE
    CAPABILITIES = frozenset({desktop.TOUCH, desktop.WHEEL, desktop.EXACT_GRAB, desktop.CLIENT_LOG,
                              desktop.SCREEN_READER})
    CANNOT = {
        desktop.CLOSE_BOX: "a page's window has no close box: the browser's tab is its frame, and closing the tab "
                           "ends the page with no exit status for anyone to read",
        desktop.MINIMISE: "a page's window cannot be minimised: the browser minimises its own window, which the "
                          "page is not told of",
        desktop.SIGNALS: "the game in a page is no process of its own: nothing can send it a signal",
        desktop.SESSION_END: "a page has no desktop session to log out of",
        desktop.CLOSE_KEY: "Alt+F4 closes the browser's window, not the page's: the page never sees it",
        desktop.RESIZE: "a page's window has no border to drag; the page's fit cases resize the viewport",
        desktop.WORK_AREA: "a page scales a window larger than its viewport down to fit, whole: nothing is cut to a "
                           "work area and nothing scrolls (the page's fit cases)",
        desktop.SCREENS: "the page is one viewport: the browser's window stands on one screen",
        desktop.FONT_CONFIG: "the page reads no font configuration: its faces are the ones the program embeds",
        desktop.XFT_DPI: "a browser gives the page its device pixel ratio, played by the scale cases; Xft.dpi is "
                         "not read",
        desktop.WATCH: "nothing outside the page sees every frame it composes (Chromium's screencast drops frames): "
                       "the page's case checks that the second window opens where the first stood",
        desktop.PLACEMENT: "a page's window has no title bar to drag it by: it stands where the program puts it",
        desktop.PROCESS_MAPS: "the game in a page has no process whose libraries could be read",
        desktop.CLOSE_REQUEST: "a browser asks a page nothing before it closes the tab",
        desktop.LINUX_TWIN: "the page's faces are drawn by Qt's own font engine in WebGL, not by the X11 desktop's",
    }
    # The page's libjpeg has no SIMD code (there is none for WebAssembly): its floating-point inverse
    # transform is the C one, which rounds a colour value here and there otherwise than the SIMD one
    # of this machine's decoder, unless that is told to use its C code too.
    DECODER_ENV = {"JSIMD_FORCENONE": "1"}
    OPTIONS = {}

    def __init__(self, args, setup):
        super().__init__(args, setup)
        self.folder = args.executable
        if not self.folder or not os.path.isfile(os.path.join(self.folder, "index.html")):
            raise Failure("no page in %s: ./make-web makes build-web/" % self.folder)
        self.viewport = tuple(setup.screen) if setup.screen else PLAIN
        self.scale = setup.scale
        self.mobile = False   # a phone's or a tablet's browser: the page laid out for it, a click played as a tap
        self.server = None
        self.chromium = None
        self.flags = None   # what Chromium was started with: its flags and its script
        self.game = None
        self.console = []
        try:
            self._start_chromium(())
        except BaseException:
            self.close()
            raise

    # --- the page ----------------------------------------------------------------------------------

    def _start_chromium(self, flags, script=None):
        """A fresh Chromium with flags beside the usual ones, which runs script in every page before the
        page's own, showing an empty page at the setup's viewport and device pixel ratio: the
        desktop, before any page of the game."""
        import cdp
        self.close()
        width, height = self.viewport
        self.flags = (tuple(flags), script)
        self.chromium = cdp.Browser(width, height, ["--force-color-profile=srgb", "--hide-scrollbars"] + list(flags))
        self.chromium.listen(self._record)
        self.chromium.attach_to_page()
        for domain in ("Page", "Runtime", "Network", "Log"):
            self.send(domain + ".enable")
        self._emulate()
        # A browser's window in front has the focus; headless, the page is told it has.
        self.send("Emulation.setFocusEmulationEnabled", {"enabled": True})
        self.send("Emulation.setTouchEmulationEnabled", {"enabled": True, "maxTouchPoints": 1})
        if script:
            self.send("Page.addScriptToEvaluateOnNewDocument", {"source": script})

    def _emulate(self):
        width, height = self.viewport
        self.send("Emulation.setDeviceMetricsOverride", {
            "width": width, "height": height, "deviceScaleFactor": self.scale, "mobile": self.mobile,
            "screenOrientation": {"type": "portraitPrimary" if height >= width else "landscapePrimary",
                                  "angle": 0 if height >= width else 90}})

    def set_viewport(self, viewport, mobile=None):
        """The browser's viewport (CSS pixels) from now on: a window resized, a device turned; mobile
        makes it a phone's or a tablet's browser, whose player taps."""
        self.viewport = tuple(viewport)
        if mobile is not None:
            self.mobile = mobile
        if self.chromium:
            self._emulate()

    def fit(self):
        """The page's fit: CSS pixels a layout pixel of the shown window takes (1.0 before a window shows)."""
        return float(self.evaluate("document.body.dataset.fit || '1'"))

    @property
    def ratio(self):
        return self.fit()

    def open_page(self, flags=(), script=None, damaged=(), missing=()):
        """Serves the page (names in damaged served damaged, in missing not at all) and loads it, in a
        Chromium started afresh when flags differ from its own or a script is to run in the page before
        the page's own; returns the page's game once the page's own document stands (its state
        loading or further)."""
        import page_server
        if (tuple(flags), script) != self.flags:
            self._start_chromium(flags, script)
        if self.server:
            self.server.close()
        self.console = []
        self.server = page_server.PageServer(self.folder, damaged, missing)
        self.send("Page.navigate", {"url": self.server.origin + "/"})
        self.wait(lambda: self.page_state()["state"], "the page's document to load")
        self.game = PageGame(self)
        return self.game

    def _record(self, message):
        """What the page said in its console, and what it threw: the game's output."""
        method, params = message["method"], message.get("params", {})
        if method == "Runtime.consoleAPICalled":
            text = " ".join(str(arg.get("value", arg.get("description", ""))) for arg in params.get("args", []))
            self.console.append((params.get("type"), text))
        elif method == "Runtime.exceptionThrown":
            details = params.get("exceptionDetails", {})
            self.console.append(("exception", details.get("exception", {}).get("description") or details.get("text")))
        elif method == "Log.entryAdded" and params.get("entry", {}).get("source") != "console-api":
            # The browser's own reports (a request refused, a policy broken); the console's come above.
            entry = params.get("entry", {})
            self.console.append((entry.get("level"), "%s %s" % (entry.get("text"), entry.get("url", ""))))

    def requested_urls(self):
        """Every address the page asked the network for, in order."""
        return [event["params"]["request"]["url"] for event in self.chromium.events("Network.requestWillBeSent")]

    def errors(self):
        """The errors the page met: what it threw and what it logged as an error."""
        return [(kind, text) for kind, text in self.console if kind in ("error", "exception", "assert")]

    def send(self, method, params=None):
        """A command to the page; Chromium's refusal, or its end, fails the case."""
        import cdp
        try:
            return self.chromium.send(method, params)
        except cdp.ProtocolError as problem:
            raise Failure(str(problem))

    def evaluate(self, expression):
        import cdp
        try:
            return self.chromium.evaluate(expression)
        except cdp.ProtocolError as problem:
            raise Failure(str(problem))

    def page_state(self):
        """Where the page stands (its body's data-state: loading, running, ended, failed), its title and
        message; the state is None while the page itself is still loading."""
        return self.evaluate(
            "({state: document.body?.dataset.state ?? null, exitStatus: document.body?.dataset.exitStatus ?? null,"
            " title: document.title, focused: document.hasFocus(),"
            " message: document.getElementById('message-text')?.textContent ?? null,"
            " action: document.getElementById('message-action')?.hidden === false ?"
            "  document.getElementById('message-action').textContent : null})")

    def screen_reader(self):
        """The page's mirror of the shown window read through Chromium's accessibility tree."""
        from screen_reader import PageReader
        return PageReader(self)

    def launch(self, env=None):
        if env:
            raise Unable("a page has no environment to start the game with")
        return self.open_page()

    def game_exit_code(self, after):
        try:
            code = self.game.wait()
        except Failure:
            raise Failure("the page told no exit status within %.0f s after %s: %s"
                          % (WAIT, after, self.page_state()))
        print("the page told exit status %d after %s" % (code, after))
        # The page then says that the game has ended and offers another.
        state = self.wait(lambda: (lambda s: s if s["state"] == "ended" else None)(self.page_state()),
                          "the end page after " + after)
        desktop.expect(state["message"] == "Hra skončila." and state["action"] == "Hrát znovu",
                       "the end page says %r and offers %r" % (state["message"], state["action"]))
        return code

    def game_log(self):
        return "\n".join("%s: %s" % entry for entry in self.console)

    def dump_logs(self):
        if self.console:
            print("--- the page's console ---\n" + self.game_log())
        # Less its complaints about the D-Bus services a headless browser has no use for.
        output = "".join(line for line in self.chromium.log().splitlines(True) if "dbus/" not in line) if self.chromium else ""
        if output.strip():
            print("--- Chromium's output ---\n" + output[-6000:])

    def close(self):
        if self.chromium:
            self.chromium.close()
            self.chromium = None
            self.flags = None
        if self.server:
            self.server.close()
            self.server = None

    def wait(self, condition, what, timeout=WAIT):
        alive = [self.chromium.process] if self.chromium else []
        for process in alive:
            process.name = "Chromium"
        return desktop.wait_for(condition, what, timeout, alive)

    # --- windows ---------------------------------------------------------------------------------

    def screenshot(self, clip=None):
        params = {"format": "png", "optimizeForSpeed": True}
        if clip:
            params["clip"] = dict(zip(("x", "y", "width", "height"), clip), scale=1)
        return rgb_of_png(base64.b64decode(self.send("Page.captureScreenshot", params)["data"]))

    def windows(self):
        state = self.page_state()
        if state["state"] != "running":
            return []
        client = self.drawn_window()
        if client is None:
            return []
        return [Window(caption=state["title"], frame=client, client=client, active=state["focused"],
                       minimised=False)]

    def caption_box(self):
        """The page's caption above the window: its text and its rectangle as shown, in CSS pixels."""
        return self.evaluate(
            "(c => c ? {text: c.textContent, visible: getComputedStyle(c).visibility === 'visible',"
            " box: (r => [r.left, r.top, r.width, r.height])(Element.prototype.getBoundingClientRect.call(c))}"
            " : {text: null, visible: false, box: [0, 0, 0, 0]})(document.getElementById('caption'))")

    def drawn_window(self):
        """The rectangle of the screen, in CSS pixels, that the game's window covers, or None."""
        shot = self.screenshot()
        stride = shot.width * 3
        screen_row = bytes([SCREEN_COLOUR]) * stride
        # The caption is the page's own, drawn above the window.
        _, top, _, height = self.caption_box()["box"]
        below_caption = max(0, int(round((top + height) * self.scale)))
        rows = [y for y in range(below_caption, shot.height) if shot.rgb[y * stride:(y + 1) * stride] != screen_row]
        if not rows:
            return None
        left, right = stride, 0
        for y in rows:
            row = shot.rgb[y * stride:(y + 1) * stride]
            left = min(left, stride - len(row.lstrip(screen_row[:1])))
            right = max(right, len(row.rstrip(screen_row[:1])))
        device_rect = (left // 3, rows[0], (right + 2) // 3 - left // 3, rows[-1] + 1 - rows[0])
        # The page puts the window's corner on a device pixel, which at a fractional ratio lies between
        # CSS pixels. Qt draws a window into the whole device pixels its size takes, rounded down: it
        # is as many CSS pixels as that rounding leaves less than one short of.
        x, y, width, height = (side / self.scale for side in device_rect)
        return (round(x, 4), round(y, 4), math.ceil(width - 0.01), math.ceil(height - 0.01))

    def work_area(self, window):
        return (0, 0) + self.viewport

    def close_window(self, caption):
        raise Unable(self.CANNOT[desktop.CLOSE_BOX])

    def minimise(self, caption):
        raise Unable(self.CANNOT[desktop.MINIMISE])

    def restore(self, caption):
        raise Unable(self.CANNOT[desktop.MINIMISE])

    # --- input -----------------------------------------------------------------------------------

    def _mouse(self, kind, x, y, button="none", count=0, buttons=0, **extra):
        self.send("Input.dispatchMouseEvent", dict(type=kind, x=x, y=y, button=button, clickCount=count,
                                                            buttons=buttons, **extra))

    def move(self, x, y):
        self._mouse("mouseMoved", x, y)

    def click(self, x, y, button=desktop.LEFT, count=1):
        if self.mobile and button == desktop.LEFT and count == 1:
            # A phone's player taps where a desktop's clicks.
            self.touch([(x, y)])
            return
        name = BUTTONS[button]
        self._mouse("mouseMoved", x, y)
        self._mouse("mousePressed", x, y, name, count, BUTTON_BITS[name])
        self._mouse("mouseReleased", x, y, name, count, 0)

    def double_click(self, x, y):
        self.click(x, y)
        self.click(x, y, count=2)

    def key(self, *names):
        for name in names:
            *held, last = name.split("+")
            modifiers = 0
            for part in held:
                key, code, number, bit = MODIFIERS[part.lower()]
                modifiers |= bit
                self._key("rawKeyDown", key, code, number, modifiers)
            key, code, number, text = KEYS[last]
            self._key("keyDown" if text and not modifiers else "rawKeyDown", key, code, number, modifiers,
                      text if not modifiers else None)
            self._key("keyUp", key, code, number, modifiers)
            for part in reversed(held):
                key, code, number, bit = MODIFIERS[part.lower()]
                modifiers &= ~bit
                self._key("keyUp", key, code, number, modifiers)

    def _key(self, kind, key, code, number, modifiers, text=None):
        params = {"type": kind, "key": key, "code": code, "windowsVirtualKeyCode": number,
                  "nativeVirtualKeyCode": number, "modifiers": modifiers}
        if text:
            params.update(text=text, unmodifiedText=text)
        self.send("Input.dispatchKeyEvent", params)

    def wheel(self, x, y, steps):
        self._mouse("mouseMoved", x, y)
        self._mouse("mouseWheel", x, y, deltaX=0, deltaY=steps * WHEEL_STEP)

    def touch(self, path):
        points = [{"x": x, "y": y, "id": 0} for x, y in path]
        self.send("Input.dispatchTouchEvent", {"type": "touchStart", "touchPoints": points[:1]})
        for point in points[1:]:
            self.send("Input.dispatchTouchEvent", {"type": "touchMove", "touchPoints": [point]})
        self.send("Input.dispatchTouchEvent", {"type": "touchEnd", "touchPoints": []})

    def drag(self, path):
        """One finger moved along path at a player's pace, held still at its end before it lifts: the
        page pans by as much as the finger moved, with no fling after it."""
        points = [{"x": x, "y": y, "id": 0} for x, y in path]
        self.send("Input.dispatchTouchEvent", {"type": "touchStart", "touchPoints": points[:1]})
        for point in points[1:] + [points[-1]] * 5:
            time.sleep(0.03)
            self.send("Input.dispatchTouchEvent", {"type": "touchMove", "touchPoints": [point]})
        time.sleep(0.2)
        self.send("Input.dispatchTouchEvent", {"type": "touchEnd", "touchPoints": []})

    def pinch(self, factor):
        """The browser's pinch zoom to factor. Headless Chromium turns neither synthesized touches nor its
        own synthesized pinch gesture into a zoom: the page scale a pinch leaves is set instead."""
        self.send("Emulation.setPageScaleFactor", {"pageScaleFactor": factor})

    # --- pixels ----------------------------------------------------------------------------------

    def grab(self, rect):
        left, top, width, height = rect
        if left < 0 or top < 0 or left + width > self.viewport[0] + 0.01 or top + height > self.viewport[1] + 0.01:
            raise Failure("the rectangle %s is not in the %d x %d viewport" % ((rect,) + self.viewport))
        if all(float(side).is_integer() for side in rect):
            return self.screenshot(rect)
        # Chromium draws a clip that starts between CSS pixels shifted by that fraction, resampled:
        # the device pixels are cut from the whole viewport's instead.
        shot = self.screenshot()
        x, y = int(round(left * self.scale)), int(round(top * self.scale))
        return shot.crop(x, y, min(shot.width - x, int(round(width * self.scale))),
                         min(shot.height - y, int(round(height * self.scale))))
