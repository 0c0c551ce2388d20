// A JPEG drawing: holds its stream, reads the header at once and decodes on the first draw only.
#pragma once

#include "JpegDecoder.h"

#include <QByteArray>
#include <QImage>

class QPainter;
class QRect;

class TJPEGImage {
public:
    // Holds the stream byte for byte and reads its header: no pixel is decoded yet.
    // Throws JpegError when the header cannot be read.
    explicit TJPEGImage(const QByteArray& stream);

    const QByteArray& Stream() const { return stream_; }

    // The drawing's size: from the header until it is decoded, from the bitmap afterwards.
    int Width() const { return bitmap_.isNull() ? header_.size.width() : bitmap_.width(); }
    int Height() const { return bitmap_.isNull() ? header_.size.height() : bitmap_.height(); }

    // Copies the drawing, at its own size, to the top left of destination. The first call
    // decodes the stream; a decoding that fails throws JpegError that once, and every later
    // call draws nothing and tries nothing.
    void Draw(QPainter& painter, const QRect& destination);

    bool Decoded() const { return !bitmap_.isNull(); }
    bool Failed() const { return failed_; }
    // Format_RGB32, null until decoded.
    const QImage& Bitmap() const { return bitmap_; }
    // How often this drawing was decoded (at most once), for tests and benchmarks.
    int DecodeCount() const { return decodeCount_; }

private:
    QByteArray stream_;
    JpegHeader header_;
    QImage bitmap_;
    bool failed_ = false;
    int decodeCount_ = 0;
};
