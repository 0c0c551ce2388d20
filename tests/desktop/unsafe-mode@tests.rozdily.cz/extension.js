// Opens the shell's Eval and Screenshot calls to the test that runs this private session, and keeps
// the shell from forking its input method daemon.
const IBusManager = imports.misc.ibusManager;

// Outside a systemd-managed session the shell forks ibus-daemon itself, with a child-setup function
// that runs JavaScript between fork and exec. In the child, a copy of one of the shell's many
// threads, that call can block for ever on a lock another thread held at the fork: the shell then
// waits for an exec that never comes, its main loop stops (no Eval answers, SIGTERM unheard) and it
// never finishes starting. A systemd-managed session starts ibus as a unit of its own; this one runs
// without it. The shell forks only once its asynchronous check for that unit has answered, after
// the start-up code that makes the manager and loads this extension has returned.
IBusManager.IBusManager.prototype._spawn = function () {};

class Extension {
    enable() {
        global.context.unsafe_mode = true;
    }

    disable() {
        global.context.unsafe_mode = false;
    }
}

function init() {
    return new Extension();
}
