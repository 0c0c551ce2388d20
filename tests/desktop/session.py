"""A private desktop session for driving the game under a real Wayland compositor: its own user, runtime
directory, home and D-Bus buses, every process started and ended by its pid, whatever its programs start
on their own ended with it, bounded polling waits, and the processes' logs shown when a case fails."""

import atexit
import fcntl
import os
import pwd
import secrets
import select
import shutil
import signal
import subprocess
import sys
import tempfile
import time

from desktop import WAIT, Failure, thread_stacks, wait_for

USER = "rozdily-test"          # compositors refuse root, so everything of the session runs as this user
LOG_TAIL = 300                 # lines of each log shown with a failure
PASSED_THROUGH = ("ROZDILY_TEST_RUN", "ASAN_OPTIONS", "LSAN_OPTIONS", "UBSAN_OPTIONS", "TSAN_OPTIONS")
# Names the session in the environment of everything it starts and everything those start in turn (the
# input method, portals and agents a desktop starts on its own, in process groups and sessions of their own).
SESSION_MARK = "ROZDILY_TEST_SESSION"
STOP_WAIT = 5.0                # seconds a process has to end on SIGTERM before SIGKILL
SWEEPS = 5                     # rounds of ending what is left, for programs that start more as they end

_open_sessions = []

def _test_user():
    """The unprivileged user the session runs as (made once, under a lock shared by parallel tests),
    or None when not running as root: then everything runs as the current user."""
    if os.geteuid() != 0:
        return None
    try:
        return pwd.getpwnam(USER)
    except KeyError:
        pass
    with open(os.path.join(tempfile.gettempdir(), "rozdily-test-user.lock"), "w") as lock:
        fcntl.flock(lock, fcntl.LOCK_EX)
        try:
            return pwd.getpwnam(USER)
        except KeyError:
            subprocess.run(["useradd", "--system", "--user-group", "--no-create-home", "--home-dir", "/nonexistent",
                            "--shell", "/usr/sbin/nologin", USER], check=True, capture_output=True, timeout=60)
            return pwd.getpwnam(USER)


class Session:
    """One desktop session. Use it in a with block, or call close(); it is closed at exit and on SIGTERM too."""

    def __init__(self, name="session"):
        self.user = _test_user()
        self.processes = []
        self.logs = []
        self.workdir = tempfile.mkdtemp(prefix="rozdily-%s-" % name)
        os.chmod(self.workdir, 0o755)   # the test user reaches its home and runtime directory through it
        self.home = self._own_directory("home", 0o755)
        self.runtime = self._own_directory("runtime", 0o700)
        self.log_dir = os.path.join(self.workdir, "logs")
        os.mkdir(self.log_dir)
        # A socket name of its own, so parallel sessions never meet.
        self.wayland_socket = "wayland-rozdily-%d-%s" % (os.getpid(), secrets.token_hex(3))
        self.mark = "%d-%s" % (os.getpid(), secrets.token_hex(4))
        self.env = {
            SESSION_MARK: self.mark,
            "HOME": self.home,
            "XDG_RUNTIME_DIR": self.runtime,
            "XDG_CONFIG_HOME": os.path.join(self.home, ".config"),
            "XDG_DATA_HOME": os.path.join(self.home, ".local", "share"),
            "XDG_CACHE_HOME": os.path.join(self.home, ".cache"),
            "PATH": "/usr/local/bin:/usr/bin:/bin",
            "LANG": "C.UTF-8",
            "LC_ALL": "C.UTF-8",
        }
        for variable in PASSED_THROUGH:
            if variable in os.environ:
                self.env[variable] = ":".join(self._shared_option(option)
                                              for option in os.environ[variable].split(":"))
        self.reader = None
        _open_sessions.append(self)
        self.session_bus = self.start_bus("session-bus")
        self.env["DBUS_SESSION_BUS_ADDRESS"] = self.session_bus

    def _own_directory(self, name, mode):
        path = os.path.join(self.workdir, name)
        os.mkdir(path, mode)
        os.chmod(path, mode)
        if self.user:
            os.chown(path, self.user.pw_uid, self.user.pw_gid)
        return path

    def share(self, path):
        """A copy of a file of the build or source tree inside the session, same name and mode, for the
        session's user to read or run: a tree checked out under /root (mode 0700) is out of its reach."""
        directory = os.path.join(self.workdir, "shared")
        os.makedirs(directory, mode=0o755, exist_ok=True)
        copy = os.path.join(directory, os.path.basename(path))
        shutil.copyfile(path, copy)   # contents only: no owner, no extended attributes (file capabilities)
        os.chmod(copy, 0o755 if os.access(path, os.X_OK) else 0o644)
        return copy

    def share_tree(self, path):
        """A copy of a folder of the source tree inside the session, for the session's user to read."""
        copy = os.path.join(self.workdir, "shared", os.path.basename(path))
        shutil.copytree(path, copy)
        for folder, folders, files in os.walk(copy):
            os.chmod(folder, 0o755)
            for name in files:
                os.chmod(os.path.join(folder, name), 0o644)
        os.chmod(os.path.join(self.workdir, "shared"), 0o755)
        return copy

    def _shared_option(self, option):
        # A sanitizer's suppressions file is read by the instrumented program, as the session's user.
        name, _, value = option.partition("=")
        if name == "suppressions" and value and os.path.isfile(value):
            return "suppressions=" + self.share(value)
        return option

    def __enter__(self):
        return self

    def __exit__(self, kind, value, _traceback):
        if kind is not None and not isinstance(value, KeyboardInterrupt):
            self.dump_logs()
        self.close()
        return False

    # --- processes -------------------------------------------------------------------------------

    def command(self, argv):
        """argv as run by the session's user (with a parent-death signal, so nothing outlives a killed test)."""
        if not self.user:
            return list(argv)
        return ["setpriv", "--reuid=%d" % self.user.pw_uid, "--regid=%d" % self.user.pw_gid, "--clear-groups",
                "--pdeathsig", "TERM", "--"] + list(argv)

    def spawn(self, argv, name=None, env=None, essential=False, **popen):
        """Starts argv as the session's user in the session's environment (plus env); its standard output
        and error go to a log of its own unless redirected in popen. An essential process ending early
        fails every later wait at once."""
        name = name or os.path.basename(argv[0])
        log_path = os.path.join(self.log_dir, "%02d-%s.log" % (len(self.logs), name))
        log = None
        if "stdout" not in popen:
            log = open(log_path, "wb")
            popen["stdout"] = log
            popen.setdefault("stderr", subprocess.STDOUT)
            self.logs.append((name, log_path))
        popen.setdefault("stdin", subprocess.DEVNULL)
        process = subprocess.Popen(self.command(argv), env=dict(self.env, **(env or {})), cwd=self.home,
                                   start_new_session=True, **popen)
        if log:
            log.close()   # the child has its own copy
        process.name = name
        process.essential = essential
        self.processes.append(process)
        return process

    def run(self, argv, timeout=WAIT, check=True, env=None, input=None):
        """Runs a short command as the session's user and returns its standard output as text."""
        try:
            result = subprocess.run(self.command(argv), env=dict(self.env, **(env or {})), cwd=self.home,
                                    input=input, capture_output=True, timeout=timeout)
        except subprocess.TimeoutExpired:
            raise Failure("%s did not finish within %.0f s" % (" ".join(argv), timeout))
        if check and result.returncode != 0:
            raise Failure("%s failed (exit code %d): %s" % (" ".join(argv), result.returncode,
                                                            result.stderr.decode(errors="replace").strip()))
        return result.stdout.decode(errors="replace")

    def stop(self, process, timeout=STOP_WAIT):
        """Ends one process by its pid (SIGTERM, then SIGKILL if it does not end in time) and what it left
        running in its process group and session; returns its exit code."""
        if process.returncode is None:   # not reaped yet, so its pid is still its own
            self._end(process, timeout)
            self._end_left_running({process.pid}, marked=False)
        return process.wait()

    def _end(self, process, timeout=STOP_WAIT):
        """Ends a process of the session without reaping it: until it is waited for, its pid names its
        process group and session and no other process's."""
        if process.returncode is not None:
            return   # reaped already
        pidfd = os.pidfd_open(process.pid)   # an unreaped child, ended or not
        try:
            _end_all({pidfd: "%s (pid %d)" % (process.name, process.pid)}, timeout)
        finally:
            os.close(pidfd)

    def _end_left_running(self, leaders, marked):
        """Ends the processes of the session's user that are still running in a process group or session
        that one of leaders (unreaped pids) leads, and with marked those whose environment carries the
        session's mark too, round after round while a round finds any."""
        for _ in range(SWEEPS):
            left = self._left_running(leaders, marked)
            if not left:
                return
            print("ending what the session's programs left running: %s" % ", ".join(sorted(left.values())))
            try:
                _end_all(left)
            finally:
                for pidfd in left:
                    os.close(pidfd)
        left = self._left_running(leaders, marked)
        for pidfd in left:
            os.close(pidfd)
        if left:
            print("still running after %d rounds of ending: %s" % (SWEEPS, ", ".join(sorted(left.values()))),
                  file=sys.stderr)

    def _left_running(self, leaders, marked):
        """{pidfd: description} of the processes _end_left_running ends (zombies aside: they are their
        parents' to reap). A pidfd is opened before the process is read, so a pid taken over by another
        process meanwhile is never mistaken for it."""
        found = {}
        for entry in os.listdir("/proc"):
            if not entry.isdigit() or int(entry) == os.getpid():
                continue
            try:
                pidfd = os.pidfd_open(int(entry))
            except OSError:
                continue   # gone meanwhile
            try:
                if self._left_by_session(entry, leaders, marked) and _wait_ended({pidfd: entry}, 0):
                    with open("/proc/%s/cmdline" % entry, "rb") as cmdline:
                        command = cmdline.read().replace(b"\0", b" ").decode(errors="replace").strip()
                    found[pidfd] = "pid %s: %s" % (entry, command or "(already ending)")
                    continue
            except OSError:
                pass       # gone meanwhile, or not ours to read
            os.close(pidfd)
        return found

    def _left_by_session(self, pid, leaders, marked):
        """Whether process pid is the session user's and in a process group or session of leaders or
        (marked) carries the session's mark."""
        if os.stat("/proc/" + pid).st_uid != (self.user.pw_uid if self.user else os.getuid()):
            return False
        with open("/proc/%s/stat" % pid, "rb") as stat:
            # pid (comm) state ppid pgrp session ...: the name in parentheses may hold anything.
            group, session = (int(field) for field in stat.read().rpartition(b")")[2].split()[2:4])
        if group in leaders or session in leaders:
            return True
        if not marked:
            return False
        with open("/proc/%s/environ" % pid, "rb") as environ:
            return ("%s=%s" % (SESSION_MARK, self.mark)).encode() in environ.read().split(b"\0")

    def wait(self, condition, what, timeout=WAIT):
        """wait_for, failing at once when an essential process of the session has ended."""
        return wait_for(condition, what, timeout, [p for p in self.processes if p.essential])

    def wait_exit(self, process, what, timeout=WAIT):
        """The exit code of process once it has ended by itself."""
        try:
            return process.wait(timeout=timeout)
        except subprocess.TimeoutExpired:
            stacks = thread_stacks(process.pid)
            raise Failure("%s did not end within %.0f s after %s; its threads:\n%s"
                          % (process.name, timeout, what, stacks))

    def start_bus(self, name, kind="session"):
        """A dbus-daemon of the session's own (kind "session", or "system" for programs that need a
        system bus), listening in the runtime directory; returns its address."""
        socket = os.path.join(self.runtime, name)
        config = os.path.join(self.workdir, name + ".conf")
        with open(config, "w") as out:
            # Any local user may connect: the test itself may run as root while the session is the test user's.
            out.write("""<!DOCTYPE busconfig PUBLIC "-//freedesktop//DTD D-Bus Bus Configuration 1.0//EN"
 "http://www.freedesktop.org/standards/dbus/1.0/busconfig.dtd">
<busconfig>
  <type>%s</type>
  <listen>unix:path=%s</listen>
  <auth>EXTERNAL</auth>
  <policy context="default">
    <allow user="*"/>
    <allow send_destination="*" eavesdrop="true"/>
    <allow eavesdrop="true"/>
    <allow own="*"/>
  </policy>
</busconfig>
""" % (kind, socket))
        self.spawn(["dbus-daemon", "--nofork", "--nosyslog", "--config-file=" + config], name=name, essential=True)
        self.wait(lambda: os.path.exists(socket), "the %s bus to listen" % name)
        return "unix:path=" + socket

    def screen_reader(self, wait):
        """An accessibility bus on the session's bus and a screen_reader.Reader on it, which ends with
        the session; wait is the desktop's."""
        from screen_reader import Reader
        self.reader = Reader(lambda argv: self.spawn(argv, name="at-spi-bus-launcher"), self.session_bus, wait)
        return self.reader

    def close(self):
        """Ends every process of the session by its pid, the last started first, then everything still
        running that they started (by the session's mark, process groups and sessions), and removes its
        files."""
        if self.reader:
            self.reader.close()
            self.reader = None
        for process in reversed(self.processes):
            self._end(process)
        self._end_left_running({p.pid for p in self.processes if p.returncode is None}, marked=True)
        for process in self.processes:
            process.wait()
        self.processes = []
        if self in _open_sessions:
            _open_sessions.remove(self)
        if not os.environ.get("ROZDILY_KEEP_SESSION"):
            shutil.rmtree(self.workdir, ignore_errors=True)

    # --- logs ------------------------------------------------------------------------------------

    def log(self, name):
        """Everything the named process has written so far."""
        for logged, path in self.logs:
            if logged == name:
                with open(path, "rb") as text:
                    return text.read().decode(errors="replace")
        raise KeyError(name)

    def dump_logs(self, out=sys.stderr):
        for name, path in self.logs:
            try:
                with open(path, "rb") as text:
                    lines = text.read().decode(errors="replace").splitlines()
            except OSError:
                continue
            shown = lines[-LOG_TAIL:]
            print("--- %s's log (%s%d lines) ---" % (name, "last %d of " % len(shown) if len(lines) > len(shown)
                                                  else "", len(lines)), file=out)
            for line in shown:
                print(line, file=out)
        out.flush()


def _wait_ended(named, timeout):
    """Waits at most timeout seconds for the processes of named ({pidfd: description}) to end (a pidfd
    turns readable then); returns those still running."""
    running = dict(named)
    poller = select.poll()
    for pidfd in running:
        poller.register(pidfd, select.POLLIN)
    deadline = time.monotonic() + timeout
    while running:
        for pidfd, _events in poller.poll(max(0.0, deadline - time.monotonic()) * 1000):
            poller.unregister(pidfd)
            del running[pidfd]
        if time.monotonic() >= deadline:
            break
    return running


def _signal(pidfd, number):
    try:
        signal.pidfd_send_signal(pidfd, number)
    except ProcessLookupError:
        pass   # ended and reaped meanwhile


def _end_all(named, timeout=STOP_WAIT):
    """Ends the processes of named ({pidfd: description}): SIGTERM to each, SIGKILL to those still running
    after timeout; returns once all have ended (a child of ours stays a zombie until waited for)."""
    for pidfd in named:
        _signal(pidfd, signal.SIGTERM)
    running = _wait_ended(named, timeout)
    for pidfd, description in running.items():
        print("%s ignored SIGTERM; killed" % description, file=sys.stderr)
        _signal(pidfd, signal.SIGKILL)
    running = _wait_ended(running, timeout)
    if running:
        raise Failure("did not end on SIGKILL: %s" % ", ".join(running.values()))


def _close_all():
    for session in list(_open_sessions):
        session.close()


atexit.register(_close_all)
