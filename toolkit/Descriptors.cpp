// Writing a whole text to a descriptor, the same on every platform over its own single write.
#include "Descriptors.h"

bool Descriptors::WriteAll(int descriptor, const char* text, std::size_t length) noexcept
{
    while (length > 0) {
        const long written = WriteSome(descriptor, text, length);
        if (written <= 0)
            return false;
        text += written;
        length -= static_cast<std::size_t>(written);
    }
    return true;
}
