// POSIX descriptors, which Linux has and the page's runtime emulates.
#include "Descriptors.h"

#include <unistd.h>

int Descriptors::Duplicate(int descriptor) noexcept
{
    return ::dup(descriptor);
}

bool Descriptors::Redirect(int from, int onto) noexcept
{
    return ::dup2(from, onto) >= 0;
}

void Descriptors::Close(int descriptor) noexcept
{
    ::close(descriptor);
}

int Descriptors::Of(std::FILE* stream) noexcept
{
    return ::fileno(stream);
}

bool Descriptors::WriteAll(int descriptor, const char* text, std::size_t length) noexcept
{
    while (length > 0) {
        const ssize_t written = ::write(descriptor, text, length);
        if (written <= 0)
            return false;
        text += written;
        length -= static_cast<std::size_t>(written);
    }
    return true;
}
