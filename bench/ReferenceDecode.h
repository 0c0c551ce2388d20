// The yardstick for our decoder: the plainest libjpeg decode of a stream with the game's settings.
#pragma once

#include <cstddef>
#include <memory>

struct ReferenceBitmap {
    unsigned width = 0;
    unsigned height = 0;
    std::unique_ptr<unsigned char[]> rgb; // rows of the colour space asked for, no padding
};

// The colour spaces the yardsticks decode to: libjpeg's plain RGB, or the layout of Qt's
// 32-bit backing store (JCS_EXT_BGRA), which a window draws without converting.
enum class ReferenceLayout { Rgb, Bgra };

// Full size, floating-point inverse DCT, smooth chroma upsampling, no colour quantisation,
// libjpeg's standard error manager. Not inlined, so that callgrind can cost it on its own.
[[gnu::noinline]] ReferenceBitmap ReferenceDecode(
    const unsigned char* data, std::size_t size, ReferenceLayout layout = ReferenceLayout::Rgb);
