#!/usr/bin/python3
# Plays the real program on Xvfb and reads its windows the way a screen reader does, over AT-SPI.
"""Usage: play_over_atspi.py ROZDILY accessibility|density

accessibility: marks one hot spot with the mouse, evaluates with Return, and checks every text
that AT-SPI reports for both windows before and after.
density: runs at QT_SCALE_FACTOR=2 and clicks the centre of every difference at twice its
layout coordinates; each hot spot must then read "X" and the evaluation "5" and "0".

Run it inside its own D-Bus session (dbus-run-session). Every process it starts it ends by pid.
"""
import json
import os
import shutil
import signal
import subprocess
import sys
import tempfile
import time

import pyatspi
from gi.repository import GLib

FIRST_ORDER = ["Image1", "Image2", "Label1", "Label2", "Label3", "Label4", "Label5", "Label6", "Label7",
               "Label8", "Label9", "Label10", "Label11", "Label12", "Label13", "Label14", "Label15", "Label16",
               "Button1", "Button2"]
SECOND_ORDER = ["Image1", "Image2", "Label1", "Label2", "Label3", "Label4", "Label5", "Label6", "Label7",
                "Label13", "Label14", "Label15", "Label16", "Label8", "Label9", "Label10", "Label11", "Label12",
                "Button1", "Button2"]
INSTRUCTIONS = {"Label1": "Hledej", "Label2": "rozdíly", "Label3": "(ve druhém", "Label4": "obrázku",
                "Label5": "klikej na místa,", "Label6": "která se liší", "Label7": "od prvního)"}
HOT_SPOTS = ["Label8", "Label9", "Label10", "Label11", "Label12"]


def read_difference_centres():
    """The centre of each difference, in layout pixels of the client area, one per hot spot in order,
    from tests/hot-spots.json, the table the C++ tests and the desktop scenarios read too."""
    with open(os.path.join(os.path.dirname(os.path.abspath(__file__)), "..", "hot-spots.json"), encoding="utf-8") as f:
        golden = json.load(f)
    return {caption: [(spot["differenceCentre"]["x"], spot["differenceCentre"]["y"]) for spot in golden[name]]
            for caption, name in (("Obrázek č. 1", "Form2"), ("Obrázek č. 2", "Form1"))}


DIFFERENCE_CENTRES = read_difference_centres()
TIMEOUT = 20.0

announced = []  # (event type, detail1, source name) of every AT-SPI event heard
started = []  # Popen objects, ended in reverse order
helpers = []  # pids that the accessibility bus started on its own (the registry), ended first


def fail(message):
    print("FAIL: " + message, flush=True)
    raise SystemExit(1)


def hear(event):
    try:
        announced.append((event.type, event.detail1, event.source.name))
    except Exception:  # the source may be gone already: nothing of ours to check then
        pass


def wait_for(what, condition, timeout=TIMEOUT):
    deadline = time.monotonic() + timeout
    context = GLib.MainContext.default()
    while True:
        # Events from the program arrive through the main context: let them in.
        while context.iteration(False):
            pass
        value = condition()
        if value:
            return value
        if time.monotonic() > deadline:
            fail("timed out waiting for " + what)
        time.sleep(0.05)


def start(args, **kwargs):
    process = subprocess.Popen(args, **kwargs)
    started.append(process)
    return process


def end_all():
    for pid in helpers:
        try:
            os.kill(pid, signal.SIGTERM)
        except ProcessLookupError:
            pass
    for process in reversed(started):
        if process.poll() is None:
            process.send_signal(signal.SIGTERM)
            try:
                process.wait(timeout=5)
            except subprocess.TimeoutExpired:
                process.kill()
                process.wait()


def start_display():
    read_end, write_end = os.pipe()
    start(["Xvfb", "-displayfd", str(write_end), "-screen", "0", "2600x1700x24", "-nolisten", "tcp"],
          pass_fds=(write_end,), stderr=subprocess.DEVNULL)
    os.close(write_end)
    with os.fdopen(read_end) as pipe:
        number = pipe.readline().strip()
    if not number:
        fail("Xvfb reported no display")
    os.environ["DISPLAY"] = ":" + number
    start(["icewm"], stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL)
    wait_for("the window manager", lambda: subprocess.run(["wmctrl", "-m"], capture_output=True).returncode == 0)


def start_accessibility_bus():
    launcher = start(["/usr/libexec/at-spi-bus-launcher", "--launch-immediately", "--a11y=1"],
                     stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL)

    def bus_up():
        # NameHasOwner, unlike a call to the bus itself, never makes D-Bus start a second launcher.
        reply = subprocess.run(["dbus-send", "--session", "--print-reply", "--dest=org.freedesktop.DBus", "/",
                                "org.freedesktop.DBus.NameHasOwner", "string:org.a11y.Bus"],
                               capture_output=True, text=True)
        return reply.returncode == 0 and "boolean true" in reply.stdout

    wait_for("the accessibility bus", lambda: launcher.poll() is None and bus_up())


def remember_registry():
    """The registry daemon is started by the accessibility bus, not by us: find its pid there."""
    address = subprocess.run(["dbus-send", "--session", "--print-reply=literal", "--dest=org.a11y.Bus",
                              "/org/a11y/bus", "org.a11y.Bus.GetAddress"],
                             capture_output=True, text=True).stdout.strip()
    reply = subprocess.run(["dbus-send", "--bus=" + address, "--print-reply=literal", "--dest=org.freedesktop.DBus",
                            "/", "org.freedesktop.DBus.GetConnectionUnixProcessID",
                            "string:org.a11y.atspi.Registry"], capture_output=True, text=True)
    words = reply.stdout.split()
    if reply.returncode == 0 and words and words[-1].isdigit():
        helpers.append(int(words[-1]))


def application():
    for app in pyatspi.Registry.getDesktop(0):
        if app is not None and app.name == "rozdily":
            return app
    return None


def frame(app, caption):
    for window in app:
        if window is not None and window.name == caption:
            return window
    return None


def showing(node):
    return node.getState().contains(pyatspi.STATE_SHOWING)


def controls(window, order):
    """The window's controls by layout name: the node whose children are as many as the layout's."""
    def find(node, depth):
        if node.childCount == len(order) and any(child.getRole() == pyatspi.ROLE_PUSH_BUTTON for child in node):
            return node
        if depth == 0:
            return None
        for child in node:
            found = find(child, depth - 1) if child is not None else None
            if found:
                return found
        return None

    client = find(window, 4)
    if client is None:
        fail("no node of %s holds its %d controls" % (window.name, len(order)))
    return {name: client[index] for index, name in enumerate(order)}


def spoken(nodes):
    """What a screen reader would say of each control: its name while it is showing, else nothing."""
    return {name: (node.name if showing(node) else None) for name, node in nodes.items()}


def check(what, actual, expected):
    if actual != expected:
        fail("%s: got %r, expected %r" % (what, actual, expected))
    print("ok: " + what, flush=True)


def expected_texts(order, button2, marks=(), found=None):
    # The picture areas are showing but nameless; empty labels are not showing at all.
    texts = {name: ("" if name.startswith("Image") else None) for name in order}
    texts.update(INSTRUCTIONS)
    texts["Button1"] = "Hodnocení"
    texts["Button2"] = button2
    for name in marks:
        texts[name] = "X"
    if found is not None:
        texts.update({"Label13": "Nalezené rozdíly:", "Label14": str(found),
                      "Label15": "Nenalezené rozdíly:", "Label16": str(5 - found)})
    return texts


def roles(nodes):
    for name, node in nodes.items():
        role = node.getRole()
        wanted = (pyatspi.ROLE_IMAGE if name.startswith("Image")
                  else pyatspi.ROLE_PUSH_BUTTON if name.startswith("Button") else pyatspi.ROLE_LABEL)
        if role != wanted:
            fail("%s has role %s" % (name, node.getRoleName()))


def x_window(caption):
    def search():
        found = subprocess.run(["xdotool", "search", "--onlyvisible", "--name", "^" + caption + "$"],
                               capture_output=True, text=True)
        ids = found.stdout.split()
        return ids[0] if found.returncode == 0 and ids else None
    return wait_for("the X window of " + caption, search)


def active(window_id):
    found = subprocess.run(["xdotool", "getactivewindow"], capture_output=True, text=True)
    return found.returncode == 0 and found.stdout.strip() == window_id


def client_origin(window_id):
    geometry = subprocess.run(["xdotool", "getwindowgeometry", "--shell", window_id],
                              capture_output=True, text=True, check=True).stdout
    values = dict(line.split("=", 1) for line in geometry.split())
    return int(values["X"]), int(values["Y"]), int(values["WIDTH"]), int(values["HEIGHT"])


def click(x, y):
    subprocess.run(["xdotool", "mousemove", "--sync", str(x), str(y), "click", "1"], check=True)


def press_return():
    subprocess.run(["xdotool", "key", "Return"], check=True)


def play_window(app, caption, order, button2, scale, mode):
    window = wait_for(caption + " over AT-SPI", lambda: frame(app, caption))
    window_id = x_window(caption)
    wait_for(caption + " active", lambda: active(window_id))
    nodes = controls(window, order)
    roles(nodes)
    wait_for(caption + " showing its instructions", lambda: spoken(nodes)["Label1"] == "Hledej")
    check(caption + " at start", spoken(nodes), expected_texts(order, button2))

    left, top, width, height = client_origin(window_id)
    if mode == "density":
        # The X window is the client area in device pixels: twice the layout's size.
        if width < 2 * 620 or height < 2 * 700:
            fail("client area %dx%d is not at twice the layout's size" % (width, height))
        marks = HOT_SPOTS
        for (x, y), name in zip(DIFFERENCE_CENTRES[caption], HOT_SPOTS):
            click(left + scale * x, top + scale * y)
            wait_for(name + " marked", lambda node=nodes[name]: showing(node) and node.name == "X")
        found = 5
    else:
        x, y = DIFFERENCE_CENTRES[caption][0]
        click(left + x, top + y)
        marks = HOT_SPOTS[:1]
        found = 1
    # The click leaves the focus on "Hodnocení", so Return evaluates.
    press_return()
    wait_for(caption + " evaluated", lambda: spoken(nodes)["Label16"] is not None)
    expected = expected_texts(order, button2, marks, found)
    check(caption + " after the evaluation", spoken(nodes), expected)

    # A screen reader that keeps what it has read learns of each new text, and of the label
    # now showing, from events: without them it would go on saying nothing.
    for name in list(marks) + ["Label13", "Label14", "Label15", "Label16"]:
        text = expected[name]
        wait_for("the name change of %s to %r" % (name, text),
                 lambda: ("object:property-change:accessible-name", 0, text) in announced, timeout=5)
        wait_for("%s (%r) announced as showing" % (name, text),
                 lambda: ("object:state-changed:showing", 1, text) in announced, timeout=5)
    print("ok: %s announced its new texts" % caption, flush=True)
    announced.clear()


def main():
    if len(sys.argv) != 3 or sys.argv[2] not in ("accessibility", "density"):
        print(__doc__, file=sys.stderr)
        return 2
    program, mode = sys.argv[1], sys.argv[2]
    scale = 2 if mode == "density" else 1
    runtime = tempfile.mkdtemp(prefix="rozdily-e2e-")
    try:
        start_display()
        start_accessibility_bus()
        environment = dict(os.environ, QT_LINUX_ACCESSIBILITY_ALWAYS_ON="1", QT_QPA_PLATFORM="xcb",
                           QT_ACCESSIBILITY="1", QT_SCALE_FACTOR=str(scale),
                           XDG_RUNTIME_DIR=runtime)
        game = start([program], env=environment)
        app = wait_for("rozdily on the accessibility bus", application)
        remember_registry()
        pyatspi.Registry.registerEventListener(hear, "object:property-change:accessible-name",
                                               "object:state-changed:showing")
        play_window(app, "Obrázek č. 1", FIRST_ORDER, "Další obrázek", scale, mode)

        # "Další obrázek" is the next button in the tab order.
        subprocess.run(["xdotool", "key", "Tab", "Return"], check=True)
        play_window(app, "Obrázek č. 2", SECOND_ORDER, "Konec", scale, mode)

        subprocess.run(["xdotool", "key", "Tab", "Return"], check=True)
        try:
            code = game.wait(timeout=TIMEOUT)
        except subprocess.TimeoutExpired:
            fail("Konec did not end the program")
        check("exit code after Konec", code, 0)
    finally:
        end_all()
        shutil.rmtree(runtime, ignore_errors=True)
    return 0


if __name__ == "__main__":
    sys.exit(main())
