// On Linux the session bus is D-Bus's: its address is set for Qt without the entries that start a bus.
#include "SessionBus.h"

#include "SessionBusAutolaunch.h"

#include <QtGlobal>

void SessionBus::StartNoneOfOwn()
{
    const QByteArray address = SessionBusAutolaunch::Override(
        qgetenv("DBUS_SESSION_BUS_ADDRESS"), QString::fromLocal8Bit(qgetenv("XDG_RUNTIME_DIR")));
    if (!address.isNull())
        qputenv("DBUS_SESSION_BUS_ADDRESS", address);
}
