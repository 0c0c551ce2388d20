"""The browser page's own cases, beside the game's scenarios that every backend plays: what the page says
of itself (its title, its end, its progress, its messages when it cannot run), what it keeps (installed
from its manifest, played offline, a new build replacing the old one whole) and what it must never do
(ask another origin for anything, throw)."""

import json
import os
import re
import shutil
import subprocess
import sys
import tempfile
import time
from collections import Counter
from urllib.parse import urlsplit

from desktop import WAIT, Failure, Setup, expect
from runner import scenario
import pixels
from scenarios import (BUTTON2, BUTTON2_TEXT, CLIENT_SIZE, FIRST, HOT_SPOTS, SECOND, centre, click, compare_areas,
                       drawings, evaluation_shown, konec, next_picture, on_screen, painted, play_differences, red,
                       shown, shrunk, wait_red)

ONLY = {"browser"}
WHY = "a case of the browser page itself"

NO_WEBASSEMBLY = ("Tento prohlížeč neumí spouštět WebAssembly, a hru Rozdíly v něm proto nelze hrát. Otevřete "
                  "stránku v novějším prohlížeči.")
NO_WEBGL = ("Tento prohlížeč nedovoluje kreslit přes WebGL, které hra Rozdíly potřebuje. Zapněte v nastavení "
            "prohlížeče hardwarovou akceleraci, nebo otevřete stránku v jiném prohlížeči.")
MISSING = ("Hru Rozdíly se nepodařilo načíst: na serveru chybí její soubor %s. Zkuste ji načíst znovu; pokud to "
           "nepomůže, je třeba dát vědět správci stránky.")
DAMAGED = ("Hru Rozdíly se nepodařilo spustit: její soubor %s přišel poškozený. Zkuste ji načíst znovu; pokud to "
           "nepomůže, je soubor poškozený na serveru a je třeba dát vědět správci stránky.")
FROM_FILE = ("Hru Rozdíly nelze spustit přímo ze souboru: prohlížeč jí odtud nedovolí načíst její program. Spusťte "
             "ve složce hry příkaz ./make-web --serve a otevřete adresu, kterou vypíše.")
NO_SCRIPT = "Hra Rozdíly běží v prohlížeči a potřebuje k tomu JavaScript. Zapněte ho a načtěte stránku znovu."
RELOAD = "Načíst znovu"
STARTING = "Spouštím…"
PROGRESS_TEXT = re.compile(r"^\d+,\d z \d+,\d MB$")
MANIFEST_ICONS = {("192x192", "any"), ("512x512", "any"), ("512x512", "maskable")}
MAKE_PAGE = os.path.join(os.path.dirname(os.path.abspath(__file__)), "..", "..", "packaging", "web", "make-page.py")
WORKER_TEMPLATE = os.path.join(os.path.dirname(MAKE_PAGE), "rozdily-service-worker.js")

# What is wrong with the browser or the files (open_page()'s arguments: Chromium's flags, a script run
# before the page's, files served damaged, files not served), what the page must say, and the files
# it must not even ask for.
FAULTS = {
    # V8 has no switch to leave WebAssembly out any more: the page's window is made to lack it.
    "no-webassembly": (dict(script="delete window.WebAssembly;"), NO_WEBASSEMBLY, ("rozdily.wasm",)),
    "no-webgl": (dict(flags=("--disable-webgl", "--disable-3d-apis")), NO_WEBGL, ("rozdily.wasm",)),
    "damaged-wasm": (dict(damaged=("rozdily.wasm",)), DAMAGED % "rozdily.wasm", ()),
    "missing-wasm": (dict(missing=("rozdily.wasm",)), MISSING % "rozdily.wasm", ()),
    "missing-loader": (dict(missing=("rozdily.js",)), MISSING % "rozdily.js", ()),
}


def title(desk):
    return desk.page_state()["title"]


def told_screen_readers(desk):
    """What the page tells a screen reader of the shown window: its heading and the names of its
    controls' mirror; the game's screen itself it names nothing (it is where the keys go)."""
    return desk.evaluate(
        "({heading: document.getElementById('caption').textContent,"
        " screen: document.getElementById('screen').getAttribute('aria-label'),"
        " editable: document.getElementById('screen').isContentEditable,"
        " mirrored: document.getElementById('reader').dataset.caption})")


@scenario("page", only=ONLY, why_only=WHY)
def case_page(desk):
    """The title, the heading and the screen readers' mirror name the shown window, the game's screen is
    not editable, and the end page's title names the game; the second opens where the first stood; a game played through both windows to Konec asks nothing of another origin
    and throws no error; the end page's "Hrát znovu" starts the game afresh."""
    desk.start_game()
    for caption in (FIRST, SECOND):
        if caption == SECOND:
            first = shown(desk, FIRST).client
            next_picture(desk)
            second = shown(desk, SECOND).client
            expect(second == first, "the second window opened at %s, the first stood at %s" % (second, first))
        expect(title(desk) == caption, "the page's title is %r with %s shown" % (title(desk), caption))
        told = {"heading": caption, "screen": None, "editable": False, "mirrored": caption}
        desk.wait(lambda: told_screen_readers(desk) == told, "the page to tell screen readers of %s as %s, not %s"
                  % (caption, told, told_screen_readers(desk)))
        play_differences(desk, caption)
    konec(desk)
    expect(title(desk) == "Rozdíly", "the end page's title is %r, not the game's name" % title(desk))
    # The page preloads its largest files: a preload that the later request cannot take is a
    # second download of them.
    asked = Counter(urlsplit(path).path for path in desk.server.requests)
    expect(all(times == 1 for times in asked.values()), "one load of the page asked for files more than once: %s"
           % {path: times for path, times in asked.items() if times > 1})
    state = desk.page_state()
    desk.click(*desk.evaluate(
        "(r => [Math.round(r.x + r.width / 2), Math.round(r.y + r.height / 2)])"
        "(document.getElementById('message-action').getBoundingClientRect())"))
    desk.wait(lambda: desk.window(FIRST), "Hrát znovu on the end page (%r) to start the game again" % state["message"])
    expect(not desk.page_state()["exitStatus"], "the exit status of the game before stays on the page")
    click(desk, FIRST, centre(BUTTON2[FIRST]))
    desk.wait(lambda: title(desk) == SECOND, "the game started again to move on")
    shown(desk, SECOND)
    own = urlsplit(desk.server.origin)
    foreign = [url for url in desk.requested_urls()
               if urlsplit(url).scheme not in ("data", "blob") and urlsplit(url)[:2] != own[:2]]
    expect(not foreign, "the page asked another origin for %s" % foreign)
    expect(not desk.errors(), "the page met errors: %s" % desk.errors())
    print("measured: the page asked for %s" % sorted({urlsplit(url).path for url in desk.requested_urls()}))


def play_fault(fault, message, unasked):
    def case(desk):
        """The page says what is wrong, in Czech, offers to load it again and draws no blank screen; what
        it knows it cannot run it does not download; the engine's own words are no part of the message."""
        desk.open_page(**fault)

        def failed():
            state = desk.page_state()
            return state if state["state"] in ("failed", "ended") or state["title"] != "Rozdíly" else None
        state = desk.wait(failed, "the page to say that it cannot run", timeout=2 * WAIT)
        expect(state["state"] == "failed", "the page went on to %s (title %r)" % (state["state"], state["title"]))
        expect(state["message"] == message, "the page says %r, not %r" % (state["message"], message))
        expect(state["action"] == RELOAD, "the page offers %r, not %r" % (state["action"], RELOAD))
        expect(painted(desk.grab((0, 0) + desk.viewport)), "the page's message is not drawn: the screen is bare")
        expect(desk.windows() == [], "a window of the game is shown beside the message: %s" % desk.windows())
        asked = {urlsplit(path).path.lstrip("/") for path in desk.server.requests}
        expect(not asked & set(unasked), "the page asked for %s although it cannot run it" % sorted(asked & set(unasked)))
    return case


for name, (fault, fault_message, fault_unasked) in FAULTS.items():
    scenario("page-" + name, only=ONLY, why_only=WHY)(play_fault(fault, fault_message, fault_unasked))



# --- the page opened otherwise than from its server ------------------------------------------------

def element_shown(desk, selector):
    """Whether the element is laid out in the viewport and on top at its middle, read by the DevTools
    protocol's DOM domain, which works with the page's scripts off; False while the document is
    being replaced under the question."""
    try:
        return _element_shown(desk, selector)
    except Failure:
        return False


def outer_html(desk, selector):
    try:
        document = desk.send("DOM.getDocument", {"depth": 0})["root"]["nodeId"]
        node = desk.send("DOM.querySelector", {"nodeId": document, "selector": selector})["nodeId"]
        return desk.send("DOM.getOuterHTML", {"nodeId": node})["outerHTML"] if node else None
    except Failure:
        return None


def _element_shown(desk, selector):
    document = desk.send("DOM.getDocument", {"depth": 0})["root"]["nodeId"]
    node = desk.send("DOM.querySelector", {"nodeId": document, "selector": selector})["nodeId"]
    if not node:
        return False
    try:
        quad = desk.send("DOM.getBoxModel", {"nodeId": node})["model"]["border"]
    except Failure:
        return False   # not laid out
    x, y = (quad[0] + quad[4]) / 2, (quad[1] + quad[5]) / 2
    if quad[4] - quad[0] < 1 or quad[5] - quad[1] < 1 or not (0 <= x < desk.viewport[0] and 0 <= y < desk.viewport[1]):
        return False
    hit = desk.send("DOM.getNodeForLocation", {"x": int(x), "y": int(y)}).get("backendNodeId")
    described = desk.send("DOM.describeNode", {"nodeId": node, "depth": -1})["node"]

    def ids(tree):
        yield tree.get("backendNodeId")
        for child in tree.get("children", ()):
            yield from ids(child)
    return hit in set(ids(described))


@scenario("page-no-javascript", only=ONLY, why_only=WHY)
def case_no_javascript(desk):
    """Without JavaScript the page says that the game needs it, visibly, and says nothing of loading."""
    import page_server
    desk.server = page_server.PageServer(desk.folder)
    desk.send("DOM.enable")
    desk.send("Emulation.setScriptExecutionDisabled", {"value": True})
    desk.send("Page.navigate", {"url": desk.server.origin + "/"})
    desk.wait(lambda: element_shown(desk, ".noscript"), "the page's words for a browser without JavaScript to show")
    text = desk.wait(lambda: outer_html(desk, ".noscript"), "the page's words for a browser without JavaScript")
    expect(NO_SCRIPT in text, "the page says %r without JavaScript" % text)
    expect(not element_shown(desk, "#message-text"), "the page says that it loads the game, which it cannot")
    expect(painted(desk.grab((0, 0) + desk.viewport)), "the page's message is not drawn: the screen is bare")


@scenario("page-from-file", only=ONLY, why_only=WHY)
def case_from_file(desk):
    """Opened from a file, the page says that it must be served, and how, and asks for no program."""
    desk.console = []
    desk.send("Page.navigate", {"url": "file://" + os.path.abspath(os.path.join(desk.folder, "index.html"))})
    state = desk.wait(lambda: (lambda s: s if s["state"] in ("failed", "ended") else None)(desk.page_state()),
                      "the page opened from a file to say that it cannot run", timeout=2 * WAIT)
    expect(state["state"] == "failed" and state["message"] == FROM_FILE, "the page from a file says %r (%s), not %r"
           % (state["message"], state["state"], FROM_FILE))
    asked = [url for url in desk.requested_urls() if url.endswith(".wasm")]
    expect(not asked, "the page from a file asked for %s" % asked)


# --- the page installed, offline, a new build ------------------------------------------------------

def serve(desk, folder):
    """Serves folder and loads the page from it, as open_page() serves the page's own folder."""
    import page_server
    if desk.server:
        desk.server.close()
    desk.console = []
    desk.server = page_server.PageServer(folder)
    desk.send("Page.navigate", {"url": desk.server.origin + "/"})
    desk.wait(lambda: desk.page_state()["state"], "the page's document to load")


def reload(desk):
    desk.console = []
    desk.send("Page.reload", {"ignoreCache": False})
    time.sleep(0.2)
    desk.wait(lambda: desk.page_state()["state"], "the page's document to load again")


def kept_build(desk):
    """The names of the builds the page's service worker keeps, once one is active."""
    return desk.evaluate("navigator.serviceWorker.getRegistration().then(r => r && r.active ? "
                         "caches.keys().then(k => k.filter(n => n.startsWith('rozdily-'))) : null)")


def worker_list(folder):
    """The build's name and its files' integrity, as the folder's service worker has them."""
    with open(os.path.join(folder, "rozdily-service-worker.js"), encoding="utf-8") as file:
        text = file.read()
    return (re.search(r"const BUILD = '([0-9a-f]+)';", text).group(1),
            json.loads(re.search(r"const FILES = (\{.*?\});", text, re.S).group(1)))


def files_as_served(desk, names):
    """Each file as the page gets it now (from its service worker, where one serves it), by its SHA-256
    in subresource-integrity form."""
    return desk.evaluate(
        "Promise.all(%s.map(name => fetch(name).then(r => r.arrayBuffer()).then(b => crypto.subtle.digest('SHA-256', b))"
        ".then(d => [name, 'sha256-' + btoa(String.fromCharCode(...new Uint8Array(d)))])))"
        ".then(pairs => Object.fromEntries(pairs))" % json.dumps(sorted(names)))


def wait_running(desk, what):
    desk.wait(lambda: desk.page_state()["state"] == "running", what, timeout=2 * WAIT)
    shown(desk, FIRST)


@scenario("page-manifest", only=ONLY, why_only=WHY)
def case_manifest(desk):
    """The page can be installed: its manifest is valid, names the game in Czech, opens it standalone in
    the page's colours, and its icons (192 and 512 px, and a maskable one opaque to its corners) exist
    at their sizes; Chromium finds nothing against installing it."""
    desk.open_page()
    wait_running(desk, "the game to run")
    desk.wait(lambda: kept_build(desk), "the service worker to keep the build", timeout=2 * WAIT)
    manifest = desk.send("Page.getAppManifest")
    expect(manifest.get("url", "").endswith("/rozdily.webmanifest"), "the page names no manifest: %s" % manifest)
    expect(not manifest.get("errors"), "the manifest has errors: %s" % manifest.get("errors"))
    data = json.loads(manifest["data"])
    page_colour = desk.evaluate("getComputedStyle(document.body).backgroundColor")
    theme = desk.evaluate("document.querySelector('meta[name=theme-color]')?.content ?? null")
    for field, wanted in (("name", "Rozdíly"), ("short_name", "Rozdíly"), ("lang", "cs"), ("display", "standalone")):
        expect(data.get(field) == wanted, "the manifest's %s is %r, not %r" % (field, data.get(field), wanted))
    for field in ("background_color", "theme_color"):
        colour = data.get(field, "")
        rgb = "rgb(%d, %d, %d)" % tuple(int(colour[i:i + 2], 16) for i in (1, 3, 5)) if len(colour) == 7 else colour
        expect(rgb == page_colour, "the manifest's %s %s is not the page's %s" % (field, colour, page_colour))
    expect(theme == data.get("theme_color"), "the page's theme colour %r is not the manifest's" % theme)
    icons = {(icon.get("sizes"), icon.get("purpose", "any")): icon["src"] for icon in data.get("icons", ())}
    expect(set(icons) == MANIFEST_ICONS, "the manifest's icons are %s" % sorted(icons))
    for (sizes, purpose), source in icons.items():
        width, height, corner_alpha = desk.evaluate(
            "fetch(%s).then(r => r.ok ? r.blob() : Promise.reject(r.status)).then(createImageBitmap).then(b => {"
            " const c = new OffscreenCanvas(b.width, b.height).getContext('2d'); c.drawImage(b, 0, 0);"
            " return [b.width, b.height, c.getImageData(0, 0, 1, 1).data[3]]; }).catch(e => [0, 0, String(e)])"
            % json.dumps(source))
        expect("%dx%d" % (width, height) == sizes, "the icon %s is %s x %s, not %s" % (source, width, height, sizes))
        if purpose == "maskable":
            expect(corner_alpha == 255, "the maskable icon %s is not opaque in its corner (alpha %s)"
                   % (source, corner_alpha))
    errors = desk.send("Page.getInstallabilityErrors").get("installabilityErrors", [])
    expect(not errors, "Chromium would not install the page: %s" % errors)


@scenario("page-offline", only=ONLY, why_only=WHY)
def case_offline(desk):
    """After one visit the game starts with the network cut and its server gone: every file comes from
    the page's service worker; and it plays."""
    desk.open_page()
    wait_running(desk, "the game to run on the first visit")
    desk.wait(lambda: kept_build(desk), "the service worker to keep the build", timeout=2 * WAIT)
    desk.server.close()
    desk.server = None
    desk.send("Network.emulateNetworkConditions", {"offline": True, "latency": 0, "downloadThroughput": -1,
                                                    "uploadThroughput": -1})
    reload(desk)
    wait_running(desk, "the game to run offline")
    play_differences(desk, FIRST)
    expect(desk.page_state()["title"] == FIRST, "offline the page's title is %r" % desk.page_state()["title"])


@scenario("page-new-build", only=ONLY, why_only=WHY)
def case_new_build(desk):
    """A new build on the server replaces the kept one whole: the visit that finds it still plays the old
    build, every file of it; the next plays the new one, every file of it, and the old is gone."""
    work = tempfile.mkdtemp(prefix="rozdily-new-build-")
    try:
        served, before = os.path.join(work, "served"), os.path.join(work, "before")
        shutil.copytree(desk.folder, served)
        shutil.copytree(desk.folder, before)
        build_a, files_a = worker_list(served)
        serve(desk, served)
        wait_running(desk, "the game to run on the first visit")
        desk.wait(lambda: kept_build(desk) == ["rozdily-" + build_a], "the service worker to keep the first build",
                  timeout=2 * WAIT)
        # The new build: another page and style, the same program; made in place, as ./make-web makes it.
        sources = {name: os.path.join(before, name) for name in files_a}
        for name, addition in (("index.html", b"<!-- the second build -->\n"), ("rozdily-page.css", b"/* second */\n")):
            sources[name] = os.path.join(work, name)
            with open(os.path.join(before, name), "rb") as original, open(sources[name], "wb") as changed:
                changed.write(original.read() + addition)
        subprocess.run([sys.executable, MAKE_PAGE, "--output", served, "--epoch", "1767225600", "--brotli", "brotli",
                        "--gzip", "gzip", "--worker", WORKER_TEMPLATE]
                       + ["%s=%s" % pair for pair in sorted(sources.items())], check=True, capture_output=True)
        build_b, files_b = worker_list(served)
        expect(build_b != build_a, "the new build has the old one's name")
        reload(desk)
        wait_running(desk, "the game to run on the visit that finds the new build")
        got = files_as_served(desk, files_a)
        expect(got == files_a, "the visit that found the new build got a mix: %s of the new one"
               % sorted(name for name in got if got[name] != files_a[name]))
        desk.wait(lambda: kept_build(desk) == ["rozdily-" + build_b], "the new build to replace the kept one",
                  timeout=2 * WAIT)
        reload(desk)
        wait_running(desk, "the game to run on the visit after")
        got = files_as_served(desk, files_b)
        expect(got == files_b, "the visit after got %s of the old build"
               % sorted(name for name in got if got[name] != files_b[name]))
        expect(kept_build(desk) == ["rozdily-" + build_b], "the old build is kept beside the new: %s" % kept_build(desk))
        play_differences(desk, FIRST)
    finally:
        if desk.server:
            desk.server.close()
            desk.server = None
        shutil.rmtree(work, ignore_errors=True)


# Every text the page's message shows, in order, from the page's first moment.
MESSAGE_LOG = """
window.rozdilyMessages = [];
new MutationObserver(() => {
  const text = document.getElementById('message-text')?.textContent;
  const progress = document.getElementById('message-progress');
  const entry = [text, progress && !progress.hidden ? progress.value : null,
                 document.getElementById('message-bytes')?.textContent ?? null];
  const last = window.rozdilyMessages[window.rozdilyMessages.length - 1];
  if (!last || JSON.stringify(last) !== JSON.stringify(entry)) window.rozdilyMessages.push(entry);
}).observe(document, {subtree: true, childList: true, characterData: true, attributes: true});
"""


@scenario("page-progress", only=ONLY, why_only=WHY)
def case_progress(desk):
    """On a slow line the page shows how much of the game has come, as a bar and in Czech megabytes
    ("1,2 z 3,8 MB"), the share growing, then that it starts the game; and the game runs."""
    desk.open_page(script=MESSAGE_LOG)
    # Loaded again on a line of 16 Mbit/s, a few seconds for the program, from a server at another
    # origin, where no service worker or cache of the first load serves it.
    desk.send("Network.setCacheDisabled", {"cacheDisabled": True})
    desk.send("Network.emulateNetworkConditions", {"offline": False, "latency": 40, "downloadThroughput": 2e6,
                                                    "uploadThroughput": 2e6})
    serve(desk, desk.folder)
    wait_running(desk, "the game to run on a slow line")
    log = desk.evaluate("window.rozdilyMessages")
    shares = [share for _, share, _ in log if share is not None]
    growing = [a for a, b in zip(shares, shares[1:]) if b > a]
    expect(len([s for s in shares if 0 < s < 1]) >= 3 and len(growing) >= 3,
           "the bar did not move while the game loaded: %s" % shares)
    expect(shares == sorted(shares), "the bar went back: %s" % shares)
    texts = [text for _, share, text in log if share is not None and 0 < share < 1]
    expect(texts and all(PROGRESS_TEXT.match(text or "") for text in texts),
           "the bytes are not told as in \"1,2 z 3,8 MB\": %s" % texts)
    expect(any(text == STARTING for text, _, _ in log), "the page never said %r: %s" % (STARTING, log[-5:]))


# --- the shown window whole in the viewport, on every screen ---------------------------------------------

CAPTION_GAP = 1   # CSS pixels the window's place may be off its ideal one, by the page's rounding to device pixels
FILL_GAP = 3      # CSS pixels a scaled window may leave free beside it, for that rounding

# The screens players bring (the viewport in CSS pixels and the device pixel ratio), whether their browser
# is a phone's or a tablet's (tapped, not clicked), and the viewport they turn or resize to after the
# first window's differences are found (None: they keep it).
SCREENS = {
    "phone-portrait": ((390, 844), 3, True, None),
    "phone-landscape": ((844, 390), 3, True, None),
    "phone-turned": ((390, 844), 3, True, (844, 390)),
    "tablet-portrait": ((820, 1180), 2, True, None),
    "tablet-turned": ((1180, 820), 2, True, (820, 1180)),
    # A 1366 x 768 laptop's viewport, its browser's bars taken, at 100 %, then zoomed out to 80 and 50 %.
    "laptop-short": ((1366, 657), 1, False, None),
    "laptop-zoomed-out-80": ((1708, 821), 0.8, False, None),
    "laptop-zoomed-out-50": ((2732, 1314), 0.5, False, None),
    # A 1280 x 800 viewport zoomed in to 200 %, past the point where the window fits.
    "zoomed-in-200": ((640, 400), 2, False, None),
    "resized": ((700, 500), 1, False, (1280, 800)),
}


def whole_in_view(desk, caption):
    """The shown window once the page has fitted it to the viewport: whole, centred, as large as the
    viewport lets it be up to one CSS pixel a pixel, its shape kept, its caption shown above it; returns
    the page's fit."""
    width, height = desk.viewport

    def fitted_window():
        window = desk.window(caption)
        if not window:
            return None
        left, top, w, h = window.client
        # One CSS pixel a pixel where the viewport holds the window and its caption, else as large as it holds.
        fit = desk.fit()
        if abs(w - CLIENT_SIZE[0] * fit) > 1.5 or abs(h - CLIENT_SIZE[1] * fit) > 1.5:
            return None
        return window, fit
    try:
        window, fit = desk.wait(fitted_window, "%s to be fitted to the %d x %d viewport" % (caption, width, height))
    except Failure:
        window = desk.window(caption)
        raise Failure("%s in the %d x %d viewport is %s, at the page's fit %g" % (
            caption, width, height, window and window.client, desk.fit()))
    left, top, w, h = window.client
    label = desk.caption_box()
    cap_left, cap_top, cap_width, cap_height = label["box"]
    print("measured: %s in %d x %d at ratio %g: fit %.4f, window %s, caption at %s" % (
        caption, width, height, desk.scale, fit, window.client, [round(v, 1) for v in label["box"]]))
    expect(left >= 0 and cap_top >= -0.01 and left + w <= width and top + h <= height,
           "%s %s or its caption at %s lies outside the %d x %d viewport" % (
               caption, window.client, label["box"], width, height))
    expect(fit <= 1, "%s is enlarged past its own size: fit %g" % (caption, fit))
    stage_height = top + h - cap_top
    expect(fit == 1 or abs(w - width) <= FILL_GAP or abs(stage_height - height) <= FILL_GAP,
           "%s is scaled by %g and still leaves room on both sides: %s with its caption from %.1f in %d x %d" % (
               caption, fit, window.client, cap_top, width, height))
    expect(abs(left - (width - left - w)) <= 2 * CAPTION_GAP + 1 and abs(cap_top - (height - top - h)) <= 2 * CAPTION_GAP + 1,
           "%s %s with its caption from %.1f is not centred in %d x %d" % (caption, window.client, cap_top, width, height))
    expect(label["text"] == caption and label["visible"], "the page's caption says %r (shown: %s) above %s" % (
        label["text"], label["visible"], caption))
    expect(cap_top + cap_height <= top + CAPTION_GAP and abs(cap_left - left) <= CAPTION_GAP + 1
           and abs(cap_width - w) <= CAPTION_GAP + 1,
           "the caption at %s does not stand over the window %s" % (label["box"], window.client))
    scroll = desk.evaluate("[document.scrollingElement.scrollTop, document.scrollingElement.scrollLeft]")
    expect(scroll == [0, 0], "the page scrolled to %s" % scroll)
    return fit


def check_pixels(desk, caption, fit):
    """At one device pixel a pixel the picture areas show the drawings exactly; at a fractional number of
    them the drawing is smoothed: closer to an area-averaging scaling than to any nearest-pixel one.
    (The desktops' scale cases find the differences on the screen too, where the lower drawing starts on
    a whole device pixel; a fit's ratio is any, so the hot spots are played at the layout's centres.)"""
    ratio = fit * desk.scale
    if ratio == 1:
        compare_areas(desk, caption)
        return
    if ratio == int(ratio):
        return
    upper = drawings(desk, caption)[0]
    client = shown(desk, caption).client
    shot = desk.grab(client)
    to_smooth, to_nearest, _ = pixels.smoothness(upper, fit * shot.width / client[2], shot)
    print("measured: %s at %g device pixels a pixel: grey distance to a smooth scaling %.2f, to the nearest "
          "pixels %.2f" % (caption, ratio, to_smooth, to_nearest))
    expect(to_smooth < to_nearest, "the drawing of %s is closer to a nearest-pixel scaling (%.2f) than to a "
                                   "smooth one (%.2f)" % (caption, to_nearest, to_smooth))


def play_screen(viewport, scale, mobile, turned):
    def case(desk):
        """Both windows whole in the viewport, played through to Konec by taps on a phone or a tablet,
        clicks elsewhere; every difference marks its hot spot, the evaluation's counts show, and a
        device turned or a window resized refits the window at once."""
        desk.set_viewport(viewport, mobile)
        desk.start_game()
        for caption in (FIRST, SECOND):
            if caption == SECOND:
                next_picture(desk)
            fit = whole_in_view(desk, caption)
            check_pixels(desk, caption, fit)
            play_differences(desk, caption)
            expect(evaluation_shown(desk, caption), "the evaluation's counts of %s are not shown" % caption)
            if turned and caption == FIRST:
                desk.set_viewport(turned)
                whole_in_view(desk, FIRST)
                expect(evaluation_shown(desk, FIRST), "the evaluation's counts went when the viewport changed")
        konec(desk)
    return case


for screen_name, screen in SCREENS.items():
    scenario("page-" + screen_name, only=ONLY, why_only=WHY, setup=Setup(scale=screen[1]))(play_screen(*screen))


def visual_viewport(desk):
    return desk.evaluate("(v => ({scale: v.scale, left: v.offsetLeft, top: v.offsetTop}))(window.visualViewport)")


def screen_box(desk):
    """Where the page lays the game's screen out, in CSS pixels of the page (not of the zoomed view)."""
    return desk.evaluate("(r => [r.left, r.top, r.width, r.height])"
                         "(Element.prototype.getBoundingClientRect.call(document.getElementById('screen')))")


@scenario("page-phone-pinch", only=ONLY, why_only=WHY, setup=Setup(scale=3))
def case_phone_pinch(desk):
    """On a phone the browser's pinch zoom enlarges the game; a one-finger drag then pans the page and
    marks nothing, even one that starts on a hot spot; a tap on a difference in the enlarged game marks it."""
    width, height = 390, 844
    desk.set_viewport((width, height), mobile=True)
    desk.start_game()
    fit = whole_in_view(desk, FIRST)
    box = screen_box(desk)
    spots = HOT_SPOTS[FIRST]
    desk.pinch(2.5)
    zoomed = desk.wait(lambda: (lambda v: v if v["scale"] > 2 else None)(visual_viewport(desk)),
                       "the pinch to zoom the page in")

    def at(point):
        """A layout point of the window in the page's CSS pixels."""
        return box[0] + point[0] * fit, box[1] + point[1] * fit

    def touch_at(point):
        """Where a touch lands on a layout point: headless Chromium takes a touch's place in CSS pixels
        from the zoomed view's corner."""
        x, y = at(point)
        view = visual_viewport(desk)
        return x - view["left"], y - view["top"]

    def in_view(point):
        x, y = at(point)
        view = visual_viewport(desk)
        return (view["left"] <= x < view["left"] + width / view["scale"]
                and view["top"] <= y < view["top"] + height / view["scale"])

    def drag(start, towards):
        """One finger down at layout point start, then moved so far that layout point towards comes to
        the middle of the view."""
        begin, goal = touch_at(start), at(towards)
        view = visual_viewport(desk)
        middle = (view["left"] + width / 2 / view["scale"], view["top"] + height / 2 / view["scale"])
        shift = (middle[0] - goal[0], middle[1] - goal[1])
        desk.drag([(begin[0] + shift[0] * step / 10, begin[1] + shift[1] * step / 10) for step in range(11)])

    def moved_from(before):
        return lambda: (lambda v: v if (v["left"], v["top"]) != (before["left"], before["top"]) else None)(
            visual_viewport(desk))
    # Panned by a drag on the upper drawing towards the hot spots, then by one that starts on a hot
    # spot, as a player looks about.
    drag((40, 40), centre(spots["Label11"]))
    moved = desk.wait(moved_from(zoomed), "a one-finger drag to pan the zoomed page")
    expect(in_view(centre(spots["Label11"])), "the drag left Label11 out of the view %s" % moved)
    drag(centre(spots["Label11"]), centre(spots["Label10"]))
    panned = desk.wait(moved_from(moved), "a drag from a hot spot to pan the zoomed page")
    print("measured: pinched to %s, panned to %s, then %s" % (zoomed, moved, panned))
    expect(panned["scale"] > 2, "the drags undid the zoom: %s" % panned)
    expect(in_view(centre(spots["Label10"])), "the drag left Label10 at %s out of the view %s"
           % (at(centre(spots["Label10"])), panned))
    desk.touch([touch_at(centre(spots["Label10"]))])
    desk.pinch(1)
    desk.wait(lambda: visual_viewport(desk)["scale"] == 1, "the page to zoom back out")
    expect(screen_box(desk) == box, "the zoom moved the game's screen in the page: %s, was %s" % (screen_box(desk), box))
    wait_red(desk, FIRST, shrunk(spots["Label10"]), "the X in Label10 after a tap in the zoomed page")
    for name in ("Label11", "Label12"):
        expect(red(desk, FIRST, shrunk(spots[name])) == 0, "a drag in the zoomed page marked " + name)
    whole_in_view(desk, FIRST)


def read_names(desk):
    """The names a screen reader reads in the page: those of the nodes of Chromium's accessibility tree it
    does not skip, less the texts that only carry their container's name again (a heading's, a button's)
    and the document itself, whose name is the title."""
    desk.send("Accessibility.enable")
    nodes = desk.send("Accessibility.getFullAXTree")["nodes"]
    by_id = {node["nodeId"]: node for node in nodes}

    def name(node):
        return node.get("name", {}).get("value") if node else None
    return Counter(name(node) for node in nodes
                   if not node.get("ignored") and name(node)
                   and node.get("role", {}).get("value") not in ("InlineTextBox", "RootWebArea")
                   and name(by_id.get(node.get("parentId"))) != name(node))


@scenario("page-screen-reader-tree", only=ONLY, why_only=WHY)
def case_screen_reader_tree(desk):
    """A screen reader reads each window's caption, texts and buttons once, and the window before leaves
    the accessibility tree once the next is shown; the end page reads its message and its button."""
    desk.start_game()
    for caption, gone in ((FIRST, None), (SECOND, FIRST)):
        if gone:
            next_picture(desk)
        expected = {caption, "Hledej", "Hodnocení", BUTTON2_TEXT[caption]}

        def read_once():
            names = read_names(desk)
            return names if all(names[name] == 1 for name in expected) and (not gone or not (
                names[gone] or names[BUTTON2_TEXT[gone]])) else None
        try:
            desk.wait(read_once, "each text of %s read once, and nothing of %s" % (caption, gone))
        except Failure:
            raise Failure("a screen reader reads %s with %s shown" % (dict(read_names(desk)), caption))
    konec(desk)
    desk.wait(lambda: (lambda names: names if names["Hra skončila."] == 1 and names["Hrát znovu"] == 1
                       and not names[SECOND] and not names["Konec"] else None)(read_names(desk)),
              "the end page read alone: %s" % dict(read_names(desk)))
