// The descriptors of the Windows C runtime, which numbers its open files as POSIX does.
#include "Descriptors.h"

#include <fcntl.h>
#include <io.h>

int Descriptors::Duplicate(int descriptor) noexcept
{
    return ::_dup(descriptor);
}

bool Descriptors::Redirect(int from, int onto) noexcept
{
    return ::_dup2(from, onto) == 0;
}

void Descriptors::Close(int descriptor) noexcept
{
    ::_close(descriptor);
}

int Descriptors::Of(std::FILE* stream) noexcept
{
    return ::_fileno(stream);
}

bool Descriptors::WriteAll(int descriptor, const char* text, std::size_t length) noexcept
{
    while (length > 0) {
        // The runtime's count is an unsigned int: a longer text goes in parts.
        const unsigned part = length > 0x40000000u ? 0x40000000u : static_cast<unsigned>(length);
        const int written = ::_write(descriptor, text, part);
        if (written <= 0)
            return false;
        text += written;
        length -= static_cast<std::size_t>(written);
    }
    return true;
}

std::size_t Descriptors::ReadSome(int descriptor, char* text, std::size_t length) noexcept
{
    const int count = ::_read(descriptor, text, length > 0x40000000u ? 0x40000000u : static_cast<unsigned>(length));
    return count > 0 ? static_cast<std::size_t>(count) : 0;
}

bool Descriptors::FileSizesLimited() noexcept
{
    // Windows has no limit on the size of a process's files.
    return false;
}

bool Descriptors::MakeHoldingPipe(int ends[2]) noexcept
{
    // Not asked for, as no limit applies; an anonymous pipe of the runtime's where it is.
    return ::_pipe(ends, 1 << 20, _O_BINARY | _O_NOINHERIT) == 0;
}
