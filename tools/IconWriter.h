// Quantises a rendered icon to the 16 VGA colours and writes it as a one-image Windows .ico.
#pragma once

#include <QByteArray>
#include <QImage>

namespace IconWriter {

// 32x32 ARGB in, the same size out with every pixel a VGA colour or fully transparent.
QImage Quantise(const QImage& argb);

// A .ico holding one 32x32, 4 bits per pixel image with its AND mask.
QByteArray IcoFile(const QImage& quantised);

} // namespace IconWriter
