// Writes Windows .ico files: a rendered icon quantised to the 16 VGA colours, or full-colour images of several sizes.
#pragma once

#include <QByteArray>
#include <QImage>
#include <QList>

namespace IconWriter {

// 32x32 ARGB in, the same size out with every pixel a VGA colour or fully transparent.
QImage Quantise(const QImage& argb);

// A .ico holding one 32x32, 4 bits per pixel image with its AND mask.
QByteArray IcoFile(const QImage& quantised);

// A .ico holding each square image in 32 bits per pixel with alpha (and the AND mask older readers
// use), the 256 px one as a PNG stream, as Windows' shell reads them; after the images of
// keptIco, a .ico file whose images are kept byte for byte. Empty if keptIco is not a readable .ico.
QByteArray IcoFile(const QList<QImage>& images, const QByteArray& keptIco = {});

} // namespace IconWriter
