// A browser page has no termination signals: closing or leaving the page ends the program with the page.
#include "TerminationSignals.h"

// Nothing arrives as Received in a page.
struct TerminationSignals::Platform { };

void TerminationSignals::HandleFromStart() { }

TerminationSignals::TerminationSignals()
    : platform_(std::make_unique<Platform>())
{
}

TerminationSignals::~TerminationSignals() = default;
