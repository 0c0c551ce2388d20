// A browser page has no session to name an XDG runtime directory: nothing to stand in for there.
#include "RuntimeDirectory.h"

void RuntimeDirectory::StandInIfUnusable(const QString&) { }
