// The program's start-up routine: makes both picture windows and runs the game.
#pragma once

#include <QByteArray>

class TApplication;

// The layout documents the windows are made from: the embedded ones unless a test says otherwise.
struct GameLayouts {
    QByteArray form2;
    QByteArray form1;
    static GameLayouts Embedded();
};

// Makes the first picture window (the main window) and then the second, both hidden, and
// runs the message loop. Returns the exit code: 0 on every ordinary end, 1 when a window
// cannot be made, after the error box has told why.
int StartUp(TApplication& application, const GameLayouts& layouts = GameLayouts::Embedded());
