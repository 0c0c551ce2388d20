"""The real game started as a hostile starter would on an X11 desktop (Xvfb with icewm): starved of memory or
descriptors, signalled at once, with signals ignored or a runtime directory missing. Each start either plays
(its window appears and Konec gives 0) or ends with one line of its own and exit status 1; never a signal,
a core or a hang.

The allocation-failure sweep (allocation_failures) preloads an allocator that fails from the Nth allocation on,
or only the Nth, for N over the start and a scripted play, and counts the outcomes by kind; a crash inside Qt
or a library below it is listed apart, as no code of the program's own can mend it.

Usage: hostile_start.py CASE EXECUTABLE [FAILING_ALLOCATOR], CASE one of: address_space, descriptors,
early_signals, inherited_signals, runtime_directory, stalled_window_system, display_settings, file_size_limit,
session_manager, lost_window_system, allocation_failures (these two need FAILING_ALLOCATOR, the allocator of
the sweep, which also tells where a crash happened)."""

import collections
import os
import re
import shutil
import signal
import subprocess
import sys
import tempfile
import time

HERE = os.path.dirname(os.path.abspath(__file__))
sys.path.insert(0, os.path.join(HERE, "..", "desktop"))

import desktop  # noqa: E402
import runner  # noqa: E402
import scenarios  # noqa: E402
import x11  # noqa: E402
from desktop import Failure, expect  # noqa: E402

MiB = 1 << 20
# No start takes anywhere near this long to either show its window or give up.
START = 20.0
# How soon a termination signal must end the game, whatever it is doing.
ENDING = 2.0
# What a start that fails before the program's first line of its own writes: the loader's failure,
# or that of a library's constructor, which runs before main (Qt 6.8's Core links libb2 and with it
# libgomp, whose start-up gives up in a small address space). No program can mend either.
BEFORE_MAIN_FAILURES = re.compile(r"error while loading shared libraries|^libgomp: ", re.MULTILINE)
PLATFORM_PLUGIN = "libqxcb.so"


class Args:
    def __init__(self, executable, allocator=None):
        self.executable = executable
        self.allocator = allocator


def under_sanitizer():
    return bool(os.environ.get("ASAN_OPTIONS"))


def launch(desk, scratch, name, prefix=(), env_changes=None, preexec=None, stderr=None):
    """Starts the game on the desktop as x11.Backend does, with prefix before it (prlimit), the environment
    changed (a value None removes the variable) and preexec run in the child; returns the process, whose
    standard error goes to a file read by errors()."""
    env = dict(desk.env, QT_QPA_PLATFORM="xcb")
    env.pop("FONTCONFIG_FILE", None)
    for variable, value in (env_changes or {}).items():
        if value is None:
            env.pop(variable, None)
        else:
            env[variable] = value
    path = os.path.join(scratch, name + ".err")
    with open(path, "wb") as err:
        game = subprocess.Popen(list(prefix) + [desk.args.executable], env=env, stdin=subprocess.DEVNULL,
                                stdout=subprocess.DEVNULL, stderr=stderr if stderr is not None else err,
                                preexec_fn=preexec)
    game.name = "the game"
    game.errors_path = path
    desk.game = game
    desk.processes.append(game)
    return game


def errors(game):
    with open(game.errors_path, encoding="utf-8", errors="replace") as f:
        return f.read()


def described(code):
    return "signal %d" % -code if code < 0 else "exit status %d" % code


def ended_within(game, seconds, what):
    try:
        return game.wait(timeout=seconds)
    except subprocess.TimeoutExpired:
        stacks = desktop.thread_stacks(game.pid)
        game.kill()
        game.wait()
        raise Failure("the game did not end within %.0f s %s; its threads:\n%s" % (seconds, what, stacks))


def shown_or_ended(desk, game):
    """Waits until the first window is on the screen (True) or the game has ended (False)."""
    deadline = time.monotonic() + START
    while time.monotonic() < deadline:
        if game.poll() is not None:
            return False
        if desk.window(scenarios.FIRST):
            return True
        time.sleep(desktop.POLL)
    stacks = desktop.thread_stacks(game.pid)
    game.kill()
    game.wait()
    raise Failure("neither a window nor an end within %.0f s; the game's threads:\n%s" % (START, stacks))


def refused(game, row, executable):
    """Checks the end of a start that did not play: one line of the program's own and exit status 1."""
    code = game.wait()
    text = errors(game)
    expect(code == 1, "%s: %s, neither playing nor exit status 1; it wrote: %r" % (row, described(code), text))
    lines = text.splitlines()
    expect(len(lines) == 1, "%s: %d lines on standard error, not one: %r" % (row, len(lines), text))
    expect(lines[0].startswith(os.path.basename(executable) + ": "),
           "%s: the line is not the program's own: %r" % (row, lines[0]))
    return lines[0]


def play(desk, game, row):
    """A start that showed its window plays to the end: Další obrázek, then Konec gives 0."""
    desk.wait(lambda: desk.active() == scenarios.FIRST, "%s: the first window to become active" % row)
    scenarios.next_picture(desk)
    scenarios.konec(desk)


def start_row(desk, scratch, row, prefix=(), env_changes=None):
    """One start: plays to Konec or refuses with its line. Returns "plays" or the line."""
    game = launch(desk, scratch, row.replace(" ", "-"), prefix, env_changes)
    if shown_or_ended(desk, game):
        play(desk, game, row)
        return "plays"
    return refused(game, row, desk.args.executable)


def terminated_row(desk, scratch, row, prefix=(), env_changes=None):
    """The same start ended by SIGTERM once its window is shown: exit status 0 within ENDING seconds, never
    a signal's death or a hang. A start that refuses ends by itself with its line, within milliseconds of
    its first line (the signals of that moment are early_signals' rows)."""
    game = launch(desk, scratch, row.replace(" ", "-") + "-term", prefix, env_changes)
    if not shown_or_ended(desk, game):
        return refused(game, row + ", before a signal could come", desk.args.executable)
    game.send_signal(signal.SIGTERM)
    code = ended_within(game, ENDING, "of SIGTERM (%s)" % row)
    expect(code == 0, "%s: %s after SIGTERM, not 0; it wrote: %r" % (row, described(code), errors(game)))
    return "0 after SIGTERM"


def limited(resource, value):
    return ["prlimit", "--%s=%d" % (resource, value), "--"]


# --- the cases --------------------------------------------------------------------------------------

def loader_minimum(executable):
    """The smallest address space (MiB) in which the system's loader maps the program and its libraries
    and their constructors run; below it the start fails before the program's first line, which no
    program can mend."""
    def loads(mib):
        result = subprocess.run(limited("as", mib * MiB) + [executable], env={"PATH": os.environ["PATH"]},
                                stdin=subprocess.DEVNULL, capture_output=True, timeout=START)
        return not BEFORE_MAIN_FAILURES.search(result.stderr.decode(errors="replace"))
    low, high = 8, 1024
    expect(loads(high), "the loader cannot map the program in %d MiB" % high)
    expect(not loads(low), "the loader maps the program in %d MiB: the table would start too low" % low)
    while high - low > 1:
        middle = (low + high) // 2
        if loads(middle):
            high = middle
        else:
            low = middle
    return high


def address_space(desk, scratch):
    if under_sanitizer():
        # The sanitizers' shadow memory reserves terabytes of address space at start: no limit on it
        # leaves a sanitized program room to run, so these rows say nothing of the program there.
        raise desktop.Unable("AddressSanitizer maps terabytes of shadow memory: no address-space limit applies")
    lowest = loader_minimum(desk.args.executable)
    print("the program reaches main from %d MiB of address space on; below, it fails before main" % lowest)
    rows = []
    mib = lowest
    played = 0
    while played < 2:
        expect(mib < lowest + 512, "the game did not play with %d MiB of address space" % mib)
        row = "address space %d MiB" % mib
        outcome = start_row(desk, scratch, row, limited("as", mib * MiB))
        ended = terminated_row(desk, scratch, row, limited("as", mib * MiB))
        print("%s: %s; %s" % (row, outcome, ended))
        played += outcome == "plays"
        rows.append(outcome)
        mib += 4 if mib < lowest + 16 else 8
    expect(rows[0] != "plays", "the game played at the loader's minimum: the table has no refusing row")


def descriptors(desk, scratch):
    for limit in range(4, 17):
        row = "%d descriptors" % limit
        outcome = start_row(desk, scratch, row, limited("nofile", limit))
        ended = terminated_row(desk, scratch, row, limited("nofile", limit))
        print("%s: %s; %s" % (row, outcome, ended))
    expect(outcome == "plays", "the game did not play with 16 descriptors")


def mapped(pid, library):
    try:
        with open("/proc/%d/maps" % pid) as maps:
            return library in maps.read()
    except OSError:
        return False


def early_signals(desk, scratch):
    """SIGTERM, SIGHUP and SIGINT so soon after the start that the game has made nothing yet: status 0.
    The first milliseconds belong to the system's loader, which maps and links the libraries before any
    line of the program runs (5 to 15 ms of processor time here, far more wall time on a loaded machine, and
    more again under the sanitizers' runtime): a signal there ends any program with the signal's default
    effect. So the clock starts where an observer sees the program itself at work, whatever the load: as Qt
    loads its window-system plugin, while the application object is being made."""
    for delay in (0, 10, 20, 50):
        for number in (signal.SIGTERM, signal.SIGHUP, signal.SIGINT):
            row = "%s %d ms after Qt loaded its platform plugin" % (signal.Signals(number).name, delay)
            game = launch(desk, scratch, "%s-%d" % (signal.Signals(number).name, delay))
            deadline = time.monotonic() + START
            while not mapped(game.pid, PLATFORM_PLUGIN):
                expect(game.poll() is None, "%s: the game ended before it loaded %s" % (row, PLATFORM_PLUGIN))
                expect(time.monotonic() < deadline, "%s: the game never loaded %s" % (row, PLATFORM_PLUGIN))
                time.sleep(0.0002)
            time.sleep(delay / 1000)
            game.send_signal(number)
            code = ended_within(game, ENDING, "of %s" % row)
            expect(code == 0, "%s: %s, not 0; it wrote: %r" % (row, described(code), errors(game)))
            print("%s: 0" % row)


def ignore_hangup():
    signal.signal(signal.SIGHUP, signal.SIG_IGN)


def blocking(*numbers):
    return lambda: signal.pthread_sigmask(signal.SIG_BLOCK, numbers)


def inherited_signals(desk, scratch):
    # Started with a signal blocked in the mask its starter handed on: the signal still ends the game.
    for number in (signal.SIGTERM, signal.SIGHUP, signal.SIGINT):
        row = "%s blocked by the starter" % signal.Signals(number).name
        game = launch(desk, scratch, row.replace(" ", "-"), preexec=blocking(number))
        expect(shown_or_ended(desk, game), "%s: the game did not start: %r" % (row, errors(game)))
        game.send_signal(number)
        code = ended_within(game, ENDING, "of %s" % row)
        expect(code == 0, "%s: %s, not 0" % (row, described(code)))
        print("%s: 0" % row)
    # The watchdog's alarm blocked, and an X server that stopped answering: SIGTERM still ends the game.
    server = next(process for process in desk.processes if process.name == "Xvfb")
    row = "SIGALRM blocked by the starter, SIGTERM to a game whose X server stopped"
    game = launch(desk, scratch, "SIGALRM-blocked", preexec=blocking(signal.SIGALRM))
    expect(shown_or_ended(desk, game), "%s: the game did not start: %r" % (row, errors(game)))
    server.send_signal(signal.SIGSTOP)
    try:
        game.send_signal(signal.SIGTERM)
        code = ended_within(game, ENDING, "of %s" % row)
    finally:
        server.send_signal(signal.SIGCONT)
    expect(code == 0, "%s: %s, not 0" % (row, described(code)))
    print("%s: 0" % row)
    # Started as nohup starts it: the hangup it was told to ignore does not end it.
    game = launch(desk, scratch, "nohup", preexec=ignore_hangup)
    expect(shown_or_ended(desk, game), "the game did not start with SIGHUP ignored: %r" % errors(game))
    game.send_signal(signal.SIGHUP)
    # SIGPIPE, which a write to a reader that has gone raises, never ends it either.
    game.send_signal(signal.SIGPIPE)
    time.sleep(1)
    if game.poll() is not None:
        raise Failure("SIGHUP or SIGPIPE ended the game (%s)" % described(game.returncode))
    print("SIGHUP ignored as inherited and SIGPIPE: still playing")
    play(desk, game, "after SIGHUP and SIGPIPE")
    # Where no desktop can be reached, its one line goes into a pipe whose reader has gone.
    reader, writer = os.pipe()
    os.close(reader)
    game = launch(desk, scratch, "closed-pipe", env_changes={"DISPLAY": ":%d" % free_display()}, stderr=writer)
    os.close(writer)
    code = ended_within(game, START, "without a desktop, standard error a closed pipe")
    expect(code == 1, "without a desktop and standard error a closed pipe: %s, not 1" % described(code))
    print("no desktop, standard error a closed pipe: 1")


def free_display():
    number = 97
    while os.path.exists("/tmp/.X11-unix/X%d" % number) or subprocess.run(
            ["xdpyinfo", "-display", ":%d" % number], capture_output=True).returncode == 0:
        number += 1
    return number


def runtime_directory(desk, scratch):
    """Where the session names no runtime directory, or one Qt would refuse (not the user's own 0700
    directory), the game plays, says nothing of it and makes nothing: not in TMPDIR, not at the named
    path, not at the root of the file system."""
    import pwd
    user = pwd.getpwuid(os.geteuid()).pw_name
    at_root = "/runtime-" + user
    made_before = os.path.exists(at_root)

    def shared(path):
        os.makedirs(path)
        os.chmod(path, 0o777)

    def regular_file(path):
        open(path, "w").close()

    def someone_elses(path):
        os.makedirs(path, mode=0o700)
        os.chown(path, 65534, 65534)

    # row | what to make at the named path (None: nothing, the path is missing) | whether TMPDIR exists
    rows = [("XDG_RUNTIME_DIR unset", None, True), ("XDG_RUNTIME_DIR empty", None, True),
            ("XDG_RUNTIME_DIR unset and TMPDIR missing", None, False),
            ("XDG_RUNTIME_DIR a directory anyone may write", shared, True),
            ("XDG_RUNTIME_DIR a regular file", regular_file, True),
            ("XDG_RUNTIME_DIR missing, its parent there", None, True)]
    if os.geteuid() == 0:
        rows.append(("XDG_RUNTIME_DIR another user's", someone_elses, True))
    else:
        print("XDG_RUNTIME_DIR another user's: not tried, as only root can give a directory to another user")
    for row, make, temporary_exists in rows:
        name = row.replace(" ", "-").replace("'", "")
        temporary = os.path.join(scratch, name + "-tmp")
        if temporary_exists:
            os.makedirs(temporary)
        named = os.path.join(scratch, name + "-runtime")
        if make:
            make(named)
        value = None if "unset" in row else "" if "empty" in row else named
        before = sorted(os.listdir(named)) if os.path.isdir(named) else None
        game = launch(desk, scratch, name, env_changes={"XDG_RUNTIME_DIR": value, "TMPDIR": temporary})
        expect(shown_or_ended(desk, game), "%s: the game did not start: %r" % (row, errors(game)))
        play(desk, game, row)
        if temporary_exists:
            made = os.listdir(temporary)
            expect(not made, "%s: the game made %s in TMPDIR" % (row, made))
        expect(os.path.exists(temporary) == temporary_exists, "%s: the game made TMPDIR" % row)
        if make is None:
            expect(not os.path.lexists(named), "%s: the game made the runtime directory it was named" % row)
        elif before is not None:
            expect(sorted(os.listdir(named)) == before, "%s: the game made something in the directory" % row)
        if not made_before and os.path.lexists(at_root):
            shutil.rmtree(at_root, ignore_errors=True)
            raise Failure("%s: the game made %s" % (row, at_root))
        expect(errors(game) == "", "%s: the game wrote %r" % (row, errors(game)))
        print("%s: played, made nothing, wrote nothing" % row)


def stalled_window_system(desk, scratch):
    """The X server stops answering (stopped, as a hung or swapped-out server is) while the game plays:
    its end sequence, which asks the server, never returns, and SIGTERM still ends it with 0."""
    server = next(process for process in desk.processes if process.name == "Xvfb")
    for number in (signal.SIGTERM, signal.SIGHUP, signal.SIGINT):
        row = "%s to a game whose X server stopped" % signal.Signals(number).name
        game = launch(desk, scratch, signal.Signals(number).name)
        expect(shown_or_ended(desk, game), "the game did not start: %r" % errors(game))
        server.send_signal(signal.SIGSTOP)
        try:
            game.send_signal(number)
            code = ended_within(game, ENDING, "of %s" % row)
        finally:
            server.send_signal(signal.SIGCONT)
        expect(code == 0, "%s: %s, not 0" % (row, described(code)))
        print("%s: 0" % row)


def display_settings(desk, scratch):
    """Scale settings that no screen can show, window systems that show no window at the desktop, and a screen
    of too few colours for Qt to paint on: one line and 1, never a crash, an unseen or black window or a window
    a pixel high. Settings and screens Qt can show, or settings it ignores as no number, play."""
    # row | the environment changed | whether it plays
    rows = [("QT_SCALE_FACTOR=-1", {"QT_SCALE_FACTOR": "-1"}, False),
            ("QT_SCALE_FACTOR=0", {"QT_SCALE_FACTOR": "0"}, False),
            ("QT_SCALE_FACTOR=1e-9", {"QT_SCALE_FACTOR": "1e-9"}, False),
            ("QT_SCALE_FACTOR=1e308", {"QT_SCALE_FACTOR": "1e308"}, False),
            ("QT_SCALE_FACTOR=inf", {"QT_SCALE_FACTOR": "inf"}, False),
            ("QT_SCALE_FACTOR=nan", {"QT_SCALE_FACTOR": "nan"}, False),
            ("QT_SCALE_FACTOR=1000", {"QT_SCALE_FACTOR": "1000"}, False),
            ("QT_FONT_DPI=100000", {"QT_FONT_DPI": "100000"}, False),
            ("QT_FONT_DPI=0", {"QT_FONT_DPI": "0"}, False),
            ("QT_SCALE_FACTOR=1.5, which a screen can show", {"QT_SCALE_FACTOR": "1.5"}, True),
            ("QT_SCALE_FACTOR=big, which Qt ignores", {"QT_SCALE_FACTOR": "big"}, True),
            ("the framebuffer platform with no framebuffer", {"QT_QPA_PLATFORM": "linuxfb:fb=/nonexistent"}, False),
            ("the minimal platform", {"QT_QPA_PLATFORM": "minimal"}, False),
            ("the VNC platform", {"QT_QPA_PLATFORM": "vnc:size=800x600:port=%d" % (20000 + os.getpid() % 20000)},
             False)]
    # X servers of their own with too few colours for Qt to paint a window, and just enough.
    servers = {depth: private_server(scratch, "%d-bit colour" % depth, depth=depth) for depth in (8, 16)}
    try:
        for row, depth in (("an X screen of 8-bit colour", 8), ("an X screen of 16-bit colour, which Qt paints", 16)):
            game = launch(desk, scratch, "%d-bit" % depth, env_changes={"DISPLAY": servers[depth]})
            desktop.wait_for(lambda: game.poll() is not None or subprocess.run(
                ["xwininfo", "-display", servers[depth], "-name", scenarios.FIRST], capture_output=True).returncode == 0,
                "%s: a window or an end" % row, timeout=START)
            if game.poll() is None:
                game.send_signal(signal.SIGTERM)
                code = ended_within(game, ENDING, "of SIGTERM (%s)" % row)
                expect(code == 0 and depth >= 15, "%s: shown, and %s after SIGTERM" % (row, described(code)))
                print("%s: shown, 0 after SIGTERM" % row)
            else:
                expect(depth < 15, "%s: ended, not shown" % row)
                print("%s: %s" % (row, refused(game, row, desk.args.executable)))
        for row, changes, plays in rows:
            # Shown at another scale, the window is not where the scripted clicks go: ended by SIGTERM instead.
            outcome = terminated_row(desk, scratch, row.split(",")[0], env_changes=changes)
            expect((outcome == "0 after SIGTERM") == plays,
                   "%s: %s, not %s" % (row, outcome, "playing" if plays else "a refusal"))
            print("%s: %s" % (row, outcome))
    finally:
        for server in servers.values():
            server.process.kill()
            server.process.wait()


def file_size_limit(desk, scratch):
    """A limit of 0 on the size of files the game may write, while a library writes to standard error
    during the connection (Xlib, refused by an X server that wants a cookie): never killed for it, and
    the program's one line reaches standard error, here a pipe. With a desktop, the game plays."""
    refusing = refusing_server(scratch)
    try:
        for row, display, plays in (("a desktop", None, True), ("an X server that refuses the game", refusing,
                                                                 False)):
            reader, writer = os.pipe()
            game = launch(desk, scratch, row.replace(" ", "-"), prefix=limited("fsize", 0),
                          env_changes={"DISPLAY": display} if display else None, stderr=writer)
            os.close(writer)
            if plays:
                expect(shown_or_ended(desk, game), "%s: the game did not start" % row)
                play(desk, game, row)
                said = os.read(reader, 65536).decode(errors="replace")
                os.close(reader)
                print("%s, files limited to 0 bytes: plays" % row)
                continue
            code = ended_within(game, START, "under a file size limit (%s)" % row)
            said = os.read(reader, 65536).decode(errors="replace")
            os.close(reader)
            expect(code == 1, "%s, files limited to 0 bytes: %s, not 1; it wrote %r" % (row, described(code), said))
            lines = said.splitlines()
            expect(len(lines) == 1 and "graphical desktop" in said,
                   "%s, files limited to 0 bytes: not its one line: %r" % (row, said))
            print("%s, files limited to 0 bytes: %s" % (row, lines[0]))
    finally:
        refusing.process.kill()
        refusing.process.wait()


def lost_window_system(desk, scratch):
    """The X server ended (SIGTERM) while the game starts, at moments from Qt's loading of its X11 plugin on,
    and then while it plays: one line of the program's own and exit status 1, never Qt's or Xlib's lines. A crash is the game's fault unless it is inside Qt or a library below it (in the first
    milliseconds of the connection Qt's X11 plugin may crash on a server gone): those are listed apart."""
    # Under the sanitizers, whose runtime must come first, their own report of a crash tells where it was.
    allocator = None if under_sanitizer() else os.path.abspath(desk.args.allocator)
    crashes_below = []
    for delay in (0, 5, 20, 50, 100, 200, 400, 800):
        row = "the X server ended %d ms after Qt loaded its platform plugin" % delay
        name = "lost-%d" % delay
        server = private_server(scratch, name)
        report = os.path.join(scratch, name + ".report")
        try:
            preload = {"LD_PRELOAD": allocator, "ROZDILY_FAIL_REPORT": report} if allocator else {}
            game = launch(desk, scratch, name, env_changes=dict(preload, DISPLAY=server))
            deadline = time.monotonic() + START
            while not mapped(game.pid, PLATFORM_PLUGIN) and game.poll() is None:
                expect(time.monotonic() < deadline, "%s: the game never loaded %s" % (row, PLATFORM_PLUGIN))
                time.sleep(0.0002)
            time.sleep(delay / 1000)
            server.process.terminate()
            code = ended_within(game, START, "of its X server's end (%s)" % row)
        finally:
            server.process.kill()
            server.process.wait()
        if code < 0:
            traced = open(report, errors="replace").read() if os.path.exists(report) else errors(game)
            place = crash_place(traced, desk.args.executable, allocator or "")
            expect(place not in ("the program", "an unknown place"),
                   "%s: %s in the program's own code:\n%s" % (row, described(code), traced))
            crashes_below.append("%s: %s inside %s" % (row, described(code), place))
            print(crashes_below[-1])
            continue
        print("%s: %s" % (row, refused(game, row, desk.args.executable)))
    expect(len(crashes_below) <= 2, "the game crashed on most of its X server's ends: %s" % crashes_below)
    # And while it plays: the desktop's own X server goes.
    row = "the X server ended while the game plays"
    game = launch(desk, scratch, "lost-playing")
    expect(shown_or_ended(desk, game), "%s: the game did not start: %r" % (row, errors(game)))
    next(process for process in desk.processes if process.name == "Xvfb").terminate()
    ended_within(game, START, "of its X server's end (%s)" % row)
    print("%s: %s" % (row, refused(game, row, desk.args.executable)))


def private_server(scratch, name, auth=None, depth=24):
    """An Xvfb of its own, for a case that ends it or that it refuses (auth: a cookie the game is not given),
    of depth bits of colour."""
    reader, writer = os.pipe()
    server = subprocess.Popen(["Xvfb", "-displayfd", str(writer), "-nolisten", "tcp", "-screen", "0",
                               "1280x1024x%d" % depth] + (["-auth", auth] if auth else []),
                              pass_fds=(writer,), stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL)
    os.close(writer)
    number = b""
    while not number.endswith(b"\n"):
        chunk = os.read(reader, 16)
        expect(chunk, "Xvfb did not start for %s" % name)
        number += chunk
    os.close(reader)
    display = Display(":" + number.decode().strip())
    display.process = server
    return display


class Display(str):
    """An X display name with the server process behind it."""


def refusing_server(scratch):
    """An Xvfb that wants a cookie the game is not given."""
    cookie = os.path.join(scratch, "cookie")
    open(cookie, "wb").close()
    subprocess.run(["xauth", "-q", "-f", cookie, "add", ":0", "MIT-MAGIC-COOKIE-1", os.urandom(16).hex()], check=True)
    return private_server(scratch, "a refusing server", auth=cookie)


def session_manager(desk, scratch):
    """The session manager killed while the game plays: the game plays on, as it does when its session bus
    goes, and Konec ends it with 0."""
    xsm = next(process for process in desk.processes if process.name == "xsm")
    expect("SESSION_MANAGER" in desk.env, "the desktop has no session manager")
    game = launch(desk, scratch, "session-manager")
    expect(shown_or_ended(desk, game), "the game did not start: %r" % errors(game))
    xsm.kill()
    xsm.wait()
    time.sleep(1)
    if game.poll() is not None:
        raise Failure("the session manager's end ended the game (%s); it wrote: %r"
                      % (described(game.returncode), errors(game)))
    play(desk, game, "after the session manager was killed")
    print("the session manager killed: the game played on to Konec and 0")


# --- the allocation-failure sweep -------------------------------------------------------------------

# How many values of N each mode tries, spread evenly over the allocations of a whole play: the run time
# is bounded by these counts, not by a clock.
FAILING_FROM_RUNS = 48
FAILING_ONLY_RUNS = 24
# A step of the play under failing allocations either happens or the game ends within this.
SWEEP_STEP = 10.0
# Where a crash is the system's own unwinding or aborting, not the code that failed: skipped to find the
# frame that did.
RUNTIME_LIBRARIES = ("libc.so", "libstdc++.so", "libgcc_s.so", "ld-linux", "libpthread")
PLAYED = "played to the end, 0"
ONE_LINE = "one line of its own, 1"
QT_WARNED = "lines of Qt's or a library's, then one line of its own, 1"


def crash_place(report, executable, allocator):
    """The library (or the program) of the innermost frame of a crash, from the allocator's report."""
    if "signal " in report:
        frames = [frame.split("(", 1)[0].split("[", 1)[0].strip()
                  for frame in report.split("signal ", 1)[1].splitlines()[1:]]
    else:
        # AddressSanitizer's report of the crash: "#0 0x... in function (/path/library.so+0x...)".
        frames = re.findall(r"^\s*#\d+ 0x[0-9a-f]+ .*\((/[^+()]+)\+0x[0-9a-f]+\)$", report, re.M)
    for path in frames:
        if not path or os.path.basename(path) == os.path.basename(allocator):
            continue
        if any(name in os.path.basename(path) for name in RUNTIME_LIBRARIES):
            continue
        return "the program" if os.path.realpath(path) == os.path.realpath(executable) else os.path.basename(path)
    return "an unknown place"


def hang_place(stacks, executable):
    """Where the main thread of a game that neither plays on nor ends waits: "the event loop" when it idles
    there (a game that hid its fault), else the library of its innermost frame or "the program"."""
    # gdb lists the threads from the last made to the first, the main thread.
    threads = re.split(r"^(?=Thread )", stacks, flags=re.M)
    main_thread = next((thread for thread in threads if thread.startswith("Thread 1 ")), threads[-1])
    for frame in main_thread.splitlines():
        if not frame.startswith("#"):
            continue
        # The event loop waiting for events: the dispatcher's poll, GLib's or Qt's own.
        if "g_main_context" in frame or "QEventDispatcherUNIX" in frame:
            return "the event loop"
        if " from " in frame:
            library = os.path.basename(frame.rsplit(" from ", 1)[1].strip())
            if not any(name in library for name in RUNTIME_LIBRARIES):
                return library
        elif " at ./toolkit/" in frame or " at ./src/" in frame:
            return "the program"
    return "an unknown place"


def step(game, condition):
    """True once condition holds, False once the game has ended, None when neither happens in time."""
    deadline = time.monotonic() + SWEEP_STEP
    while time.monotonic() < deadline:
        if game.poll() is not None:
            return False
        try:
            if condition():
                return True
        except Failure:
            pass
        time.sleep(desktop.POLL)
    return None


def hung(desk, game, what):
    """Ends a game of the sweep that hangs; returns (kind, its threads' stacks). Where its main thread waits
    tells whose the hang is: inside Qt or a library below it, "hang inside" that library; in the event loop,
    the program or an unknown place, what it did not do, and where it waits."""
    stacks = desktop.thread_stacks(game.pid)
    game.kill()
    game.wait()
    place = hang_place(stacks, desk.args.executable)
    if place in ("the event loop", "the program", "an unknown place"):
        return "%s, waiting in %s" % (what, place), stacks
    return "hang inside %s" % place, stacks


def sweep_run(desk, scratch, allocator, name, failing):
    """One start under failing allocations, played as far as the game lets; returns (kind, detail)."""
    report = os.path.join(scratch, name + ".report")
    game = launch(desk, scratch, name, env_changes=dict(failing, LD_PRELOAD=allocator, ROZDILY_FAIL_REPORT=report))
    steps = ((lambda: desk.window(scenarios.FIRST) and desk.active() == scenarios.FIRST),
             (lambda: scenarios.click(desk, scenarios.FIRST, scenarios.centre(scenarios.BUTTON2[scenarios.FIRST]))
              or True),
             (lambda: desk.captions() == [scenarios.SECOND] and desk.active() == scenarios.SECOND),
             (lambda: scenarios.click(desk, scenarios.SECOND, scenarios.centre(scenarios.BUTTON2[scenarios.SECOND]))
              or True))
    for condition in steps:
        reached = step(game, condition)
        if reached is None:
            return hung(desk, game, "neither played on nor ended")
        if reached is False:
            break
    try:
        code = game.wait(timeout=SWEEP_STEP)
    except subprocess.TimeoutExpired:
        # Qt taking its windows down can wait for ever in libxcb for a reply a failed allocation lost.
        return hung(desk, game, "did not end after Konec")
    text = errors(game)
    lines = text.splitlines()
    traced = open(report, errors="replace").read() if os.path.exists(report) else ""
    if code == 0:
        return PLAYED, text
    if code < 0:
        place = crash_place(traced, desk.args.executable, allocator)
        # Where the allocator could tell no stack (its handler never ran, or the stack was gone), no one
        # can be named: listed apart with the rest, not counted as the program's.
        kind = "crash in the program's own code" if place == "the program" else \
            "crash, its place not told" if place == "an unknown place" else "crash inside %s" % place
        return "%s (%s)" % (kind, described(code)), traced
    program = os.path.basename(desk.args.executable) + ": "
    if code == 1 and len(lines) == 1 and lines[0].startswith(program):
        # The desktop is there all along: a line that says none was reached misnames running out of memory.
        if "graphical desktop" in lines[0] and "ROZDILY_FAIL_FROM" in failing:
            return "one line, 1, but naming no desktop for memory", lines[0]
        return ONE_LINE, lines[0]
    # Out of memory, Qt and the libraries below it warn from their own frames (of a connection that broke,
    # an icon or a buffer they gave up), as a crash inside them happens there: where the program's one line
    # follows and none before it is the program's, the program kept its word, and theirs are listed apart.
    if code == 1 and len(lines) > 1 and lines[-1].startswith(program) \
            and not any(line.startswith(program) for line in lines[:-1]):
        return QT_WARNED, text
    return "%s with %d lines" % (described(code), len(lines)), text


def allocation_failures(desk, scratch):
    if under_sanitizer():
        # The sanitizers' runtime replaces malloc itself, before any preloaded library could.
        raise desktop.Unable("AddressSanitizer owns the allocator: a preloaded one cannot fail its allocations")
    allocator = os.path.abspath(desk.args.allocator)
    kind, detail = sweep_run(desk, scratch, allocator, "counted", {})
    expect(kind == PLAYED, "with no allocation failing the game did not play to the end: %s %s" % (kind, detail))
    counted = [line for line in open(os.path.join(scratch, "counted.report")) if line.startswith("allocations ")]
    expect(counted, "the allocator did not count the allocations of a whole play")
    total = int(counted[-1].split()[1])
    print("a whole play makes %d allocations" % total)
    outcomes = collections.Counter()
    faults = []
    crashes_below = []
    for mode, runs in (("ROZDILY_FAIL_FROM", FAILING_FROM_RUNS), ("ROZDILY_FAIL_ONLY", FAILING_ONLY_RUNS)):
        for run in range(1, runs + 1):
            number = max(1, total * run // (runs + 1))
            row = "%s=%d" % (mode, number)
            kind, detail = sweep_run(desk, scratch, allocator, row, {mode: str(number)})
            outcomes[kind] += 1
            print("%s: %s" % (row, kind))
            if kind.startswith(("crash inside", "hang inside", "crash, its place not told")) or kind == QT_WARNED:
                crashes_below.append(row)
            elif kind not in (PLAYED, ONE_LINE):
                faults.append("%s: %s\n%s" % (row, kind, detail.strip()[-2000:]))
    print("outcomes:")
    for kind, count in sorted(outcomes.items(), key=lambda item: -item[1]):
        print("  %4d  %s" % (count, kind))
    if crashes_below:
        print("crashes, hangs and warnings inside Qt or a library below it, or where no stack was told (listed, not "
              "failed): %s"
              % ", ".join(crashes_below))
    expect(not faults, "%d runs ended otherwise than playing on or with one line and 1:\n%s"
           % (len(faults), "\n\n".join(faults)))


CASES = {case.__name__: case for case in (address_space, descriptors, early_signals, inherited_signals,
                                          runtime_directory, stalled_window_system, allocation_failures,
                                          display_settings, file_size_limit, session_manager, lost_window_system)}


def main():
    if len(sys.argv) not in (3, 4) or sys.argv[1] not in CASES:
        raise SystemExit(__doc__)
    executable = os.path.abspath(sys.argv[2])
    allocator = os.path.abspath(sys.argv[3]) if len(sys.argv) == 4 else None
    scratch = tempfile.mkdtemp(prefix="rozdily-hostile-")
    try:
        setup = desktop.Setup(session_manager=sys.argv[1] == "session_manager")
        with x11.Backend(Args(executable, allocator), setup) as desk:
            CASES[sys.argv[1]](desk, scratch)
    except desktop.Unable as inability:
        print("SKIP: %s" % inability)
        return runner.SKIP_CODE
    except (Failure, subprocess.SubprocessError, OSError) as failure:
        print("FAIL: %s" % failure)
        return 1
    finally:
        shutil.rmtree(scratch, ignore_errors=True)
    print("PASS")
    return 0


if __name__ == "__main__":
    sys.exit(main())
