// Opens the shell's Eval and Screenshot calls to the test that runs this private session, and keeps
// the shell from forking its input method daemon: the same extension for GNOME Shell 45 and later,
// which load extensions only as ES modules.
import {Extension} from 'resource:///org/gnome/shell/extensions/extension.js';
import * as IBusManager from 'resource:///org/gnome/shell/misc/ibusManager.js';

// Why the shell must not fork ibus-daemon outside a systemd-managed session: see the GNOME 43
// extension beside this one (unsafe-mode@tests.rozdily.cz/extension.js). The module exports only
// the shell's one manager, not its class: the manager itself is changed.
IBusManager.getIBusManager()._spawn = function () {};

export default class UnsafeModeExtension extends Extension {
    enable() {
        global.context.unsafe_mode = true;
    }

    disable() {
        global.context.unsafe_mode = false;
    }
}
