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

} // namespace Descriptors
