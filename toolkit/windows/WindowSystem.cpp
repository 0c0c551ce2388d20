// What Windows lets the program do with its top-level windows.
#include "WindowSystem.h"

#include <QGuiApplication>
#include <QTimer>
#include <QWindow>
#include <chrono>

#include <windows.h>

namespace {

// Windows puts what a window painted on the screen when its compositor next composes it, Wine when
// the program's thread next waits for messages: a frame of a 60 Hz screen later, both have.
constexpr std::chrono::milliseconds FrameInterval(17);

} // namespace

bool WindowSystem::PlacesWindowsAsAsked()
{
    return true;
}

bool WindowSystem::PlacesWindowsAsAsked(QStringView)
{
    // Windows puts a top-level window where the program moves it, frame included.
    return true;
}

QMargins WindowSystem::ReportedFrame(const QWindow& window)
{
    if (!window.handle())
        return {};
    // Another platform plugin (the tests' offscreen one) has no native window to ask.
    if (QGuiApplication::platformName() != u"windows")
        return window.frameMargins();
    // The window rectangle Windows reports, borders included, is what the outer size counts; Qt's
    // own frame margins leave out the borders that Windows 10 draws invisibly.
    const auto hwnd = reinterpret_cast<HWND>(window.winId());
    RECT outer;
    RECT client;
    POINT origin { 0, 0 };
    if (!GetWindowRect(hwnd, &outer) || !GetClientRect(hwnd, &client) || !ClientToScreen(hwnd, &origin))
        return {};
    const qreal ratio = window.devicePixelRatio();
    return QMargins(qRound((origin.x - outer.left) / ratio), qRound((origin.y - outer.top) / ratio),
        qRound((outer.right - (origin.x + client.right)) / ratio),
        qRound((outer.bottom - (origin.y + client.bottom)) / ratio));
}

void WindowSystem::AfterFrameShown(QObject* context, std::function<void()> then)
{
    QTimer::singleShot(FrameInterval, context, std::move(then));
}

void WindowSystem::BeforeHidden(QWidget&)
{
    // Windows takes a window down on the thread that owns it.
}

bool WindowSystem::QtEndsSafely()
{
    return true;
}

bool WindowSystem::FramesWindows()
{
    return true;
}

void WindowSystem::Shown(const QWindow&)
{
    // The window's own caption bar shows its caption.
}
