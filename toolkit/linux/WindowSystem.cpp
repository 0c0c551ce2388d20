// What X11 and Wayland let the program do with its top-level windows.
#include "WindowSystem.h"

#include <QCoreApplication>
#include <QDeadlineTimer>
#include <QEvent>
#include <QGuiApplication>
#include <QMetaObject>
#include <QTimer>
#include <QWidget>
#include <QWindow>
#include <QtGlobal>
#include <chrono>

#if QT_VERSION < QT_VERSION_CHECK(6, 5, 0)
namespace {

// Longer than Qt's own wait for a frame's answer (100 ms), after which it counts the window as not
// shown and asks for no update: a compositor that withholds the answer costs this much, once.
constexpr std::chrono::milliseconds LongestFrameWait(200);

// Ends the wait when the update request the wait asked for reaches the window, and keeps it from
// the window: a window about to be hidden has nothing to repaint.
class UpdateRequestCatch final : public QObject {
public:
    explicit UpdateRequestCatch(QWindow& window) { window.installEventFilter(this); }

    void Expect() { caught_ = false; }

    bool Caught() const { return caught_; }

protected:
    bool eventFilter(QObject*, QEvent* event) override
    {
        if (event->type() != QEvent::UpdateRequest)
            return false;
        caught_ = true;
        return true;
    }

private:
    bool caught_ = false;
};

} // namespace
#endif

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

void WindowSystem::BeforeHidden(QWidget& widget)
{
#if QT_VERSION < QT_VERSION_CHECK(6, 5, 0)
    // Qt 6.4's Wayland plugin takes the compositor's answer to a frame (its frame callback) apart on
    // its own event thread, and again, without that thread's lock, on the main thread when the
    // window is hidden: if the answer comes in just then, both release it and libwayland aborts the
    // program. The plugin delivers an update request asked for while it waits for that answer only
    // once its thread is done with it, and at once when it waits for none.
    QWindow* window = widget.windowHandle();
    if (!QGuiApplication::platformName().startsWith(u"wayland") || !window || !window->isExposed())
        return;
    // What is still to be painted goes out first, and nothing more while waiting (a configure from
    // the compositor, say): the frame waited for is then the last one.
    QCoreApplication::sendPostedEvents(&widget, QEvent::UpdateRequest);
    const bool updatesEnabled = widget.updatesEnabled();
    widget.setUpdatesEnabled(false);
    UpdateRequestCatch request(*window);
    QTimer wake; // keeps the waits below from outlasting the limit
    wake.setSingleShot(true);
    wake.start(LongestFrameWait);
    const QDeadlineTimer limit(LongestFrameWait);
    // Twice: the plugin's handling of an answer that came in just before the last paint went out
    // can deliver the first request while that paint's own answer is still due.
    for (int round = 0; round < 2; ++round) {
        request.Expect();
        window->requestUpdate();
        // Not a nested event loop: one would not run at all once the program has been asked to end.
        while (!request.Caught() && !limit.hasExpired())
            QCoreApplication::processEvents(QEventLoop::ExcludeUserInputEvents | QEventLoop::WaitForMoreEvents);
    }
    widget.setUpdatesEnabled(updatesEnabled);
#else
    Q_UNUSED(widget)
#endif
}

bool WindowSystem::QtEndsSafely()
{
    return !QGuiApplication::platformName().startsWith(u"wayland");
}

bool WindowSystem::FramesWindows()
{
    return true;
}

void WindowSystem::Shown(const QWindow&)
{
    // The window's own caption bar shows its caption.
}
