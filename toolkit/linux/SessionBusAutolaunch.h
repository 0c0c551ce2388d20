// The session bus address that keeps libdbus from starting a bus of its own, whatever the given one says.
#pragma once

#include <QByteArray>
#include <QString>

// With no session bus address, libdbus "autolaunches" one on X11: it runs dbus-launch, whose daemon
// outlives the program and writes under ~/.dbus; an address that lists the autolaunch: transport
// does the same once the entries before it fail. A game that writes nothing and leaves nothing
// behind must not do that, and Qt talks to the session bus on its own (themes, accessibility).
class SessionBusAutolaunch {
public:
    // The address to set before Qt is started, or a null array to leave the environment alone. A
    // given address is used without its autolaunch: entries (the transport's name read as loosely
    // as any reader of addresses might: case and spaces aside); where nothing else is given, the
    // user bus in the runtime directory, and otherwise an address of a kind libdbus knows and
    // never connects to.
    static QByteArray Override(const QByteArray& address, const QString& runtimeDirectory);
};
