// A browser page has no termination signals: closing or leaving the page ends the program with the page.
#include "TerminationSignals.h"

TerminationSignals::TerminationSignals() = default;

TerminationSignals::~TerminationSignals() = default;
