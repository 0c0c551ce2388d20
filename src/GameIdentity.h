// Who the game is to the desktop: its name, its installed id, its icon and the faces its layouts are made with.
#pragma once

#include "ApplicationIdentity.h"

// The game's short name, as its executable is installed; usable before anything is allocated.
#define GAME_NAME "rozdily"

// The identity the application object is made with.
ApplicationIdentity GameIdentity();
