"""A client of the Chrome DevTools protocol over Chromium's debugging pipe: headless Chromium started
with --remote-debugging-pipe reads commands from its descriptor 3 and writes answers and events to its
descriptor 4, each message one JSON object ended by a NUL byte. No websocket, no package beyond the
standard library."""

import fcntl
import json
import os
import shutil
import subprocess
import tempfile
import threading
import time


class ProtocolError(Exception):
    """Chromium answered a command with an error, or ended."""


# Chromium reaches for Google's hosts and updates at every start unless told not to; this machine's
# closed network refuses them, which only adds noise and delay.
QUIET_FLAGS = [
    "--headless=new", "--disable-gpu", "--disable-quic", "--no-first-run", "--no-default-browser-check",
    "--disable-background-networking", "--disable-component-update", "--disable-sync",
    "--disable-features=Translate,MediaRouter,OptimizationHints", "--mute-audio",
    "--use-gl=angle", "--use-angle=swiftshader", "--enable-unsafe-swiftshader",
]


def find_chromium():
    """The browser: $ROZDILY_CHROMIUM, else chromium (Debian's) or another Chromium on PATH."""
    named = os.environ.get("ROZDILY_CHROMIUM")
    if named:
        return named
    for name in ("chromium", "chromium-browser", "google-chrome"):
        found = shutil.which(name)
        if found:
            return found
    raise FileNotFoundError("no Chromium on PATH (Debian's package chromium); or set ROZDILY_CHROMIUM")


class Browser:
    """One headless Chromium with a profile of its own, and the one page target it drives."""

    def __init__(self, width, height, extra_flags=(), chromium=None):
        self.profile = tempfile.mkdtemp(prefix="rozdily-chromium-")
        command_in, self._to_browser = os.pipe()
        self._from_browser, command_out = os.pipe()
        flags = QUIET_FLAGS + ["--remote-debugging-pipe", "--user-data-dir=" + self.profile,
                               "--window-size=%d,%d" % (width, height)] + list(extra_flags)
        # Chromium refuses to start as root with its sandbox on; the players' browsers are not root.
        if hasattr(os, "geteuid") and os.geteuid() == 0:
            flags.append("--no-sandbox")
        # The child's ends are copied above 10 so that placing them on 3 and 4 cannot overwrite one
        # with the other. Descriptors 3 and 4 are open in this process while the pipes' first ends
        # are (the lowest free ones are taken), so they may be named as kept ones.
        lifted_in = fcntl.fcntl(command_in, fcntl.F_DUPFD_CLOEXEC, 10)
        lifted_out = fcntl.fcntl(command_out, fcntl.F_DUPFD_CLOEXEC, 10)
        try:
            self.process = subprocess.Popen(
                [chromium or find_chromium()] + flags + ["about:blank"],
                pass_fds=(3, 4), stdin=subprocess.DEVNULL, stdout=subprocess.DEVNULL, stderr=subprocess.PIPE,
                preexec_fn=lambda: (os.dup2(lifted_in, 3), os.dup2(lifted_out, 4)))
        finally:
            for descriptor in (command_in, command_out, lifted_in, lifted_out):
                os.close(descriptor)
        self._next_id = 0
        self._answers = {}
        self._events = []
        self._listeners = []
        self._lock = threading.Condition()
        self._ended = False
        self._log = []
        threading.Thread(target=self._read, daemon=True).start()
        threading.Thread(target=self._read_log, daemon=True).start()
        self.session = None

    def _read_log(self):
        for line in self.process.stderr:
            self._log.append(line.decode("utf-8", "replace"))

    def log(self):
        return "".join(self._log)

    def _read(self):
        buffer = b""
        while True:
            chunk = os.read(self._from_browser, 1 << 20)
            if not chunk:
                break
            buffer += chunk
            while b"\0" in buffer:
                message, buffer = buffer.split(b"\0", 1)
                self._dispatch(json.loads(message))
        with self._lock:
            self._ended = True
            self._lock.notify_all()

    def _dispatch(self, message):
        with self._lock:
            if "id" in message:
                self._answers[message["id"]] = message
            else:
                self._events.append(message)
                for listener in list(self._listeners):
                    listener(message)
            self._lock.notify_all()

    def listen(self, listener):
        """Calls listener(message) with every event from now on, on the reader's thread."""
        with self._lock:
            self._listeners.append(listener)

    def send(self, method, params=None, session=True, timeout=30.0):
        """Sends one command (to the page's session unless session=False) and returns its result."""
        with self._lock:
            self._next_id += 1
            ident = self._next_id
        message = {"id": ident, "method": method, "params": params or {}}
        if session and self.session:
            message["sessionId"] = self.session
        os.write(self._to_browser, json.dumps(message).encode() + b"\0")
        deadline = time.monotonic() + timeout
        with self._lock:
            while ident not in self._answers:
                if self._ended:
                    raise ProtocolError("Chromium ended during %s:\n%s" % (method, self.log()[-4000:]))
                left = deadline - time.monotonic()
                if left <= 0:
                    raise ProtocolError("no answer to %s in %.0f s" % (method, timeout))
                self._lock.wait(left)
            answer = self._answers.pop(ident)
        if "error" in answer:
            raise ProtocolError("%s: %s" % (method, answer["error"].get("message", answer["error"])))
        return answer.get("result", {})

    def attach_to_page(self):
        """Attaches to the first page target; later commands go to it."""
        targets = self.send("Target.getTargets", session=False)["targetInfos"]
        page = next(target for target in targets if target["type"] == "page")
        self.session = self.send("Target.attachToTarget", {"targetId": page["targetId"], "flatten": True},
                                 session=False)["sessionId"]
        return self.session

    def evaluate(self, expression, timeout=30.0):
        """The value of a JavaScript expression in the page (awaited if it is a promise)."""
        result = self.send("Runtime.evaluate", {"expression": expression, "returnByValue": True,
                                                "awaitPromise": True}, timeout=timeout)
        if "exceptionDetails" in result:
            raise ProtocolError("the page threw: %s" % result["exceptionDetails"].get("text"))
        return result["result"].get("value")

    def events(self, method=None):
        with self._lock:
            return [event for event in self._events if method is None or event["method"] == method]

    def close(self):
        """Ends Chromium by its pid, and removes its profile."""
        if self.process.poll() is None:
            try:
                self.send("Browser.close", session=False, timeout=5)
            except ProtocolError:
                pass
            try:
                self.process.wait(timeout=5)
            except subprocess.TimeoutExpired:
                self.process.kill()
                self.process.wait()
        for descriptor in (self._to_browser, self._from_browser):
            try:
                os.close(descriptor)
            except OSError:
                pass
        shutil.rmtree(self.profile, ignore_errors=True)
