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
    const Scaling* scaling = KeptScaling(ratio);
    const QTransform toDevice = painter.deviceTransform();
    const QPointF at = toDevice.map(QPointF(destination.topLeft()));
    // Qt's raster engine copies a high-density image as it is only at a ratio of 2; at any other
    // it would resample the kept scaling on every paint, though one of its pixels covers one
    // device pixel. Drawn in device coordinates it is a plain copy at every ratio, landing on
    // the device pixel that resampling would start at. Only above or left of the device (a
    // scrolled client) between device pixels, the resampling starts on a pixel that no rounding
    // of the point gives: there, as under any other transform, Qt draws it.
    const auto betweenBefore = [](qreal device) { return device < 0 && device != std::floor(device); };
    const bool plainCopy = scaling && toDevice.type() <= QTransform::TxScale && qFuzzyCompare(toDevice.m11(), ratio)
        && qFuzzyCompare(toDevice.m22(), ratio) && !betweenBefore(at.x()) && !betweenBefore(at.y());
    if (!plainCopy) {
        painter.drawImage(destination.topLeft(), ScaledFor(ratio));
        return;
    }
    painter.save();
    painter.setWorldTransform(toDevice.inverted() * painter.worldTransform());
    painter.drawImage(QPoint(qRound(at.x()), qRound(at.y())), scaling->devicePixels);
    painter.restore();
}

QImage TJPEGImage::ScaledFor(qreal ratio)
{
    const Scaling* scaling = KeptScaling(ratio);
    return scaling ? scaling->bitmap : bitmap_;
}

const TJPEGImage::Scaling* TJPEGImage::KeptScaling(qreal ratio)
{
    if (bitmap_.isNull() || ratio <= 0.0 || qFuzzyCompare(ratio, 1.0))
        return nullptr;
    for (const Scaling& scaling : scalings_)
        if (qFuzzyCompare(scaling.ratio, ratio))
            return &scaling;
    // Left to the painter, a drawing would be scaled on every paint, and by picking the nearest
    // pixel: at 1.5 every other line of the drawing would come out twice as thick as the rest.
    // Smooth scaling averages the drawing's pixels over each device pixel instead.
    const QSize device(qRound(bitmap_.width() * ratio), qRound(bitmap_.height() * ratio));
    const bool whole = qFuzzyCompare(ratio, std::round(ratio));
    QImage scaled
        = bitmap_.scaled(device, Qt::IgnoreAspectRatio, whole ? Qt::FastTransformation : Qt::SmoothTransformation)
              .convertToFormat(QImage::Format_RGB32);
    scaled.setDevicePixelRatio(ratio);
    // Read-only over the kept pixels, which stay where they are while the scaling is kept.
    QImage devicePixels(scaled.constBits(), scaled.width(), scaled.height(), scaled.bytesPerLine(), scaled.format());
    ++scaleCount_;
    scalings_.push_back({ ratio, std::move(scaled), std::move(devicePixels) });
    return &scalings_.back();
}
