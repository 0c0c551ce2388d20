// Ends the program with one line of its own when the limits of the process leave it too little to run.
#include "ResourceRequirement.h"

#include "ProgramEnd.h"

#include <cerrno>
#include <cstddef>
#include <cstdio>
#include <fcntl.h>
#include <pthread.h>
#include <sys/mman.h>
#include <sys/resource.h>
#include <unistd.h>

namespace {

// The descriptors the program may hold at once beyond those it starts with: the window system's
// connection and the shared memory of its pictures, the event loop's wake-ups, its own signal
// pipe, and where the desktop has them the session and accessibility buses, an input method, a
// session manager and a Wayland compositor's buffers. An X11 desktop with a session bus takes 6.
constexpr int DescriptorsNeeded = 10;

// The address space the program maps after main has begun: the platform plugin with the libraries
// it loads, the threads' stacks, the heap and the backing stores of the windows. The program plays
// with 30 MiB of it on an X11 desktop with a session bus; a high-density screen and a Wayland
// compositor's shared buffers (two or three a window) take more.
constexpr std::size_t AddressSpaceNeeded = std::size_t { 64 } << 20;

constexpr std::size_t MiB = std::size_t { 1 } << 20;

// How many more descriptors the process can open now, counted up to the number it needs; -1 where
// it cannot tell.
int FreeDescriptors()
{
    int opened[DescriptorsNeeded];
    int count = 0;
    const int first = ::open("/dev/null", O_RDONLY | O_CLOEXEC);
    if (first < 0)
        return errno == EMFILE || errno == ENFILE ? 0 : -1;
    opened[count++] = first;
    while (count < DescriptorsNeeded) {
        const int next = ::fcntl(first, F_DUPFD_CLOEXEC, 0);
        if (next < 0)
            break;
        opened[count++] = next;
    }
    for (int i = 0; i < count; ++i)
        ::close(opened[i]);
    return count;
}

void CheckDescriptors()
{
    int free = FreeDescriptors();
    rlimit limit {};
    if (free >= 0 && free < DescriptorsNeeded && ::getrlimit(RLIMIT_NOFILE, &limit) == 0
        && limit.rlim_cur < limit.rlim_max) {
        // The soft limit may be raised up to the hard one: as far as the program needs, no further.
        const rlim_t wanted = limit.rlim_cur + static_cast<rlim_t>(DescriptorsNeeded - free);
        rlimit raised = limit;
        raised.rlim_cur = wanted < limit.rlim_max ? wanted : limit.rlim_max;
        if (::setrlimit(RLIMIT_NOFILE, &raised) == 0)
            free = FreeDescriptors();
    }
    if (free < 0 || free >= DescriptorsNeeded)
        return;
    char line[200];
    if (::getrlimit(RLIMIT_NOFILE, &limit) == 0 && limit.rlim_cur != RLIM_INFINITY)
        std::snprintf(line, sizeof line,
            "cannot start: it may have only %llu files open at once (ulimit -n), which leaves it %d to open, and it "
            "needs %d",
            static_cast<unsigned long long>(limit.rlim_cur), free, DescriptorsNeeded);
    else
        std::snprintf(
            line, sizeof line, "cannot start: it can open only %d more files, and needs %d", free, DescriptorsNeeded);
    ProgramEnd::WithLine(line);
}

void CheckAddressSpace()
{
    // Reserving the range maps no memory; it only asks whether the process may have that much more.
    void* reserved = ::mmap(nullptr, AddressSpaceNeeded, PROT_NONE, MAP_PRIVATE | MAP_ANONYMOUS | MAP_NORESERVE, -1, 0);
    if (reserved != MAP_FAILED) {
        ::munmap(reserved, AddressSpaceNeeded);
        return;
    }
    char line[200];
    rlimit limit {};
    if (::getrlimit(RLIMIT_AS, &limit) == 0 && limit.rlim_cur != RLIM_INFINITY)
        std::snprintf(line, sizeof line,
            "cannot start: not enough memory (its address space is limited to %llu MiB (ulimit -v), and it needs %zu "
            "MiB more than it has when it starts)",
            static_cast<unsigned long long>(limit.rlim_cur / MiB), AddressSpaceNeeded / MiB);
    else
        std::snprintf(line, sizeof line,
            "cannot start: not enough memory (it needs %zu MiB more than it has when it starts)",
            AddressSpaceNeeded / MiB);
    ProgramEnd::WithLine(line);
}

void* DoNothing(void*)
{
    return nullptr;
}

void CheckThreads()
{
    // Qt starts threads of its own (the window system's events, the session bus) and waits for
    // them: one that cannot start would never answer.
    pthread_t thread;
    const int error = ::pthread_create(&thread, nullptr, DoNothing, nullptr);
    if (error == 0) {
        ::pthread_join(thread, nullptr);
        return;
    }
    ProgramEnd::WithLine(error == EAGAIN ? "cannot start: the system lets it start no thread (too many processes "
                                           "or threads, or too little memory)"
                                         : "cannot start: it could not start a thread");
}

} // namespace

void ResourceRequirement::Check() noexcept
{
    CheckDescriptors();
    CheckAddressSpace();
    CheckThreads();
}
