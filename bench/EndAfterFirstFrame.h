// Ends a yardstick program as soon as its first frame is out.
#pragma once

#include <QCoreApplication>
#include <QMetaObject>
#include <cstdio>
#include <cstdlib>

// Call from paintEvent: the call queued on the first paint runs after that paint's flush, as
// in rozdily-first-frame, and ends the process there without tearing anything down.
inline void EndAfterThisFrame()
{
    static bool ending = false;
    if (ending)
        return;
    ending = true;
    QMetaObject::invokeMethod(
        qApp,
        [] {
            std::fflush(stdout);
            std::_Exit(0);
        },
        Qt::QueuedConnection);
}
