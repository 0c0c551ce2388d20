// Keeps libdbus from starting a session bus of its own where the desktop session has none.
#include "SessionBusAutolaunch.h"

#include <QFileInfo>
#include <QtGlobal>

QByteArray SessionBusAutolaunch::Override(const QByteArray& address, const QString& runtimeDirectory)
{
    if (!address.isEmpty())
        return {};
    // libdbus's own second choice, the per-user bus of systemd and dbus-broker sessions.
    if (!runtimeDirectory.isEmpty() && QFileInfo::exists(runtimeDirectory + QStringLiteral("/bus")))
        return {};
    // An address of no transport libdbus has: it neither connects nor runs dbus-launch, and quietly
    // tells Qt there is no bus, as a desktop without one would.
    return QByteArrayLiteral("disabled:");
}

void SessionBusAutolaunch::Disable()
{
    const QByteArray address
        = Override(qgetenv("DBUS_SESSION_BUS_ADDRESS"), QString::fromLocal8Bit(qgetenv("XDG_RUNTIME_DIR")));
    if (!address.isNull())
        qputenv("DBUS_SESSION_BUS_ADDRESS", address);
}
