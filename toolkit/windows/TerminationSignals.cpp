// Windows has no termination signals: the session's end is what ends the program from outside there.
#include "TerminationSignals.h"

#include <QAbstractNativeEventFilter>
#include <QCoreApplication>
#include <cstdio>

#include <windows.h>

// Windows ends a program with windows by WM_CLOSE to them (taskkill without /F), which Qt delivers
// as close events, and by the session's end: WM_QUERYENDSESSION, which Qt answers through its
// session manager (the application neither asks nor vetoes), then WM_ENDSESSION. Once a window has
// answered that, Windows may end the process at any moment with an exit code of its own choosing.
// The game has nothing to save: it ends at once, by itself and with its own exit code, as it does
// on Linux when the session ends. So nothing arrives as Received here.
struct TerminationSignals::Platform : QAbstractNativeEventFilter {
    bool nativeEventFilter(const QByteArray&, void* message, qintptr*) override
    {
        const auto* msg = static_cast<const MSG*>(message);
        if (msg->message != WM_ENDSESSION || msg->wParam == FALSE)
            return false;
        std::fflush(nullptr);
        ::ExitProcess(0);
    }
};

// A console control handler (Ctrl+C, a closed console) would go here; the program has no console.
void TerminationSignals::HandleFromStart() { }

TerminationSignals::TerminationSignals()
    : platform_(std::make_unique<Platform>())
{
    if (QCoreApplication::instance())
        QCoreApplication::instance()->installNativeEventFilter(platform_.get());
}

TerminationSignals::~TerminationSignals()
{
    if (QCoreApplication::instance())
        QCoreApplication::instance()->removeNativeEventFilter(platform_.get());
}
