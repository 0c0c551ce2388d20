// What a browser page lets the program do with its top-level windows.
#include "WindowSystem.h"

#include <QMetaObject>
#include <QWindow>
#include <emscripten.h>

namespace {

// The page's script (its Module object) shows the caption as the page's title; a page without
// that script still gets the title.
// JavaScript, which clang-format would take for C++.
// clang-format off
EM_JS(void, window_shown, (const char* caption), {
    const text = UTF8ToString(caption);
    if (typeof Module.windowShown === 'function')
        Module.windowShown(text);
    else
        document.title = text;
});
// clang-format on

} // namespace

bool WindowSystem::PlacesWindowsAsAsked()
{
    return true;
}

bool WindowSystem::PlacesWindowsAsAsked(QStringView)
{
    // Qt composes the page's windows itself, each where the program puts it.
    return true;
}

QMargins WindowSystem::ReportedFrame(const QWindow&)
{
    // The windows are frameless: the page's tab is their frame.
    return {};
}

void WindowSystem::AfterFrameShown(QObject* context, std::function<void()> then)
{
    // Qt composes every window of the page into its one canvas in the same animation frame: a
    // window painted while handling an expose is drawn over those below it in the next frame, so
    // the one beneath may go as soon as that event is done.
    QMetaObject::invokeMethod(context, std::move(then), Qt::QueuedConnection);
}

bool WindowSystem::FramesWindows()
{
    return false;
}

void WindowSystem::Shown(const QWindow& window)
{
    window_shown(window.title().toUtf8().constData());
}
