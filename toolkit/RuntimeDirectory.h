// Gives the process a runtime directory that holds and leaves nothing where the session names none Qt would use.
#pragma once

#include <QString>

// Qt asks for the user's runtime directory as it starts. Where the session names none, or one Qt
// refuses (not the user's own private directory), it makes one under the temporary directory and
// says so on standard error, though the program keeps nothing there. Each platform answers in its
// own file (linux/, windows/, wasm/).
namespace RuntimeDirectory {

// Call before the application object is made. What the platform makes in place of the session's
// directory is named after programName (the application identity's).
void StandInIfUnusable(const QString& programName);

} // namespace RuntimeDirectory
