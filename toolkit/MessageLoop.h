// The program's message loop and the modal boxes that nest it, run the way the platform allows.
#pragma once

#include <QString>
#include <functional>

class QWidget;

// On the desktops a message loop runs inside the call that starts it and returns when asked to
// end. In a browser page the loop is the page's own: it cannot run inside a call of the
// program's, so it neither returns to its caller nor nests (without asyncify, which would make
// the program much larger and slower). The desktops' implementation is desktop/MessageLoop.cpp; the
// page's is wasm/MessageLoop.cpp.
namespace MessageLoop {

// Handles events until Quit, then runs ended and returns what it returns. In a browser page Run
// hands control to the page and never returns; ended runs once Quit's request reaches the loop,
// and what it returns is the exit status the program ends with.
int Run(std::function<int()> ended);

// Asks the loop to end and returns at once: the event being handled runs to its end first.
void Quit();

// A critical message box over window (none: centred on the screen), captioned caption. On the
// desktops a modal box that returns once dismissed; in a browser page the page shows the same
// text in a box of its own, and the call returns at once.
void ShowCriticalBox(QWidget* window, const QString& caption, const QString& message);

} // namespace MessageLoop
