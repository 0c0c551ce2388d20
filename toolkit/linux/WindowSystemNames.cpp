// The X11 and Wayland displays Qt tries on Linux, as a player knows them.
#include "WindowSystemNames.h"

#include <QByteArray>

namespace {

QString Quoted(const QString& text)
{
    return QLatin1Char('"') + text + QLatin1Char('"');
}

} // namespace

QStringList WindowSystemNames::Defaults(const QProcessEnvironment& environment)
{
    // Wayland first where the session says it is one, then X11.
    QStringList platforms;
    if (environment.contains(QStringLiteral("WAYLAND_DISPLAY"))
        || environment.value(QStringLiteral("XDG_SESSION_TYPE")) == QLatin1String("wayland"))
        platforms << QStringLiteral("wayland");
    platforms << QStringLiteral("xcb");
    return platforms;
}

QString WindowSystemNames::Described(const QString& platform, const QProcessEnvironment& environment)
{
    if (platform == QLatin1String("xcb")) {
        const QString display = environment.value(QStringLiteral("DISPLAY"));
        return display.isEmpty() ? QStringLiteral("X11 with no DISPLAY set")
                                 : QStringLiteral("X11 display ") + Quoted(display);
    }
    if (platform.startsWith(QLatin1String("wayland"))) {
        // libwayland's own default when WAYLAND_DISPLAY is unset; a relative name lies in XDG_RUNTIME_DIR.
        QString display = environment.value(QStringLiteral("WAYLAND_DISPLAY"), QStringLiteral("wayland-0"));
        if (display.isEmpty())
            display = QStringLiteral("wayland-0");
        if (!display.startsWith(QLatin1Char('/')) && environment.value(QStringLiteral("XDG_RUNTIME_DIR")).isEmpty())
            return QStringLiteral("Wayland display ") + Quoted(display)
                + QStringLiteral(" (XDG_RUNTIME_DIR is not set)");
        return QStringLiteral("Wayland display ") + Quoted(display);
    }
    return {};
}

QString WindowSystemNames::Needed()
{
    return QStringLiteral("it needs an X11 or Wayland desktop session");
}

bool WindowSystemNames::IsFallbackNotice(const char* category, const QString& text)
{
    // No shared-memory segment for a window's pixels (the X server gone, memory short, /dev/shm full):
    // Qt sends them over the connection instead.
    return category && qstrcmp(category, "qt.qpa.xcb") == 0
        && text.startsWith(QLatin1String("xcb_shm_create_segment() failed"));
}
