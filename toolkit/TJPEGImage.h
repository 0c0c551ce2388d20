// A JPEG drawing: holds its stream, reads the header at once, decodes on the first draw only, and keeps its scalings
// for high-density screens.
#pragma once

#include "JpegDecoder.h"

#include <QByteArray>
#include <QImage>
#include <vector>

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
    // call draws nothing and tries nothing. On a device of a pixel ratio other than 1 it copies
    // the drawing scaled for that ratio, one drawing pixel still covering one logical pixel.
    void Draw(QPainter& painter, const QRect& destination);

    bool Decoded() const { return !bitmap_.isNull(); }
    bool Failed() const { return failed_; }
    // Format_RGB32, null until decoded.
    const QImage& Bitmap() const { return bitmap_; }
    // How often this drawing was decoded (at most once), for tests and benchmarks.
    int DecodeCount() const { return decodeCount_; }

    // The decoded bitmap as drawn at a device pixel ratio: the bitmap itself at 1; at a whole
    // ratio each pixel repeated, at a fractional one a smooth scaling, so that strokes keep an
    // even weight. Each is made once per ratio and kept until the drawing goes. Shares its pixels; null until decoded.
    QImage ScaledFor(qreal ratio);
    // How many scalings were made, for tests and benchmarks.
    int ScaleCount() const { return scaleCount_; }

private:
    struct Scaling {
        qreal ratio;
        QImage bitmap;
        // The same pixels seen as plain device pixels, so that a paint copies them as they are.
        QImage devicePixels;
    };

    const Scaling* KeptScaling(qreal ratio);

    QByteArray stream_;
    JpegHeader header_;
    QImage bitmap_;
    std::vector<Scaling> scalings_; // one per ratio this drawing was drawn at; screens are few
    bool failed_ = false;
    int decodeCount_ = 0;
    int scaleCount_ = 0;
};
