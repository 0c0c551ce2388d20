// What the yardsticks use of C++20's library and emscripten 3.1.6's libc++ lacks, included ahead of their sources in
// the page build.
#pragma once

#include <memory>

#if !defined(__cpp_lib_smart_ptr_for_overwrite)
namespace std {
// As the standard's: an array left uninitialised, to be written whole before it is read.
// Only the array form is used; a constraint would lay out otherwise under each clang-format.
template <class T> unique_ptr<T> make_unique_for_overwrite(size_t size)
{
    static_assert(is_unbounded_array_v<T>, "only arrays are made left uninitialised here");
    return unique_ptr<T>(new remove_extent_t<T>[size]);
}
} // namespace std
#endif
