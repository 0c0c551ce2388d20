// Registers embedded faces in Qt's application font set.
#pragma once

#include <QStringList>

namespace FontRegistration {

// faces are resource paths of TrueType or OpenType files; returns how many Qt took, and adds
// their family names to families where given. A face registered twice is listed twice: each
// platform's font set calls this once.
int AddApplicationFonts(const QStringList& faces, QStringList* families = nullptr);

// Registers the faces for this process alone and makes the first one's family the application's
// font, hinted as on the Linux desktops; where no font configuration of the system's takes part
// (Windows, a browser page). Returns whether any face was registered; if none, says so in one line.
bool InstallAsApplicationFont(const QStringList& faces);

// One line on standard error: the program's own set could not be made, for this reason, and text
// is drawn with the system's fonts.
void SayWithoutOwnSet(const char* why);

} // namespace FontRegistration
