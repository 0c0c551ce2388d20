// What Windows lets the program do with its top-level windows.
#include "WindowSystem.h"

bool WindowSystem::PlacesWindowsAsAsked()
{
    return true;
}

bool WindowSystem::PlacesWindowsAsAsked(QStringView)
{
    // Windows puts a top-level window where the program moves it, frame included.
    return true;
}
