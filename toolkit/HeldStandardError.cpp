// Holds back what anything in the process writes to standard error, at its descriptor, until released or dropped.
#include "HeldStandardError.h"

#include "Descriptors.h"
#include "ProgramEnd.h"

#include <cstdlib>

namespace {

// The hold in force, for the end through exit(): one at a time, made and released on the main thread.
HeldStandardError* current = nullptr;

void PassOnAtExit()
{
    if (current)
        current->Release();
}

} // namespace

HeldStandardError::HeldStandardError()
{
    std::fflush(stderr);
    original_ = Descriptors::Duplicate(Descriptors::StandardError);
    if (original_ < 0)
        return;
    bool holding = false;
    int ends[2];
    if (Descriptors::FileSizesLimited()) {
        if (Descriptors::MakeHoldingPipe(ends)) {
            holding = Descriptors::Redirect(ends[1], Descriptors::StandardError);
            Descriptors::Close(ends[1]);
            if (holding)
                pipe_ = ends[0];
            else
                Descriptors::Close(ends[0]);
        }
    } else if ((held_ = std::tmpfile())) {
        holding = Descriptors::Redirect(Descriptors::Of(held_), Descriptors::StandardError);
        if (!holding) {
            std::fclose(held_);
            held_ = nullptr;
        }
    }
    if (!holding) {
        Descriptors::Close(original_);
        original_ = -1;
        return;
    }
    ProgramEnd::SetLineOutput(original_);
    static const bool registered = std::atexit(PassOnAtExit) == 0;
    (void)registered;
    current = this;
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
    if (original_ < 0)
        return;
    current = nullptr;
    std::fflush(stderr);
    Descriptors::Redirect(original_, Descriptors::StandardError);
    ProgramEnd::SetLineOutput(Descriptors::StandardError);
    Descriptors::Close(original_);
    original_ = -1;
    char chunk[4096];
    if (held_) {
        if (passOn && std::fseek(held_, 0, SEEK_SET) == 0) {
            std::size_t count = 0;
            while ((count = std::fread(chunk, 1, sizeof chunk, held_)) > 0)
                if (!Descriptors::WriteAll(Descriptors::StandardError, chunk, count))
                    break;
        }
        std::fclose(held_);
        held_ = nullptr;
    }
    if (pipe_ >= 0) {
        // The pipe does not block: what it holds is read until it is empty.
        std::size_t count = 0;
        while (passOn && (count = Descriptors::ReadSome(pipe_, chunk, sizeof chunk)) > 0)
            if (!Descriptors::WriteAll(Descriptors::StandardError, chunk, count))
                break;
        Descriptors::Close(pipe_);
        pipe_ = -1;
    }
}
