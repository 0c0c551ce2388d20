// Windows has no session bus that Qt talks to: nothing could be started there.
#include "SessionBus.h"

void SessionBus::StartNoneOfOwn() { }
