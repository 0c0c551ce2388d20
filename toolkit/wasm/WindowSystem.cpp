// What a browser page lets the program do with its top-level windows.
#include "WindowSystem.h"

#include "PageAccessibility.h"

#include <QApplication>
#include <QMetaObject>
#include <QWidget>
#include <QWindow>
#include <emscripten.h>
#include <emscripten/bind.h>

namespace {

// The page's script (its Module object) shows the caption above the window and as the page's
// title, and fits the game's screen to the window's size; a page without that script still gets
// the title.
// JavaScript, which clang-format would take for C++.
// clang-format off
EM_JS(void, window_shown, (const char* caption, int width, int height), {
    const text = UTF8ToString(caption);
    if (typeof Module.windowShown === 'function')
        Module.windowShown(text, width, height);
    else
        document.title = text;
});
// clang-format on

// The page refits its screen to the viewport: Qt measures the screen again (its size and the pixel
// ratio the page gives it) but is not told of a new ratio. Each window's backing store takes the new
// ratio at its next paint, which would repaint only what had changed: every window is painted afresh.
void Refitted()
{
    for (QWidget* window : QApplication::topLevelWidgets())
        if (window->isVisible())
            window->update();
}

EMSCRIPTEN_BINDINGS(window_system)
{
    emscripten::function("windowsRefitted", &Refitted);
    // Registered here, where the linker keeps them: a file of bindings alone is left out of the program.
    emscripten::function("accessibleWindows", &PageAccessibility::Windows);
    emscripten::function("pressControl", &PageAccessibility::Press);
}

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

void WindowSystem::BeforeHidden(QWidget&)
{
    // The page draws on the browser's one thread.
}

bool WindowSystem::QtEndsSafely()
{
    return true;
}

bool WindowSystem::FramesWindows()
{
    return false;
}

void WindowSystem::Shown(const QWindow& window)
{
    const QSize size = window.geometry().size();
    window_shown(window.title().toUtf8().constData(), size.width(), size.height());
}
