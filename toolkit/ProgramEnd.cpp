// Ends the program at once with one line of its own on standard error, allocating nothing: for where it cannot go on.
#include "ProgramEnd.h"

#include "Descriptors.h"

#include <cstdlib>
#include <cstring>
#include <exception>
#include <new>

namespace {

char programName[64] = "";
int lineOutput = Descriptors::StandardError;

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
    Tell(reason);
    std::_Exit(1);
}

void ProgramEnd::Tell(const char* reason) noexcept
{
    if (*programName) {
        Write(programName);
        Write(": ");
    }
    Write(reason);
    Write("\n");
}

void ProgramEnd::OutOfMemory() noexcept
{
    WithLine("not enough memory to go on");
}

void ProgramEnd::EndUncaughtOutOfMemory() noexcept
{
    std::set_terminate(OnTerminate);
}
