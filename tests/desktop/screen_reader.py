"""The game's windows read over AT-SPI as a screen reader reads them: an accessibility bus started on a
desktop's session bus, each window's controls with their names, roles and states, the events that
tell a screen reader of a change, and the buttons' actions. A backend with desktop.SCREEN_READER
makes a Reader for the scenarios; pyatspi and GLib are imported only here, when one is made."""

import os
import signal

from desktop import WAIT, Failure

LAUNCHER = "/usr/libexec/at-spi-bus-launcher"
# Qt's bridge then reports to the accessibility bus without waiting for a screen reader to ask.
GAME_ENV = {"QT_LINUX_ACCESSIBILITY_ALWAYS_ON": "1", "QT_ACCESSIBILITY": "1"}
RENAMED = "object:property-change:accessible-name"
SHOWN = "object:state-changed:showing"
APPLICATION = "rozdily"


class Reader:
    """A screen reader's view of the game. The desktop starts the accessibility bus through spawn, a
    function(argv) that starts a process the backend ends by its pid in close(); session_bus is the
    address of the desktop's session bus, where the game looks for the accessibility bus; wait is the
    backend's wait(condition, what, timeout), which fails early when the desktop has ended."""

    def __init__(self, spawn, session_bus, wait):
        from gi.repository import Gio, GLib
        self._glib = GLib
        self._desktop_wait = wait
        self.announced = []   # (event type, detail1, the source's name) of every event heard
        self._registry = None
        self._bus = Gio.DBusConnection.new_for_address_sync(
            session_bus, Gio.DBusConnectionFlags.AUTHENTICATION_CLIENT | Gio.DBusConnectionFlags.MESSAGE_BUS_CONNECTION,
            None, None)
        self._launcher = spawn([LAUNCHER, "--launch-immediately", "--a11y=1"])

        def bus_up():
            if self._launcher.poll() is not None:
                raise Failure("the accessibility bus launcher ended (exit code %s)" % self._launcher.returncode)
            # NameHasOwner, unlike a call to the bus itself, never has D-Bus start a second launcher.
            return self._call(self._bus, "org.freedesktop.DBus", "/", "org.freedesktop.DBus", "NameHasOwner",
                              GLib.Variant("(s)", ("org.a11y.Bus",)))[0]
        wait(bus_up, "the accessibility bus", WAIT)
        address = self._call(self._bus, "org.a11y.Bus", "/org/a11y/bus", "org.a11y.Bus", "GetAddress")[0]
        # The reader joins that bus, not one it would look up elsewhere: read once, at pyatspi's import.
        os.environ["AT_SPI_BUS_ADDRESS"] = address
        self._a11y_bus = Gio.DBusConnection.new_for_address_sync(
            address, Gio.DBusConnectionFlags.AUTHENTICATION_CLIENT | Gio.DBusConnectionFlags.MESSAGE_BUS_CONNECTION,
            None, None)
        import pyatspi
        self._atspi = pyatspi
        pyatspi.Registry.registerEventListener(self._hear, RENAMED, SHOWN)

    game_env = GAME_ENV

    @staticmethod
    def _call(bus, name, path, interface, method, arguments=None):
        return bus.call_sync(name, path, interface, method, arguments, None, 0, int(WAIT * 1000), None).unpack()

    def _hear(self, event):
        try:
            self.announced.append((event.type, event.detail1, event.source.name))
        except Exception:   # the source may be gone already: nothing of ours to check then
            pass

    def wait(self, condition, what, timeout=WAIT):
        """The desktop's wait, letting in the events that arrive through GLib's main context first."""
        context = self._glib.MainContext.default()

        def check():
            while context.iteration(False):
                pass
            return condition()
        return self._desktop_wait(check, what, timeout)

    def heard_renamed(self, name):
        """Whether the event that a control's name has changed has told of this name."""
        return (RENAMED, 0, name) in self.announced

    def heard_shown(self, name):
        """Whether the event that a control is now showing has come from one of this name."""
        return (SHOWN, 1, name) in self.announced

    def forget_events(self):
        self.announced.clear()

    # --- the accessibility tree ---------------------------------------------------------------------

    def application(self):
        for app in self._atspi.Registry.getDesktop(0):
            if app is not None and app.name == APPLICATION:
                self._remember_registry()
                return app
        return None

    def frame(self, caption):
        """The window of that caption as the accessibility tree holds it, or None."""
        app = self.application()
        return next((window for window in (app or []) if window is not None and window.name == caption), None)

    def controls(self, caption, order):
        """The window's controls by layout name, once it is on the accessibility bus: the children of
        the node that holds as many as the layout names, a push button among them, in order."""
        window = self.wait(lambda: self.frame(caption), caption + " over AT-SPI")

        def find(node, depth):
            if node.childCount == len(order) and any(child.getRole() == self._atspi.ROLE_PUSH_BUTTON
                                                     for child in node):
                return node
            for child in (node if depth else []):
                found = find(child, depth - 1) if child is not None else None
                if found:
                    return found
            return None
        client = find(window, 4)
        if client is None:
            raise Failure("no node of %s holds its %d controls" % (caption, len(order)))
        return {name: client[index] for index, name in enumerate(order)}

    def showing(self, node):
        return node.getState().contains(self._atspi.STATE_SHOWING)

    def spoken(self, nodes):
        """What a screen reader says of each control: its name while it is showing, else nothing (None)."""
        return {name: (node.name if self.showing(node) else None) for name, node in nodes.items()}

    def roles(self, nodes):
        """Each control's role ("label", "push button", "image"), named here by AT-SPI's role number:
        the names AT-SPI gives roles change between releases (2.56 calls a push button "button")."""
        known = {self._atspi.ROLE_LABEL: "label", self._atspi.ROLE_PUSH_BUTTON: "push button",
                 self._atspi.ROLE_IMAGE: "image"}
        return {name: known.get(node.getRole(), node.getRoleName()) for name, node in nodes.items()}

    def press(self, node):
        """Presses a control through its AT-SPI action, as a screen reader does for its user."""
        action = node.queryAction()
        names = [action.getName(i) for i in range(action.nActions)]
        if "Press" not in names:
            raise Failure("%s offers the actions %s, no Press" % (node.name, names))
        if not action.doAction(names.index("Press")):
            raise Failure("%s refused its Press action" % node.name)

    # --- ending ----------------------------------------------------------------------------------

    def _remember_registry(self):
        """The registry daemon is started by the accessibility bus, not by us: its pid is asked there."""
        if self._registry is None:
            try:
                self._registry = self._call(self._a11y_bus, "org.freedesktop.DBus", "/", "org.freedesktop.DBus",
                                            "GetConnectionUnixProcessID",
                                            self._glib.Variant("(s)", ("org.a11y.atspi.Registry",)))[0]
            except self._glib.Error:
                pass

    def close(self):
        """Ends the registry daemon by its pid; the backend ends the launcher, and with it its bus."""
        for bus in (self._a11y_bus, self._bus):
            bus.close_sync(None)
        if self._registry:
            try:
                os.kill(self._registry, signal.SIGTERM)
            except ProcessLookupError:
                pass
            self._registry = None


# --- the browser page, read through Chromium's accessibility tree -----------------------------------------

# Chromium's roles of the page's controls, by the names AT-SPI gives the same roles on the desktops.
PAGE_ROLES = {"LabelText": "label", "button": "push button", "image": "image", "img": "image"}


class PageNode:
    """A control of the shown window as Chromium's accessibility tree holds it, read afresh each time, by
    its layout name (the page's mirror of the window keeps it as the element's data-name)."""

    def __init__(self, reader, layout_name):
        self.reader = reader
        self.layout_name = layout_name

    @property
    def name(self):
        node = self.reader.ax_nodes().get(self.layout_name)
        return node["name"] if node else None


class PageReader:
    """A screen reader's view of the game in the page: Chromium's accessibility tree
    (Accessibility.getFullAXTree) of the page's mirror of the shown window's controls, and their buttons
    pressed through it. What a desktop's reader hears as events, a page's hears as the changes of live
    regions: a text "heard" is one that a control in a polite live region now shows."""

    game_env = None

    def __init__(self, desk):
        self.desk = desk
        self.desk.send("Accessibility.enable")
        self.desk.send("DOM.enable")

    def wait(self, condition, what, timeout=WAIT):
        return self.desk.wait(condition, what, timeout)

    def _mirror(self):
        """The mirror's elements: layout name -> backend DOM node id."""
        root = self.desk.send("DOM.getDocument", {"depth": 0})["root"]["nodeId"]
        found = self.desk.send("DOM.querySelectorAll", {"nodeId": root, "selector": "#reader > [data-name]"})
        mirror = {}
        for node_id in found["nodeIds"]:
            node = self.desk.send("DOM.describeNode", {"nodeId": node_id})["node"]
            attributes = dict(zip(node["attributes"][::2], node["attributes"][1::2]))
            mirror[attributes["data-name"]] = node["backendNodeId"]
        return mirror

    def ax_nodes(self):
        """Each control the accessibility tree holds (not ignored) by layout name: its role, name, whether it
        is a live region, its backend DOM node."""
        return {name: node for name, node in self.all_nodes().items() if not node["ignored"]}

    def all_nodes(self):
        """ax_nodes() and those the tree keeps but a screen reader skips (ignored: not showing)."""
        tree = self.desk.send("Accessibility.getFullAXTree")["nodes"]
        by_backend = {node.get("backendDOMNodeId"): node for node in tree}
        by_id = {node["nodeId"]: node for node in tree}

        def said(node):
            """Its name, or where it has none (a label), the texts it holds, as a screen reader reads them."""
            name = node.get("name", {}).get("value", "")
            if name or node.get("role", {}).get("value") == "image":
                return name
            texts = [by_id[child] for child in node.get("childIds", []) if child in by_id]
            return "".join(said(text) if text.get("role", {}).get("value") != "StaticText"
                           else text.get("name", {}).get("value", "") for text in texts if not text.get("ignored"))
        nodes = {}
        for name, backend in self._mirror().items():
            node = by_backend.get(backend)
            if node is None:
                continue
            properties = {p["name"]: p.get("value", {}).get("value") for p in node.get("properties", [])}
            nodes[name] = {"role": node.get("role", {}).get("value"), "name": said(node),
                           "live": properties.get("live"), "backend": backend, "ignored": bool(node.get("ignored"))}
        return nodes

    def tree_names(self):
        """The names of everything the accessibility tree holds that a screen reader reads (not ignored)."""
        tree = self.desk.send("Accessibility.getFullAXTree")["nodes"]
        return [node.get("name", {}).get("value", "") for node in tree
                if not node.get("ignored") and node.get("name", {}).get("value")]

    def controls(self, caption, order):
        """The window's controls by layout name, once the page's mirror holds that window's, all of them."""
        def mirrored():
            state = self.desk.page_state()
            return state["title"] == caption and set(self._mirror()) == set(order)
        self.wait(mirrored, "the page's mirror of %s's controls" % caption)
        return {name: PageNode(self, name) for name in order}

    def showing(self, node):
        return node.layout_name in self.ax_nodes()

    def spoken(self, nodes):
        ax = self.ax_nodes()
        return {name: (ax[node.layout_name]["name"] if node.layout_name in ax else None)
                for name, node in nodes.items()}

    def roles(self, nodes):
        """Each control's role, by AT-SPI's names: as the accessibility tree gives it, and for a control not
        showing now (which the tree keeps as ignored, with no role) the role of its element in the mirror."""
        ax = self.all_nodes()
        roles = {}
        for name, node in nodes.items():
            found = ax.get(node.layout_name, {})
            role = found.get("role")
            if found.get("ignored"):
                role = self.desk.evaluate(
                    "(e => e ? (e.getAttribute('role') || e.localName) : null)"
                    "(document.querySelector('#reader > [data-name=\"%s\"]'))" % node.layout_name)
                role = {"label": "LabelText", "button": "button", "img": "img"}.get(role, role)
            roles[name] = PAGE_ROLES.get(role, role)
        return roles

    def press(self, node):
        """Presses a button found in the accessibility tree, as a screen reader does: focus, then click."""
        found = self.ax_nodes().get(node.layout_name)
        if not found or PAGE_ROLES.get(found["role"]) != "push button":
            raise Failure("%s is no button in the accessibility tree: %s" % (node.layout_name, found))
        self.desk.send("DOM.focus", {"backendNodeId": found["backend"]})
        target = self.desk.send("DOM.resolveNode", {"backendNodeId": found["backend"]})["object"]["objectId"]
        self.desk.send("Runtime.callFunctionOn", {"objectId": target, "functionDeclaration": "function () { this.click(); }"})

    def _live_with(self, text):
        return any(node["name"] == text and node["live"] == "polite" for node in self.ax_nodes().values())

    def heard_renamed(self, name):
        return self._live_with(name)

    def heard_shown(self, name):
        return self._live_with(name)

    def forget_events(self):
        pass

    def close(self):
        pass
