// The process's file descriptors as its C runtime numbers them: what holding standard error and a fatal line need.
#pragma once

#include <cstddef>
#include <cstdio>

// Each platform answers in its own file: POSIX's calls on Linux and in the page (linux/), the
// C runtime's own on Windows (windows/). None allocates, so a line can be written out of memory.
namespace Descriptors {

inline constexpr int StandardError = 2;

// A new descriptor for what descriptor refers to; -1 where none can be made.
int Duplicate(int descriptor) noexcept;
// Makes onto refer to what from refers to; false where it cannot.
bool Redirect(int from, int onto) noexcept;
void Close(int descriptor) noexcept;
// The descriptor under an open C stream.
int Of(std::FILE* stream) noexcept;
// Writes all of text, going on after short writes; false where the descriptor takes no more.
bool WriteAll(int descriptor, const char* text, std::size_t length) noexcept;
// Reads what is there, up to length bytes, without waiting; 0 where nothing is (or can be) read.
std::size_t ReadSome(int descriptor, char* text, std::size_t length) noexcept;

// Whether the process may write only so much into a file (a limit on file sizes), past which a
// write fails or ends the process.
bool FileSizesLimited() noexcept;
// A pipe to hold output in, which no limit on file sizes applies to: ends[0] reads, ends[1]
// writes; neither end waits (a writer finding it full is cut short instead of waiting for ever),
// and it holds as much as the system lets it. False where none can be made.
bool MakeHoldingPipe(int ends[2]) noexcept;

} // namespace Descriptors
