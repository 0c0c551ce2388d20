// Ends the program at once, allocating nothing: with a line of its own where it cannot go on, or none once done.
#pragma once

// Out of memory, an error path that needs memory (a message, a box) fails in turn; so the line is
// written from fixed buffers, with no allocation, no lock and no C++ object made on the way.
namespace ProgramEnd {

// The name the line begins with, copied into a fixed buffer (cut if very long). Call early in main;
// until then the line is the reason alone.
void SetProgramName(const char* name) noexcept;
// Where the line goes: standard error, unless the caller holds that back for a while. Every line
// the program ends with goes through WithLine, and so here.
void SetLineOutput(int descriptor) noexcept;
int LineOutput() noexcept;

// Writes "<name>: <reason>" and a newline, then ends the process with exit status 1 at once: no
// destructor runs, as nothing the program holds needs an orderly end when it cannot go on. The
// process tells one line: where one was told already, by another thread or by Tell, that one stands.
[[noreturn]] void WithLine(const char* reason) noexcept;
// Ends the process at once with that exit status and no line, once the program has done all it
// does: for where taking what is left down could hang (WindowSystem::QtEndsSafely). Standard output
// and error are flushed first. The sanitizer build's leak check does not run then: Qt's objects are
// still in place, some held where the checker does not look (fontconfig's), and would be reported.
[[noreturn]] void Finished(int status) noexcept;
// Writes the same line alone, for where the process is already ending (inside exit()).
void Tell(const char* reason) noexcept;
// The one line for running out of memory.
[[noreturn]] void OutOfMemory() noexcept;

// An exception nothing caught ends the program through std::terminate: out of memory with the
// line above, anything else aborting as usual (a fault of the program's own, worth its core).
void EndUncaughtOutOfMemory() noexcept;

} // namespace ProgramEnd
