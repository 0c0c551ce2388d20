// Keeps libdbus from starting a session bus of its own where the desktop session has none.
#pragma once

#include <QByteArray>
#include <QString>

// With no session bus address, libdbus "autolaunches" one on X11: it runs dbus-launch, whose daemon
// outlives the program and writes under ~/.dbus. A game that writes nothing and leaves nothing
// behind must not do that, and Qt talks to the session bus on its own (themes, accessibility).
class SessionBusAutolaunch {
public:
    // The address to set before Qt is started, or a null array to leave the environment alone:
    // a given address, or the user bus in the runtime directory, is used as it is; otherwise
    // libdbus is given an address of a kind it knows and never connects to.
    static QByteArray Override(const QByteArray& address, const QString& runtimeDirectory);
    // Applies Override to this process's environment.
    static void Disable();
};
