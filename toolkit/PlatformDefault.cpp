// The platform interface where Qt's own behaviour is the program's: X11 and Wayland.
#include "Platform.h"

#include <QMetaObject>
#include <QWindow>

void Platform::BeforeApplication() { }

void Platform::AfterApplication() { }

QMargins Platform::ReportedFrame(const QWindow& window)
{
    // An X11 window manager's frame extents, or Qt's own decorations on Wayland; null where a
    // compositor decorates the window itself.
    return window.frameMargins();
}

void Platform::AfterFrameShown(QObject* context, std::function<void()> then)
{
    // Qt flushes a window's painting to the window system while it handles the expose: once the
    // event is done, the frame is on its way.
    QMetaObject::invokeMethod(context, std::move(then), Qt::QueuedConnection);
}
