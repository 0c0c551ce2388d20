// Holds back what anything in the process writes to standard error, at its descriptor, until released or dropped.
#pragma once

#include <cstdio>

// Libraries below Qt write to standard error directly (Xlib's "Authorization required", libwayland's
// own errors), where no message handler of Qt's sees them. While held, descriptor 2 is a temporary
// file of the process's own, removed from the file system as it is made, or, where a limit on the
// size of files would cut it short (and end the process for it), a pipe; where neither can be made,
// nothing is held and nothing fails. Meanwhile the program's own fatal line (ProgramEnd's) goes
// where standard error went before, and should the process end through exit() (a library's way of
// giving up), what was held is passed on first: nothing written is lost.
class HeldStandardError {
public:
    HeldStandardError();
    ~HeldStandardError();
    HeldStandardError(const HeldStandardError&) = delete;
    HeldStandardError& operator=(const HeldStandardError&) = delete;

    // Where standard error went before, for a line that must reach it while the rest is held; -1
    // when nothing is held.
    int Original() const { return original_; }
    // Standard error goes where it went before, and what was held is written there, in its order.
    void Release();
    // Standard error goes where it went before; what was held is lost.
    void Drop();

private:
    void Restore(bool passOn);

    std::FILE* held_ = nullptr;
    // The pipe's reading end, where the hold is a pipe.
    int pipe_ = -1;
    int original_ = -1;
};
