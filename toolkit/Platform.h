// What the program does differently on each window system, behind one interface: one implementation file a platform.
#pragma once

#include <QMargins>
#include <functional>

class QObject;

class QWindow;

// CMake builds one implementation of this interface for the target: PlatformWindows.cpp for
// Windows, PlatformDefault.cpp for the others (X11 and Wayland, where Qt's own behaviour is
// the program's). The toolkit asks these questions here and nowhere else.
namespace Platform {

// Before the application object is made: the choices Qt reads once, when it connects to the
// window system.
void BeforeApplication();

// Once the application object exists, before any window is made.
void AfterApplication();

// The frame the window system reports around a shown window, in logical pixels: the part of
// its outer size that is not client area. Null while it is not known, or where a compositor
// draws a frame the program cannot know.
QMargins ReportedFrame(const QWindow& window);

// Calls then once what a window painted while handling the current event has reached the
// screen, unless context is gone by then.
void AfterFrameShown(QObject* context, std::function<void()> then);

} // namespace Platform
