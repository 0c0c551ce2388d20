// The platform interface on Windows: Qt's FreeType engine for the embedded faces, Windows' own frame, the session's
// end.
#include "Platform.h"

#include <QAbstractNativeEventFilter>
#include <QApplication>
#include <QByteArray>
#include <QFont>
#include <QTimer>
#include <QWindow>
#include <chrono>
#include <cstdio>

#include <windows.h>

namespace {

// Windows' own rasteriser draws the faces' 11 to 16 pixel sizes from the bitmap strikes they
// carry, with strokes missing and other widths than the layouts were measured with. Qt's
// FreeType engine draws them from their outlines, as the Linux build does.
constexpr char FontEngineOption[] = "fontengine=freetype";

// Windows puts what a window painted on the screen when its compositor next composes it, Wine when
// the program's thread next waits for messages: a frame of a 60 Hz screen later, both have.
constexpr std::chrono::milliseconds FrameInterval(17);

class SessionEndFilter : public QAbstractNativeEventFilter {
public:
    bool nativeEventFilter(const QByteArray&, void* message, qintptr*) override
    {
        const auto* msg = static_cast<const MSG*>(message);
        if (msg->message != WM_ENDSESSION || msg->wParam == FALSE)
            return false;
        // Once a window has answered WM_ENDSESSION, Windows may end the process at any moment,
        // with an exit code of its own choosing. The game has nothing to save: it ends here, at
        // once and with its own exit code, as it does on Linux when the session ends.
        std::fflush(nullptr);
        ::ExitProcess(0);
    }
};

} // namespace

void Platform::BeforeApplication()
{
    // QT_QPA_PLATFORM names the platform plugin and its options, separated by colons. A choice
    // of the user's (the offscreen plugin of the tests, say) stands; only the Windows plugin gets
    // the font engine, unless it was told another.
    QByteArray platform = qgetenv("QT_QPA_PLATFORM");
    if (platform.isEmpty())
        platform = "windows";
    if (platform.split(':').first() != "windows" || platform.contains("fontengine="))
        return;
    qputenv("QT_QPA_PLATFORM", platform + ':' + FontEngineOption);
}

void Platform::AfterApplication()
{
    // FreeType hints fully by default on Windows, lightly (vertically only) on Linux desktops,
    // where the layouts were measured: the fonts of every control inherit the light hinting.
    QFont font = QApplication::font();
    font.setHintingPreference(QFont::PreferVerticalHinting);
    QApplication::setFont(font);

    static SessionEndFilter sessionEnd;
    QCoreApplication::instance()->installNativeEventFilter(&sessionEnd);
}

QMargins Platform::ReportedFrame(const QWindow& window)
{
    if (!window.handle())
        return {};
    // The window rectangle Windows reports, borders included: what the outer size counts. Qt's
    // own frame margins leave out the borders that Windows 10 draws invisibly.
    const auto hwnd = reinterpret_cast<HWND>(window.winId());
    RECT outer;
    RECT client;
    POINT origin { 0, 0 };
    if (!GetWindowRect(hwnd, &outer) || !GetClientRect(hwnd, &client) || !ClientToScreen(hwnd, &origin))
        return {};
    const QMargins device(origin.x - outer.left, origin.y - outer.top, outer.right - (origin.x + client.right),
        outer.bottom - (origin.y + client.bottom));
    const qreal ratio = window.devicePixelRatio();
    return QMargins(qRound(device.left() / ratio), qRound(device.top() / ratio), qRound(device.right() / ratio),
        qRound(device.bottom() / ratio));
}

void Platform::AfterFrameShown(QObject* context, std::function<void()> then)
{
    QTimer::singleShot(FrameInterval, context, std::move(then));
}
