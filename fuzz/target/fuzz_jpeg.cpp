// libFuzzer target: any byte string given to the picture loader ends in a decoded bitmap or a "JPEG error #N".
#include "JpegDecoder.h"

#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <string>

namespace {

[[noreturn]] void Broken(const char* what)
{
    std::fprintf(stderr, "picture loader broke its contract: %s\n", what);
    std::abort();
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
    // The loader holds the stream as it is given; fromRawData copies nothing, so ASan sees
    // any read past the input's end.
    const QByteArray stream = QByteArray::fromRawData(reinterpret_cast<const char*>(data), qsizetype(size));
    JpegHeader header;
    try {
        header = JpegDecoder::ReadHeader(stream);
    } catch (const JpegError& error) {
        if (std::string(error.what()) != "JPEG error #" + std::to_string(error.Code()))
            Broken("a header error with another message");
        return 0;
    }
    if (header.size.isEmpty() || qint64(header.size.width()) * header.size.height() > JpegDecoder::MaxPixels)
        Broken("a header with no pixels or more than the cap");
    try {
        const QImage bitmap = JpegDecoder::Decode(stream);
        if (bitmap.size() != header.size || bitmap.format() != QImage::Format_RGB32)
            Broken("a bitmap of another size or format than the header's");
        // Every pixel is read once, so that uninitialised or freed rows show up.
        unsigned sum = 0;
        for (int y = 0; y < bitmap.height(); ++y) {
            const QRgb* row = reinterpret_cast<const QRgb*>(bitmap.constScanLine(y));
            for (int x = 0; x < bitmap.width(); ++x) {
                if (qAlpha(row[x]) != 0xFF)
                    Broken("a pixel that is not opaque");
                sum += row[x];
            }
        }
        volatile unsigned keep = sum;
        (void)keep;
    } catch (const JpegError& error) {
        if (std::string(error.what()) != "JPEG error #" + std::to_string(error.Code()))
            Broken("a decoding error with another message");
    }
    return 0;
}
