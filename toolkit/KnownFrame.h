// The frame the window system last reported for one of the program's windows, shared by its windows.
#pragma once

#include <QMargins>

// A window shown for the first time starts from the frame another window of the program was
// last given, so that it does not visibly change size once its own frame is known. Null while no
// window has been given a frame, and for good where the window system never tells it.
struct KnownFrame {
    QMargins margins;
};
