"""The real game started as a hostile starter would on an X11 desktop (Xvfb with icewm): starved of memory or
descriptors, signalled at once, with signals ignored or a runtime directory missing. Each start either plays
(its window appears and Konec gives 0) or ends with one line of its own and exit status 1; never a signal,
a core or a hang.

Usage: hostile_start.py CASE EXECUTABLE, CASE one of: address_space, descriptors, early_signals,
inherited_signals, runtime_directory, stalled_window_system."""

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
    def __init__(self, executable):
        self.executable = executable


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


def inherited_signals(desk, scratch):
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
    for row, value in (("XDG_RUNTIME_DIR unset", None), ("XDG_RUNTIME_DIR empty", "")):
        temporary = os.path.join(scratch, row.replace(" ", "-") + "-tmp")
        os.makedirs(temporary)
        game = launch(desk, scratch, row.replace(" ", "-"), env_changes={"XDG_RUNTIME_DIR": value, "TMPDIR": temporary})
        expect(shown_or_ended(desk, game), "%s: the game did not start: %r" % (row, errors(game)))
        play(desk, game, row)
        made = os.listdir(temporary)
        expect(not made, "%s: the game made %s in TMPDIR" % (row, made))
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


CASES = {case.__name__: case for case in (address_space, descriptors, early_signals, inherited_signals,
                                          runtime_directory, stalled_window_system)}


def main():
    if len(sys.argv) != 3 or sys.argv[1] not in CASES:
        raise SystemExit(__doc__)
    executable = os.path.abspath(sys.argv[2])
    scratch = tempfile.mkdtemp(prefix="rozdily-hostile-")
    try:
        with x11.Backend(Args(executable), desktop.Setup()) as desk:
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
