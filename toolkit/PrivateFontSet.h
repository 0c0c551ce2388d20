// The program's own font set: only the faces the program embeds, and no font of the system's.
#pragma once

#include <QStringList>

// Text drawn by the program must look the same on every machine, and its layouts depend on the
// exact metrics of its faces: so neither the system's font directories nor the system's or the
// user's fontconfig files take part, and Qt lists, matches and renders only these faces. Without
// its own set the program would also read the system's whole configuration before its first frame
// with text, which is most of what that frame costs.
namespace PrivateFontSet {

// Call before the application object is made: how Qt must draw the faces, which it reads when it
// connects to the window system (Windows: its FreeType engine). Nothing on Linux.
void BeforeApplication();

// Each platform makes the set its own way (linux/: a fontconfig configuration of its own;
// windows/: faces registered for the process alone), behind this one function.
//
// Call once, after the application object is made and before anything asks Qt for a font: Qt
// builds its font database from the configuration that is current when it is first used. faces
// are resource paths of TrueType or OpenType files. Returns whether the program's own set is in
// use. If the platform refuses the set, or no face can be registered in it, the faces are
// registered with the platform's ordinary fonts instead (Qt's own behaviour), and one line on
// standard error says so. Later calls change nothing and return the first call's result.
bool Install(const QStringList& faces);

} // namespace PrivateFontSet
