// A JPEG drawing: holds its stream, reads the header at once, decodes on the first draw only, and keeps its scalings
// for high-density screens.
#include "TJPEGImage.h"

#include <QPaintDevice>
#include <QPainter>
#include <cmath>

TJPEGImage::TJPEGImage(const QByteArray& stream)
    : stream_(stream)
    , header_(JpegDecoder::ReadHeader(stream_))
{
}

void TJPEGImage::Draw(QPainter& painter, const QRect& destination)
{
    if (bitmap_.isNull()) {
        // A drawing that failed once fails again: trying on every repaint would only repeat
        // the error and its cost.
        if (failed_)
            return;
        ++decodeCount_;
        try {
            bitmap_ = JpegDecoder::Decode(stream_);
        } catch (const JpegError&) {
            failed_ = true;
            throw;
        }
    }
    // The bitmap has the backing store's format and, scaled for the device's ratio, the
    // destination's size in device pixels: a plain copy.
    const qreal ratio = painter.device() ? painter.device()->devicePixelRatio() : 1.0;
    painter.drawImage(destination.topLeft(), ScaledFor(ratio));
}

QImage TJPEGImage::ScaledFor(qreal ratio)
{
    if (bitmap_.isNull() || ratio <= 0.0 || qFuzzyCompare(ratio, 1.0))
        return bitmap_;
    for (const Scaling& scaling : scalings_)
        if (qFuzzyCompare(scaling.ratio, ratio))
            return scaling.bitmap;
    // Left to the painter, a drawing would be scaled on every paint, and by picking the nearest
    // pixel: at 1.5 every other line of the drawing would come out twice as thick as the rest.
    // Smooth scaling averages the drawing's pixels over each device pixel instead.
    const QSize device(qRound(bitmap_.width() * ratio), qRound(bitmap_.height() * ratio));
    const bool whole = qFuzzyCompare(ratio, std::round(ratio));
    QImage scaled
        = bitmap_.scaled(device, Qt::IgnoreAspectRatio, whole ? Qt::FastTransformation : Qt::SmoothTransformation)
              .convertToFormat(QImage::Format_RGB32);
    scaled.setDevicePixelRatio(ratio);
    ++scaleCount_;
    scalings_.push_back({ ratio, std::move(scaled) });
    return scalings_.back().bitmap;
}
