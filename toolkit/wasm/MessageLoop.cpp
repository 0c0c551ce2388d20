// The message loop in a browser page, which is the page's own; the program's end and its error box go to the page.
#include "MessageLoop.h"

#include <QCoreApplication>
#include <emscripten.h>
#include <utility>

namespace {

// What runs once the program is asked to end; empty while no loop runs.
std::function<int()> whenEnded;
bool ending = false;

// The page's script (its Module object) shows the box; without it the text goes to the console,
// which is where an unexpected error in a page is looked for.
// JavaScript, which clang-format would take for C++.
// clang-format off
EM_JS(void, show_error_box, (const char* caption, const char* message), {
    const captionText = UTF8ToString(caption);
    const messageText = UTF8ToString(message);
    if (typeof Module.showErrorBox === 'function')
        Module.showErrorBox(captionText, messageText);
    else
        console.error(captionText + ': ' + messageText);
});
// clang-format on

void End(void*)
{
    const int status = std::exchange(whenEnded, {})();
    // Ends the runtime: no timer or animation frame of Qt's runs after this (the page takes the
    // screen's own events away), and the page learns the status through the module's quit hook.
    emscripten_force_exit(status);
}

} // namespace

int MessageLoop::Run(std::function<int()> ended)
{
    whenEnded = std::move(ended);
    // Qt starts the page's loop and unwinds to the browser by a JavaScript exception: this call
    // never returns, and the exception handling of the frames it passes frees their stack, the
    // event loop object Qt made in it among them. Nothing may use that object afterwards: not
    // QCoreApplication::exit, not a nested loop.
    QCoreApplication::exec();
    return 0;
}

void MessageLoop::Quit()
{
    if (!whenEnded || ending)
        return;
    ending = true;
    // Outside Qt's event handling, as on the desktops after the loop has returned: the handler
    // that asked runs to its end first.
    emscripten_async_call(End, nullptr, 0);
}

void MessageLoop::ShowCriticalBox(QWidget*, const QString& caption, const QString& message)
{
    show_error_box(caption.toUtf8().constData(), message.toUtf8().constData());
}
