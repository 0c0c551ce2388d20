// Encodes and decodes the game's JFIF streams with libjpeg, in exactly the form the game carries.
#pragma once

#include <QByteArray>
#include <QImage>
#include <QString>

namespace JfifWriter {

enum class Density { Dpi96, Aspect };

// Baseline JFIF 1.01, Y 2x2 with neutral chroma, standard tables; throws std::runtime_error on failure.
QByteArray EncodeGrey(const QImage& grey, Density density, int quality);

// Full decode as the game does it (RGB, float IDCT, smooth upsampling), into Format_RGB888.
QImage DecodeRgb(const QByteArray& jfif);

} // namespace JfifWriter
