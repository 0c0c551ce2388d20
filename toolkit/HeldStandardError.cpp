// Holds back what anything in the process writes to standard error, at its descriptor, until released or dropped.
#include "HeldStandardError.h"

#include "Descriptors.h"

HeldStandardError::HeldStandardError()
{
    std::fflush(stderr);
    held_ = std::tmpfile();
    if (!held_)
        return;
    original_ = Descriptors::Duplicate(Descriptors::StandardError);
    if (original_ < 0 || !Descriptors::Redirect(Descriptors::Of(held_), Descriptors::StandardError)) {
        if (original_ >= 0)
            Descriptors::Close(original_);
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
    if (!held_)
        return;
    std::fflush(stderr);
    Descriptors::Redirect(original_, Descriptors::StandardError);
    Descriptors::Close(original_);
    original_ = -1;
    if (passOn && std::fseek(held_, 0, SEEK_SET) == 0) {
        char chunk[4096];
        std::size_t count = 0;
        while ((count = std::fread(chunk, 1, sizeof chunk, held_)) > 0)
            if (!Descriptors::WriteAll(Descriptors::StandardError, chunk, count))
                break;
    }
    std::fclose(held_);
    held_ = nullptr;
}
