// What X11 and Wayland let the program do with its top-level windows.
#include "WindowSystem.h"

#include <QGuiApplication>
#include <QMetaObject>
#include <QWindow>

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

QMargins WindowSystem::ReportedFrame(const QWindow& window)
{
    // An X11 window manager's frame extents, or Qt's own decorations on Wayland.
    return window.frameMargins();
}

void WindowSystem::AfterFrameShown(QObject* context, std::function<void()> then)
{
    // Qt paints and flushes an exposed window while it handles the expose: once that event is
    // done, the frame is on its way to the screen.
    QMetaObject::invokeMethod(context, std::move(then), Qt::QueuedConnection);
}

bool WindowSystem::FramesWindows()
{
    return true;
}

void WindowSystem::Shown(const QWindow&)
{
    // The window's own caption bar shows its caption.
}
