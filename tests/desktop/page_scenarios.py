"""The browser page's own cases, beside the game's scenarios that every backend plays: what the page says
of itself (its title, its end, its messages when it cannot run) and what it must never do (ask another
origin for anything, throw)."""

from urllib.parse import urlsplit

from desktop import WAIT, expect
from runner import scenario
from scenarios import BUTTON2, FIRST, SECOND, centre, click, konec, next_picture, painted, play_differences, shown

ONLY = {"browser"}
WHY = "a case of the browser page itself"

NOT_LOADED = "Hru Rozdíly se nepodařilo načíst: její soubory na serveru chybí nebo jsou poškozené."
NO_WEBGL = ("Tento prohlížeč nedovoluje kreslit přes WebGL, které hra Rozdíly potřebuje. Zapněte v nastavení "
            "prohlížeče hardwarovou akceleraci, nebo otevřete stránku v jiném prohlížeči.")
RELOAD = "Načíst znovu"

# What is wrong with the browser or the files, and what the page must say: (Chromium's flags, files
# served damaged, files not served, the message).
FAULTS = {
    "no-webgl": (("--disable-webgl", "--disable-3d-apis"), (), (), NO_WEBGL),
    "damaged-wasm": ((), ("rozdily.wasm",), (), NOT_LOADED),
    "missing-wasm": ((), (), ("rozdily.wasm",), NOT_LOADED),
    "missing-loader": ((), (), ("rozdily.js",), NOT_LOADED),
}


def title(desk):
    return desk.page_state()["title"]


@scenario("page", only=ONLY, why_only=WHY)
def case_page(desk):
    """The title names the shown window; a game played through both windows to Konec asks nothing of
    another origin and throws no error; the end page's "Hrát znovu" starts the game afresh."""
    desk.start_game()
    expect(title(desk) == FIRST, "the page's title is %r with the first window shown" % title(desk))
    play_differences(desk, FIRST)
    next_picture(desk)
    expect(title(desk) == SECOND, "the page's title is %r with the second window shown" % title(desk))
    konec(desk)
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


def play_fault(flags, damaged, missing, message):
    def case(desk):
        """The page says what is wrong, in Czech, offers to load it again and draws no blank screen."""
        desk.open_page(flags, damaged, missing)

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


for fault, (fault_flags, fault_damaged, fault_missing, fault_message) in FAULTS.items():
    scenario("page-" + fault, only=ONLY, why_only=WHY)(play_fault(fault_flags, fault_damaged, fault_missing,
                                                                 fault_message))
