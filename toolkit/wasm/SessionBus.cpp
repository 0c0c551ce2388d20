// A browser page has no session bus, and Qt for the page is built without D-Bus.
#include "SessionBus.h"

void SessionBus::StartNoneOfOwn() { }
