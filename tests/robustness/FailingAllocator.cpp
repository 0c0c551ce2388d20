// Preloaded into the game by the allocation-failure sweep: fails allocations from the Nth on (or only the Nth) and
// records where a crash happened.
//
// ROZDILY_FAIL_FROM=N fails every allocation from the Nth on, ROZDILY_FAIL_ONLY=N the Nth alone;
// with neither, nothing fails and the allocations are only counted. ROZDILY_FAIL_REPORT names a
// file that gets the count at an orderly exit ("allocations N") and, should the process die of a
// fault or an abort, the stack of that moment, one frame a line as backtrace_symbols_fd writes it.
// Allocation is glibc's own underneath (its __libc_* entry points), so nothing here allocates.
#include <atomic>
#include <cerrno>
#include <csignal>
#include <cstddef>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <execinfo.h>
#include <fcntl.h>
#include <initializer_list>
#include <unistd.h>

extern "C" {
void* __libc_malloc(std::size_t size);
void* __libc_calloc(std::size_t count, std::size_t size);
void* __libc_realloc(void* pointer, std::size_t size);
void* __libc_memalign(std::size_t alignment, std::size_t size);
}

namespace {

std::atomic<long> allocations { 0 };
long failFrom = 0;
long failOnly = 0;
int reportFile = -1;
alignas(16) char alternateStack[64 * 1024];

long Number(const char* name)
{
    const char* text = std::getenv(name);
    return text ? std::strtol(text, nullptr, 10) : 0;
}

// Counts this allocation and says whether it is to fail.
bool Fails()
{
    const long number = allocations.fetch_add(1, std::memory_order_relaxed) + 1;
    if ((failFrom > 0 && number >= failFrom) || (failOnly > 0 && number == failOnly)) {
        errno = ENOMEM;
        return true;
    }
    return false;
}

void WriteText(const char* text)
{
    if (reportFile >= 0) [[maybe_unused]]
        const auto written = ::write(reportFile, text, std::strlen(text));
}

void OnFault(int signalNumber)
{
    char heading[48];
    std::snprintf(heading, sizeof heading, "signal %d\n", signalNumber);
    WriteText(heading);
    void* frames[128];
    const int count = ::backtrace(frames, 128);
    if (reportFile >= 0)
        ::backtrace_symbols_fd(frames, count, reportFile);
    // The handler was reset as it was entered: the signal now has its default effect.
    ::raise(signalNumber);
}

__attribute__((constructor)) void Start()
{
    failFrom = Number("ROZDILY_FAIL_FROM");
    failOnly = Number("ROZDILY_FAIL_ONLY");
    if (const char* report = std::getenv("ROZDILY_FAIL_REPORT"))
        reportFile = ::open(report, O_WRONLY | O_CREAT | O_APPEND | O_CLOEXEC, 0600);
    // backtrace loads its unwinder on first use, which allocates: done now, while that still works.
    void* frame[1];
    ::backtrace(frame, 1);
    stack_t stack {};
    stack.ss_sp = alternateStack;
    stack.ss_size = sizeof alternateStack;
    ::sigaltstack(&stack, nullptr);
    struct sigaction action = {};
    action.sa_handler = OnFault;
    sigemptyset(&action.sa_mask);
    action.sa_flags = SA_ONSTACK | SA_RESETHAND | SA_NODEFER;
    for (const int signalNumber : { SIGSEGV, SIGBUS, SIGABRT, SIGFPE, SIGILL })
        ::sigaction(signalNumber, &action, nullptr);
}

__attribute__((destructor)) void Finish()
{
    char line[48];
    std::snprintf(line, sizeof line, "allocations %ld\n", allocations.load());
    WriteText(line);
}

} // namespace

extern "C" {

void* malloc(std::size_t size)
{
    return Fails() ? nullptr : __libc_malloc(size);
}

void* calloc(std::size_t count, std::size_t size)
{
    return Fails() ? nullptr : __libc_calloc(count, size);
}

void* realloc(void* pointer, std::size_t size)
{
    // Giving memory back never fails.
    if (pointer && size == 0)
        return __libc_realloc(pointer, size);
    return Fails() ? nullptr : __libc_realloc(pointer, size);
}

void* memalign(std::size_t alignment, std::size_t size)
{
    return Fails() ? nullptr : __libc_memalign(alignment, size);
}

void* aligned_alloc(std::size_t alignment, std::size_t size)
{
    return Fails() ? nullptr : __libc_memalign(alignment, size);
}

int posix_memalign(void** result, std::size_t alignment, std::size_t size)
{
    if (Fails())
        return ENOMEM;
    void* memory = __libc_memalign(alignment, size);
    if (!memory)
        return ENOMEM;
    *result = memory;
    return 0;
}

} // extern "C"
