// A JPEG drawing: holds its stream, reads the header at once and decodes on the first draw only.
#include "TJPEGImage.h"

#include <QPainter>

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
    // The bitmap has the backing store's format and the destination its size: a plain copy.
    painter.drawImage(destination.topLeft(), bitmap_);
}
