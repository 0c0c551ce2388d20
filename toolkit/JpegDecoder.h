// Reads and decodes the game's JFIF streams with libjpeg, turning its fatal errors into exceptions.
#pragma once

#include <QByteArray>
#include <QImage>
#include <QSize>
#include <stdexcept>

// A fatal decoder error: the message is "JPEG error #N", N being libjpeg's message code.
class JpegError : public std::runtime_error {
public:
    JpegError(int code, const std::string& message) : std::runtime_error(message), code_(code) {}
    int Code() const { return code_; }

private:
    int code_;
};

struct JpegHeader {
    QSize size;
    int colorSpace = 0;   // libjpeg's J_COLOR_SPACE of the stream
    int components = 0;
};

namespace JpegDecoder {

// Reads only the header: no pixel is decoded. Throws JpegError.
JpegHeader ReadHeader(const QByteArray& stream);

// Decodes the whole stream at full size, with the floating-point inverse DCT and smooth
// chroma upsampling, into Format_RGB32 (the backing store's own format, so that painting
// is a plain copy). Throws JpegError, also for a drawing larger than MaxPixels.
QImage Decode(const QByteArray& stream);

// The largest drawing the loader accepts; the game's drawings are far below it.
inline constexpr qint64 MaxPixels = 4096LL * 4096LL;

} // namespace JpegDecoder
