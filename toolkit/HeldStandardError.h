// Holds back what anything in the process writes to standard error, at its descriptor, until released or dropped.
#pragma once

#include <cstdio>

// Libraries below Qt write to standard error directly (Xlib's "Authorization required", libwayland's
// own errors), where no message handler of Qt's sees them. While held, descriptor 2 is a temporary
// file of the process's own, removed from the file system as it is made; where it cannot be made,
// nothing is held and nothing fails.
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
    int original_ = -1;
};
