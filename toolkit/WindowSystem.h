// What the window system the program runs on lets it do with its top-level windows.
#pragma once

#include <QMargins>
#include <QStringView>
#include <functional>

class QObject;
class QWidget;
class QWindow;

// Each platform answers in its own file (linux/, windows/, wasm/).
namespace WindowSystem {

// The frame the window system reports around a window, in logical pixels: the part of its outer
// size that is not client area. Null while it is not known, or where the window system cannot
// tell it (a Wayland compositor drawing its own), which the window's size rule takes as unknown.
QMargins ReportedFrame(const QWindow& window);

// Calls then once what a window painted while handling the current event has reached the screen,
// unless context is gone by then.
void AfterFrameShown(QObject* context, std::function<void()> then);

// Whether a top-level window opens where the program moves it (X11, Windows), or where the window
// system alone chooses and the program can only name the monitor (Wayland).
bool PlacesWindowsAsAsked();
// The same for the Qt platform plugin of that name.
bool PlacesWindowsAsAsked(QStringView platformName);

// Whether the window system gives top-level windows a frame with a caption bar. A browser page
// gives none: its tab is the frame, the page's title the caption, and the page's viewport the
// work area, which then holds the client area alone.
bool FramesWindows();

// Called just before a shown top-level window is hidden. Where the window system's Qt plugin cannot
// take a window down while the compositor's answer to its last frame is being handled on Qt's own
// event thread (Wayland under Qt before 6.5), the window's pending paint goes out and the call
// waits, a moment at most, until the answer to that last frame is handled.
void BeforeHidden(QWidget& window);

// Whether Qt's plugin for the window system can be taken down when the program ends. Qt's Wayland
// plugin can hang there for ever, its event thread left waiting in libwayland for a read that the
// main thread prepared for it; the program then ends without taking Qt down (ProgramEnd::Finished).
bool QtEndsSafely();

// Called once window has been shown. Where the window system shows no caption of its own (a
// browser page), the caption goes where the player sees it: the page's title.
void Shown(const QWindow& window);

} // namespace WindowSystem
