// Holds back what anything in the process writes to standard error, at its descriptor, until released or dropped.
#include "HeldStandardError.h"

#include <unistd.h>

// Points descriptor 2 at a temporary file and keeps a duplicate of the old one, so that Restore
// can put it back and then copy or discard the file's content. A non-null held_ marks that output
// is being held.
HeldStandardError::HeldStandardError()
{
    std::fflush(stderr);
    held_ = std::tmpfile();
    if (!held_)
        return;
    original_ = ::dup(2);
    if (original_ < 0 || ::dup2(::fileno(held_), 2) < 0) {
        if (original_ >= 0)
            ::close(original_);
        original_ = -1;
        std::fclose(held_);
        held_ = nullptr;
    }
}

HeldStandardError::~HeldStandardError()
{
    Release();
}

void HeldStandardError::Release()
{
    Restore(true);
}

void HeldStandardError::Drop()
{
    Restore(false);
}

void HeldStandardError::Restore(bool passOn)
{
    // After Release or Drop held_ is null, so the destructor's own Release does nothing.
    if (!held_)
        return;
    std::fflush(stderr);
    ::dup2(original_, 2);
    ::close(original_);
    original_ = -1;
    // Writes through descriptor 2 moved the file offset it shared with held_, so reading must
    // start with a rewind.
    if (passOn && std::fseek(held_, 0, SEEK_SET) == 0) {
        char chunk[4096];
        std::size_t count = 0;
        while ((count = std::fread(chunk, 1, sizeof chunk, held_)) > 0) {
            const char* rest = chunk;
            // write may take less than asked: 1000 of 4096 bytes leaves 3096 for the next turn.
            while (count > 0) {
                const auto written = ::write(2, rest, static_cast<unsigned>(count));
                if (written <= 0)
                    break;
                rest += written;
                count -= static_cast<std::size_t>(written);
            }
            if (count > 0)
                break;
        }
    }
    std::fclose(held_);
    held_ = nullptr;
}
