// Windows has no termination signals: this object never fires there.
#include "TerminationSignals.h"

// Windows ends a program with a window by WM_CLOSE to its windows (taskkill without /F) and by
// the session ending (WM_QUERYENDSESSION, WM_ENDSESSION), which Qt delivers as close events and
// as the session manager's requests: the application handles those on every platform. A console
// control handler (Ctrl+C, a closed console) would go here; the program has no console.
TerminationSignals::TerminationSignals() = default;
TerminationSignals::~TerminationSignals() = default;
void TerminationSignals::ReadPipe() { }
