// What the window system the program runs on lets it do with its top-level windows.
#pragma once

#include <QStringView>

// Each platform answers in its own file (linux/, windows/). The frame needs no answer here: where
// the window system reports a window's frame Qt gives it as the window's frame margins, and where
// it cannot (a Wayland compositor drawing its own) the margins stay null, which the window's size
// rule takes as unknown.
namespace WindowSystem {

// Whether a top-level window opens where the program moves it (X11, Windows), or where the window
// system alone chooses and the program can only name the monitor (Wayland).
bool PlacesWindowsAsAsked();
// The same for the Qt platform plugin of that name.
bool PlacesWindowsAsAsked(QStringView platformName);

} // namespace WindowSystem
