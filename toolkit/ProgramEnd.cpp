// Ends the program at once, allocating nothing: with a line of its own where it cannot go on, or none once done.
#include "ProgramEnd.h"

#include "Descriptors.h"

#include <atomic>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <exception>
#include <new>
#include <thread>

namespace {

char programName[64] = "";
int lineOutput = Descriptors::StandardError;

// Threads may come to their end at the same moment (the event loop and a library's own thread both
// out of memory): the first tells its line and ends the process; the others say nothing.
std::atomic_flag lineTaken;
thread_local bool toldHere = false;

// Whether this thread may tell the line: only the first to ask may, once.
bool TakeTheLine() noexcept
{
    if (lineTaken.test_and_set())
        return false;
    toldHere = true;
    return true;
}

void Write(const char* text) noexcept
{
    // Nowhere to tell it: the exit status still does.
    Descriptors::WriteAll(lineOutput, text, std::strlen(text));
}

[[noreturn]] void OnTerminate() noexcept
{
    if (const std::exception_ptr uncaught = std::current_exception()) {
        try {
            std::rethrow_exception(uncaught);
        } catch (const std::bad_alloc&) {
            ProgramEnd::OutOfMemory();
        } catch (...) {
        }
    }
    std::abort();
}

void WriteLine(const char* reason) noexcept
{
    if (*programName) {
        Write(programName);
        Write(": ");
    }
    Write(reason);
    Write("\n");
}

} // namespace

void ProgramEnd::SetProgramName(const char* name) noexcept
{
    std::strncpy(programName, name, sizeof programName - 1);
    programName[sizeof programName - 1] = '\0';
}

void ProgramEnd::SetLineOutput(int descriptor) noexcept
{
    lineOutput = descriptor;
}

int ProgramEnd::LineOutput() noexcept
{
    return lineOutput;
}

void ProgramEnd::WithLine(const char* reason) noexcept
{
    if (TakeTheLine()) {
        WriteLine(reason);
        std::_Exit(1);
    }
    // This thread told its line already, on its way out of exit(): that one stands.
    if (toldHere)
        std::_Exit(1);
    // Another thread is telling its line, and its end ends this one too.
    for (;;)
        std::this_thread::sleep_for(std::chrono::seconds(1));
}

void ProgramEnd::Finished(int status) noexcept
{
    std::fflush(nullptr);
    std::_Exit(status);
}

void ProgramEnd::Tell(const char* reason) noexcept
{
    if (TakeTheLine())
        WriteLine(reason);
}

void ProgramEnd::OutOfMemory() noexcept
{
    WithLine("not enough memory to go on");
}

void ProgramEnd::EndUncaughtOutOfMemory() noexcept
{
    std::set_terminate(OnTerminate);
}
