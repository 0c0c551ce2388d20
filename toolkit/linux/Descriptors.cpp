// POSIX descriptors, which Linux has and the page's runtime emulates.
#include "Descriptors.h"

#include <fcntl.h>
#include <sys/resource.h>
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

std::size_t Descriptors::ReadSome(int descriptor, char* text, std::size_t length) noexcept
{
    const ssize_t count = ::read(descriptor, text, length);
    return count > 0 ? static_cast<std::size_t>(count) : 0;
}

bool Descriptors::FileSizesLimited() noexcept
{
    rlimit limit {};
    return ::getrlimit(RLIMIT_FSIZE, &limit) == 0 && limit.rlim_cur != RLIM_INFINITY;
}

bool Descriptors::MakeHoldingPipe(int ends[2]) noexcept
{
    if (::pipe2(ends, O_CLOEXEC | O_NONBLOCK) != 0)
        return false;
#ifdef F_SETPIPE_SZ
    // A megabyte, the most an unprivileged process may ask by default; the system's default size
    // where it gives less.
    ::fcntl(ends[1], F_SETPIPE_SZ, 1 << 20);
#endif
    return true;
}
