// What X11 and Wayland let the program do with its top-level windows.
#include "WindowSystem.h"

#include <QGuiApplication>

bool WindowSystem::PlacesWindowsAsAsked()
{
    return PlacesWindowsAsAsked(QGuiApplication::platformName());
}

bool WindowSystem::PlacesWindowsAsAsked(QStringView platformName)
{
    // Wayland gives a client no positions at all, its own or other windows'; its plugins are
    // "wayland" and the variants named after their buffer integration ("wayland-egl"). X11 and the
    // offscreen plugin put a window where it is moved.
    return !platformName.startsWith(u"wayland");
}
