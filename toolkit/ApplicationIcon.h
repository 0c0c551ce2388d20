// The icon every window of the program shows, made the platform's way from the application identity.
#pragma once

#include "ApplicationIdentity.h"

#include <QIcon>

// The program's icon: the executable's own icon resource where the platform has one and the
// identity names it, the identity's embedded pixels otherwise. A null icon when there is neither.
QIcon ApplicationIcon(const ApplicationIdentity& identity);
