// Windows has no XDG runtime directory: Qt reads no XDG_RUNTIME_DIR there and makes nothing for it.
#include "RuntimeDirectory.h"

void RuntimeDirectory::StandInIfUnusable(const QString&) { }
