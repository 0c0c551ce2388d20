// Ends the program at once with one line of its own on standard error, allocating nothing: for where it cannot go on.
#include "ProgramEnd.h"

#include <cstdlib>
#include <cstring>
#include <exception>
#include <new>
#include <unistd.h>

namespace {

char programName[64] = "rozdily";
int lineOutput = 2;

void WriteAll(const char* text, std::size_t length) noexcept
{
    while (length > 0) {
        const auto written = ::write(lineOutput, text, static_cast<unsigned>(length));
        if (written <= 0)
            return; // nowhere to tell it: the exit status still does
        text += written;
        length -= static_cast<std::size_t>(written);
    }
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
    WriteAll(programName, std::strlen(programName));
    WriteAll(": ", 2);
    WriteAll(reason, std::strlen(reason));
    WriteAll("\n", 1);
    std::_Exit(1);
}

void ProgramEnd::OutOfMemory() noexcept
{
    WithLine("not enough memory to go on");
}

void ProgramEnd::EndUncaughtOutOfMemory() noexcept
{
    std::set_terminate(OnTerminate);
}
