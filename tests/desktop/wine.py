"""The Windows build played under Wine: the X11 desktop (Xvfb, icewm, XTEST), a Wine prefix of the case's own
made from the run's template, and Windows' own view of the game's windows from a small Win32 program."""

import argparse
import dataclasses
import os
import shutil
import subprocess
import sys
import tempfile

import desktop
import x11
from desktop import WAIT, Failure

# Windows' settings in the prefix's registry: the screen's density, as Display Settings sets it.
DESKTOP_KEY = r"HKCU\Control Panel\Desktop"


# The one Wine set-up of the Windows scripts and tests: its environment and the prefix's ending.
WINE_ENV = os.path.join(os.path.dirname(os.path.abspath(__file__)), os.pardir, os.pardir, "scripts", "windows",
                        "wine-env")


def wine_environment(base, prefix):
    """Wine's environment for one prefix, as wine-env sets it, without the Unix Qt's variables."""
    listed = subprocess.run([WINE_ENV, prefix, "env", "-0"], env=base, stdin=subprocess.DEVNULL, check=True,
                            capture_output=True, timeout=WAIT).stdout
    env = dict(entry.split("=", 1) for entry in listed.decode().split("\0") if entry)
    # Wine hands a Windows program only those QT_ variables that are named WINEQT_: the Unix ones
    # would mislead the Windows Qt. None of the Unix Qt's choices may reach it.
    for name in list(env):
        if name.startswith("QT_") or name.startswith("WINEQT_"):
            del env[name]
    return env


def copy_prefix(template, prefix):
    """The template's files linked, not copied (the prefix is some 700 MB of DLLs that Wine only
    reads), except what Wine writes: the registry, the .ini files and its time stamps."""
    def link_or_copy(source, target):
        name = os.path.basename(source)
        if name.endswith((".reg", ".ini")) or name.startswith("."):
            return shutil.copy2(source, target)
        try:
            os.link(source, target)
        except OSError:
            shutil.copy2(source, target)
        return target
    shutil.copytree(template, prefix, symlinks=True, copy_function=link_or_copy)


class Backend(x11.Backend):
    """The X11 desktop with the game as a Windows program: `wine rozdily.exe` in the case's prefix.
    Under icewm Wine's windows are managed X windows (WM_CLASS rozdily.exe, _NET_WM_PID the wine
    process), so the window list, input and grabs are the X11 backend's; a window's frame is the
    window rectangle Windows reports, which the game's outer size is measured by."""

    NAME = "wine"
    CAPABILITIES = frozenset({desktop.WHEEL, desktop.SESSION_END, desktop.CLOSE_KEY, desktop.RESIZE,
                              desktop.WATCH, desktop.PLACEMENT, desktop.EXACT_GRAB, desktop.CLOSE_REQUEST,
                              desktop.LINUX_TWIN, desktop.WORK_AREA})
    CANNOT = {
        desktop.SIGNALS: "Windows has no signals: it asks a program to end by WM_CLOSE (taskkill without /F, "
                         "played by end-close-request) and by the session's end (end-session)",
        desktop.TOUCH: "Xvfb has no touch device, and Wine's windows get none",
        desktop.SCREENS: "the Wine desktop is one Xvfb screen",
        desktop.FONT_CONFIG: "fontconfig has no part in the Windows build: Qt's FreeType engine draws the faces "
                             "registered from memory",
        desktop.XFT_DPI: "Xft.dpi is X11's setting; Windows' own, LogPixels, is what the scale cases set",
        desktop.PROCESS_MAPS: "the game is a Windows program inside Wine's loader: its platform plugin is linked in",
        desktop.CLIENT_LOG: "the game's output is read only once it has ended",
        desktop.SCREEN_READER: "the Windows build speaks UI Automation, which Wine does not bridge to AT-SPI",
    }
    OPTIONS = {"--wine": "the wine program",
               "--wine-prefix": "the run's template Wine prefix, copied for each case",
               "--win32-windows": "our Windows program that lists Windows' own windows",
               "--linux-executable": "the Linux build, whose pixels the Windows build's must equal"}
    FRAMES = desktop.FRAMES_TOLD
    PLATFORM_PLUGIN = None
    # Wine's own fault, below the game: under load a Wine client's connection to its wineserver can
    # break as the game ends ("wine client error:1b4: sendmsg: Socket operation on non-socket"), and
    # the server then kills the process (exit code -9).
    KNOWN_ABORT = "wine client error:"

    def __init__(self, args, setup):
        if not args.wine_prefix or not os.path.isfile(os.path.join(args.wine_prefix, "system.reg")):
            raise Failure("no Wine prefix template at %s: the wine_prefix case makes it" % args.wine_prefix)
        if not args.win32_windows:
            raise Failure("no --win32-windows program to ask Windows for its windows")
        # The session is Wine's own (wineboot ends it), not an X session manager's.
        super().__init__(args, dataclasses.replace(setup, session_manager=False))
        self.game_env = {}   # the scale is Windows' setting, not Qt's QT_SCALE_FACTOR
        # Beside the template, so that its files can be linked.
        self.prefix_dir = tempfile.mkdtemp(prefix="case-", dir=os.path.dirname(os.path.abspath(args.wine_prefix)))
        try:
            self.prefix = os.path.join(self.prefix_dir, "prefix")
            copy_prefix(args.wine_prefix, self.prefix)
            self.wine_env = wine_environment(self.env, self.prefix)
            self.wine_log = open(os.path.join(self.prefix_dir, "wine.log"), "w+b")
            if setup.scale != 1:
                # The prefix's first command starts its wineserver, which a loaded machine may take long over.
                self.wine(["reg", "add", DESKTOP_KEY, "/v", "LogPixels", "/t", "REG_DWORD",
                           "/d", str(round(96 * setup.scale)), "/f"], timeout=3 * WAIT)
        except BaseException:
            self.close()
            raise

    # --- processes -------------------------------------------------------------------------------

    def wine(self, argv, check=True, timeout=WAIT):
        """Runs a Windows program of Wine's or ours in the case's prefix and returns its output."""
        result = subprocess.run([self.args.wine] + argv, env=self.wine_env, stdin=subprocess.DEVNULL,
                                capture_output=True, timeout=timeout)
        self.wine_log.write(result.stderr)
        if check and result.returncode != 0:
            raise Failure("wine %s failed with exit code %d: %s" % (" ".join(argv), result.returncode,
                                                                      result.stderr.decode(errors="replace").strip()))
        return result.stdout.decode("utf-8", errors="replace")

    def launch(self, env=None):
        game_env = dict(self.wine_env)
        # What a scenario hands the game is for the Windows Qt: Wine passes it on under these names.
        for name, value in (env or {}).items():
            game_env["WINE" + name if name.startswith("QT_") else name] = value
        self.game = subprocess.Popen([self.args.wine, self.args.executable], env=game_env, stdin=subprocess.DEVNULL,
                                     stdout=subprocess.PIPE, stderr=subprocess.STDOUT)
        self.game.name = "the game under Wine"
        self.processes.append(self.game)
        return self.game

    def close(self):
        # Everything Wine started for this prefix (the game, its wineserver, explorer.exe) ends with
        # the prefix's own wineserver, and only that.
        if getattr(self, "wine_env", None):
            # Its waits are bounded (90 s in all), and it says which one ran out.
            subprocess.run([WINE_ENV, self.prefix, "wine_prefix_end"], env=self.env, stdin=subprocess.DEVNULL,
                           stdout=subprocess.DEVNULL)
        if self.game and self.game.stdout:
            self.output += self._drain(self.game)
        self.known_abort_seen = self.KNOWN_ABORT in self.output
        super().close()
        if getattr(self, "wine_log", None):
            self.wine_log.close()
            self.wine_log = None
        if getattr(self, "prefix_dir", None):
            shutil.rmtree(self.prefix_dir, ignore_errors=True)
            self.prefix_dir = None

    def dump_logs(self):
        if getattr(self, "wine_log", None):
            self.wine_log.seek(0)
            text = self.wine_log.read().decode(errors="replace").strip()
            if text:
                print("--- Wine's output ---\n" + text)

    # --- windows -----------------------------------------------------------------------------------

    def win32_windows(self):
        """Windows' own list of its shown top-level windows: caption -> (window rectangle, client area
        on the screen, whether it is the foreground window)."""
        # The listing only asks, so it may be asked again: Wine now and then fails to start a
        # program (exit code 1, nothing said) or leaves it hanging before it runs, and a second
        # failure in a row is reported.
        try:
            listing = self.wine([self.args.win32_windows])
        except (Failure, subprocess.TimeoutExpired):
            listing = self.wine([self.args.win32_windows])
        found = {}
        for line in listing.splitlines():
            fields = line.split(" ", 9)
            if len(fields) < 10:
                continue
            numbers = [int(n) for n in fields[:9]]
            found[fields[9]] = (tuple(numbers[0:4]), tuple(numbers[4:8]), bool(numbers[8]))
        return found

    def windows(self):
        listed = super().windows()
        if not listed:
            return listed
        native = self.win32_windows()
        result = []
        for window in listed:
            details = dict(window.details, x11_frame=window.frame)
            frame = window.frame
            if window.caption in native and not window.minimised:
                frame, client, foreground = native[window.caption]
                details.update(win32_client=client, foreground=foreground)
            result.append(dataclasses.replace(window, frame=frame, details=details))
        return result

    def move_window(self, caption, x, y):
        """Moves the window's frame, as Windows reports it, to x, y: icewm is told where its own frame
        goes, which stands that much off Windows' (thinner at 100 %, thicker at 150 %)."""
        window = self.window(caption)
        x11_frame = window.details["x11_frame"]
        super().move_window(caption, x + x11_frame[0] - window.frame[0], y + x11_frame[1] - window.frame[1])

    # --- the session -------------------------------------------------------------------------------

    def end_session(self):
        """Ends Windows' session as logging off does: WM_QUERYENDSESSION and WM_ENDSESSION to every
        window, and the processes that are left then are ended."""
        # wineboot ends a process itself only when it is still there once its windows have answered
        # WM_ENDSESSION, and its trace says so: the game must have ended by itself before.
        result = subprocess.run([self.args.wine, "wineboot", "--end-session"],
                                env=dict(self.wine_env, WINEDEBUG="trace+wineboot"), stdin=subprocess.DEVNULL,
                                capture_output=True, timeout=3 * WAIT)
        self.wine_log.write(result.stderr)
        trace = result.stderr.decode(errors="replace")
        print("wineboot --end-session: exit code %d" % result.returncode)
        if "terminating process" in trace:
            raise Failure("the game was still running once its windows had answered WM_ENDSESSION, and "
                          "wineboot ended it: %s" % [line for line in trace.splitlines() if "terminating" in line])

    def request_close(self):
        """Asks the game to close as taskkill does without /F: WM_CLOSE to each of its windows."""
        self.wine(["taskkill", "/IM", os.path.basename(self.args.executable)])

    def linux_twin(self):
        """The X11 desktop with the Linux build of the game, on the same screen."""
        if not self.args.linux_executable:
            raise Failure("no --linux-executable to compare the Windows build with")
        args = argparse.Namespace(**vars(self.args))
        args.executable = self.args.linux_executable
        return x11.Backend(args, self.setup)


if __name__ == "__main__":
    sys.exit("run tests/desktop/run.py --backend wine")
