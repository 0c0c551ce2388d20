// Gives the process a runtime directory that holds and leaves nothing where XDG_RUNTIME_DIR names none Qt would use.
#include "RuntimeDirectory.h"

#include <cstdio>
#include <cstdlib>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace {

// What Qt takes as the user's runtime directory, and refuses otherwise: a directory (not a link to
// one) of the user's own that no one else may enter, mode 0700. A path that is not there Qt makes,
// and leaves behind.
bool Usable(const char* path)
{
    struct stat status = {};
    return ::lstat(path, &status) == 0 && S_ISDIR(status.st_mode) && status.st_uid == ::geteuid()
        && (status.st_mode & 07777) == 0700;
}

// A private directory of the process's own, made in folder and removed at once, reached only
// through its open descriptor; -1 where the folder takes none.
int MadeAndRemoved(const char* folder, const QByteArray& programName)
{
    char made[4096];
    if (std::snprintf(made, sizeof made, "%s/%s-runtime-XXXXXX", folder, programName.constData())
        >= static_cast<int>(sizeof made))
        return -1;
    if (!::mkdtemp(made))
        return -1;
    const int directory = ::open(made, O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    ::rmdir(made);
    return directory;
}

} // namespace

// Qt takes an unset or empty XDG_RUNTIME_DIR as the user's mistake, and one it cannot use as well:
// it warns and makes $TMPDIR/runtime-<user> (at the root of the file system where TMPDIR names no
// folder), which outlives the program. The stand-in is a private directory of the process's own
// that is removed at once and reached only through its open descriptor: it is the user's, 0700 and
// empty, as Qt requires, nothing can be made in it, and nothing of it is left behind. Through
// "/proc/self/fd/N/." it is the directory itself, not the descriptor's link to it. A relative
// Wayland display name is looked for in it too, and is not found, as none is without a usable
// runtime directory, unless the refused directory named it.
void RuntimeDirectory::StandInIfUnusable(const QString& programName)
{
    const char* named = std::getenv("XDG_RUNTIME_DIR");
    if (named && *named && Usable(named))
        return;
    // A Wayland display named relative to the refused directory is still looked for there, as
    // libwayland would have.
    const char* wayland = std::getenv("WAYLAND_DISPLAY");
    if (named && *named && wayland && *wayland && *wayland != '/') {
        char display[4096];
        if (std::snprintf(display, sizeof display, "%s/%s", named, wayland) < static_cast<int>(sizeof display))
            ::setenv("WAYLAND_DISPLAY", display, 1);
    }
    const QByteArray name = programName.toLocal8Bit();
    const char* temporary = std::getenv("TMPDIR");
    int directory = temporary && *temporary ? MadeAndRemoved(temporary, name) : -1;
    if (directory < 0)
        directory = MadeAndRemoved("/tmp", name);
    if (directory < 0)
        return; // Qt's own fallback then, with its warning
    char standIn[64];
    std::snprintf(standIn, sizeof standIn, "/proc/self/fd/%d/.", directory);
    ::setenv("XDG_RUNTIME_DIR", standIn, 1);
}
