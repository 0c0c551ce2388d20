"""The browser page's own cases, beside the game's scenarios that every backend plays: what the page says
of itself (its title, its end, its messages when it cannot run) and what it must never do (ask another
origin for anything, throw)."""

from collections import Counter
from urllib.parse import urlsplit

from desktop import WAIT, expect
from runner import scenario
from scenarios import BUTTON2, FIRST, SECOND, centre, click, konec, next_picture, painted, play_differences, shown

ONLY = {"browser"}
WHY = "a case of the browser page itself"

NO_WEBASSEMBLY = ("Tento prohlížeč neumí spouštět WebAssembly, a hru Rozdíly v něm proto nelze hrát. Otevřete "
                  "stránku v novějším prohlížeči.")
NOT_LOADED = "Hru Rozdíly se nepodařilo načíst: její soubory na serveru chybí nebo jsou poškozené."
NO_WEBGL = ("Tento prohlížeč nedovoluje kreslit přes WebGL, které hra Rozdíly potřebuje. Zapněte v nastavení "
            "prohlížeče hardwarovou akceleraci, nebo otevřete stránku v jiném prohlížeči.")
RELOAD = "Načíst znovu"

# What is wrong with the browser or the files (open_page()'s arguments: Chromium's flags, a script run
# before the page's, files served damaged, files not served), and what the page must say.
FAULTS = {
    # V8 has no switch to leave WebAssembly out any more: the page's window is made to lack it.
    "no-webassembly": (dict(script="delete window.WebAssembly;"), NO_WEBASSEMBLY),
    "no-webgl": (dict(flags=("--disable-webgl", "--disable-3d-apis")), NO_WEBGL),
    "damaged-wasm": (dict(damaged=("rozdily.wasm",)), NOT_LOADED),
    "missing-wasm": (dict(missing=("rozdily.wasm",)), NOT_LOADED),
    "missing-loader": (dict(missing=("rozdily.js",)), NOT_LOADED),
}


def title(desk):
    return desk.page_state()["title"]


def told_screen_readers(desk):
    """What the page tells a screen reader of the game: the canvas's accessible name."""
    return desk.evaluate("document.getElementById('screen').getAttribute('aria-label')")


@scenario("page", only=ONLY, why_only=WHY)
def case_page(desk):
    """The title and the screen readers' name of the canvas name the shown window; the second opens
    where the first stood; a game played through both windows to Konec asks nothing of another origin
    and throws no error; the end page's "Hrát znovu" starts the game afresh."""
    desk.start_game()
    for caption in (FIRST, SECOND):
        if caption == SECOND:
            first = shown(desk, FIRST).client
            next_picture(desk)
            second = shown(desk, SECOND).client
            expect(second == first, "the second window opened at %s, the first stood at %s" % (second, first))
        expect(title(desk) == caption, "the page's title is %r with %s shown" % (title(desk), caption))
        expect(told_screen_readers(desk) == caption, "the canvas is named %r to screen readers with %s shown"
               % (told_screen_readers(desk), caption))
        play_differences(desk, caption)
    konec(desk)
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


def play_fault(fault, message):
    def case(desk):
        """The page says what is wrong, in Czech, offers to load it again and draws no blank screen."""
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
    return case


for name, (fault, fault_message) in FAULTS.items():
    scenario("page-" + name, only=ONLY, why_only=WHY)(play_fault(fault, fault_message))
