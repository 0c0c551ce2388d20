// An icon made from plain pixels embedded in the program.
#include "IconPixels.h"

#include <QImage>
#include <QPixmap>
#include <cstdint>
#include <cstring>

QIcon IconFromPixels(const QByteArray& pixels)
{
    // No image reader: that would look through all of Qt's image format plugins at start-up.
    std::uint32_t size[2] = {};
    if (pixels.size() < qsizetype(sizeof size))
        return {};
    std::memcpy(size, pixels.constData(), sizeof size);
    const auto [width, height] = size;
    if (width == 0 || height == 0 || width > 1024 || height > 1024
        || pixels.size() != qsizetype(sizeof size + std::size_t(width) * height * 4))
        return {};
    const QImage image(reinterpret_cast<const uchar*>(pixels.constData()) + sizeof size, int(width), int(height),
        int(width) * 4, QImage::Format_ARGB32);
    return QIcon(QPixmap::fromImage(image));
}
