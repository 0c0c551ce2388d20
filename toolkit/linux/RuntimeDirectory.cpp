// Gives the process a runtime directory that holds and leaves nothing where XDG_RUNTIME_DIR is unset or empty.
#include "RuntimeDirectory.h"

#include <cstdio>
#include <cstdlib>
#include <fcntl.h>
#include <unistd.h>

// Qt takes an unset or empty XDG_RUNTIME_DIR as the user's mistake: it warns and makes
// $TMPDIR/runtime-<user>, which outlives the program. The stand-in is a private directory of the
// process's own that is removed at once and reached only through its open descriptor: it is the
// user's, 0700 and empty, as Qt requires, nothing can be made in it, and nothing of it is left
// behind. Through "/proc/self/fd/N/." it is the directory itself, not the descriptor's link to it.
// A relative Wayland display name is looked for in it too, and is not found, as none is without a
// runtime directory.
void RuntimeDirectory::StandInIfUnset(const QString& programName)
{
    const char* named = std::getenv("XDG_RUNTIME_DIR");
    if (named && *named)
        return;
    const char* temporary = std::getenv("TMPDIR");
    char made[4096];
    if (std::snprintf(made, sizeof made, "%s/%s-runtime-XXXXXX", temporary && *temporary ? temporary : "/tmp",
            programName.toLocal8Bit().constData())
        >= static_cast<int>(sizeof made))
        return;
    if (!::mkdtemp(made))
        return; // Qt's own fallback then, with its warning
    const int directory = ::open(made, O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    ::rmdir(made);
    if (directory < 0)
        return;
    char standIn[64];
    std::snprintf(standIn, sizeof standIn, "/proc/self/fd/%d/.", directory);
    ::setenv("XDG_RUNTIME_DIR", standIn, 1);
}
