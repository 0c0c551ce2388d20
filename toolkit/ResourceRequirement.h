// Ends the program with one line of its own when it has too few descriptors, too little memory or no thread.
#pragma once

// Qt and the libraries below it do not survive running out of these: a thread that cannot start
// leaves the event loop waiting for it for ever, a descriptor that cannot be opened aborts GLib or
// stalls the window system's connection, and memory that cannot be mapped crashes a paint. So the
// program asks for what it needs before any of them runs, while it can still say why it cannot
// go on. Each platform checks in its own file (linux/, windows/).
namespace ResourceRequirement {

// Call at the start of main, after ProgramEnd::SetProgramName: returns when the program has
// enough to run, and otherwise ends it through ProgramEnd with the line that says what is missing.
void Check() noexcept;

} // namespace ResourceRequirement
