// Who the game is to the desktop: its installed id, its icon and the faces its layouts are made with.
#pragma once

#include "ApplicationIdentity.h"

// The identity the application object is made with.
ApplicationIdentity GameIdentity();
