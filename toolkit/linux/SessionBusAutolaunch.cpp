// The session bus address that keeps libdbus from starting a bus of its own, whatever the given one says.
#include "SessionBusAutolaunch.h"

#include <QFileInfo>
#include <QList>
#include <QtGlobal>

namespace {

bool Autolaunches(const QByteArray& entry)
{
    const qsizetype colon = entry.indexOf(':');
    return (colon < 0 ? entry : entry.left(colon)).trimmed().toLower() == "autolaunch";
}

// A path as a D-Bus address value: bytes outside the optionally-escaped set as %xx.
QByteArray AddressValue(const QString& path)
{
    return path.toLocal8Bit().toPercentEncoding("/*", "~");
}

} // namespace

QByteArray SessionBusAutolaunch::Override(const QByteArray& address, const QString& runtimeDirectory)
{
    QList<QByteArray> kept;
    bool dropped = false;
    for (const QByteArray& entry : address.split(';')) {
        if (Autolaunches(entry))
            dropped = true;
        else if (!entry.trimmed().isEmpty())
            kept << entry;
    }
    if (!kept.isEmpty())
        return dropped ? kept.join(';') : QByteArray();
    // libdbus's own second choice, the per-user bus of systemd and dbus-broker sessions.
    const QString userBus = runtimeDirectory + QStringLiteral("/bus");
    if (!runtimeDirectory.isEmpty() && QFileInfo::exists(userBus))
        return dropped ? QByteArrayLiteral("unix:path=") + AddressValue(userBus) : QByteArray();
    // An address of no transport libdbus has: it neither connects nor runs dbus-launch, and quietly
    // tells Qt there is no bus, as a desktop without one would.
    return QByteArrayLiteral("disabled:");
}
