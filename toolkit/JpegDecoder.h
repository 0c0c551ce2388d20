// Reads and decodes JFIF streams with libjpeg, turning its fatal errors into exceptions.
#pragma once

#include <QByteArray>
#include <QImage>
#include <QSize>
#include <stdexcept>

// A fatal decoder error: the message is "JPEG error #N", N being libjpeg's message code.
class JpegError : public std::runtime_error {
public:
    JpegError(int code, const std::string& message)
        : std::runtime_error(message)
        , code_(code)
    {
    }
    int Code() const { return code_; }

private:
    int code_;
};

struct JpegHeader {
    QSize size;
    int colorSpace = 0; // libjpeg's J_COLOR_SPACE of the stream
    int components = 0;
};

namespace JpegDecoder {

// Reads only the header: no pixel is decoded. Throws JpegError, also for a drawing larger
// than MaxPixels, so that such a stream is refused before anything is allocated for it.
JpegHeader ReadHeader(const QByteArray& stream);

// Decodes the whole stream at full size, with the floating-point inverse DCT and smooth
// chroma upsampling, into Format_RGB32 (the backing store's own format, so that painting
// is a plain copy), the alpha byte 0xFF. Throws JpegError, also for a drawing larger than
// MaxPixels (JERR_IMAGE_TOO_BIG) or one with more than MaxScans scans (JERR_BAD_SCAN_SCRIPT).
QImage Decode(const QByteArray& stream);

// The largest drawing the loader accepts: far more than any window shows.
inline constexpr qint64 MaxPixels = 4096LL * 4096LL;
// More scans than this end decoding with JERR_BAD_SCAN_SCRIPT: a crafted progressive stream
// could otherwise keep the decoder busy for minutes. Ordinary streams have at most a dozen or so.
inline constexpr int MaxScans = 500;
// What libjpeg may allocate for one decoding beyond the bitmap itself; past it, it fails
// instead of swapping to a backing store.
inline constexpr long MaxMemory = 256L * 1024L * 1024L;

} // namespace JpegDecoder
