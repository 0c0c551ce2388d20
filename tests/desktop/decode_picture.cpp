// Decodes one JFIF stream with the game's own decoder and writes it as a binary PPM, for comparing against the screen.
#include "JpegDecoder.h"

#include <QFile>
#include <cstdio>

// Decodes the whole picture before writing the first byte, so a stream the decoder refuses leaves
// standard output empty and its message goes to standard error. The exit status is 2 for wrong
// usage, 1 for a file that cannot be opened or decoded.
int main(int argc, char** argv)
{
    if (argc != 2) {
        std::fprintf(stderr, "usage: %s PICTURE.jpg > PICTURE.ppm\n", argv[0]);
        return 2;
    }
    QFile file(QString::fromLocal8Bit(argv[1]));
    if (!file.open(QIODevice::ReadOnly)) {
        std::fprintf(stderr, "cannot read %s\n", argv[1]);
        return 1;
    }
    try {
        const QImage bitmap = JpegDecoder::Decode(file.readAll());
        std::printf("P6\n%d %d\n255\n", bitmap.width(), bitmap.height());
        for (int y = 0; y < bitmap.height(); ++y) {
            const QRgb* row = reinterpret_cast<const QRgb*>(bitmap.constScanLine(y));
            for (int x = 0; x < bitmap.width(); ++x) {
                // A QRgb is one packed integer whose bytes lie in the machine's order, while PPM
                // wants red, green, blue.
                const unsigned char rgb[3] = { static_cast<unsigned char>(qRed(row[x])),
                    static_cast<unsigned char>(qGreen(row[x])), static_cast<unsigned char>(qBlue(row[x])) };
                std::fwrite(rgb, 1, 3, stdout);
            }
        }
    } catch (const JpegError& error) {
        std::fprintf(stderr, "%s: %s\n", argv[1], error.what());
        return 1;
    }
    return 0;
}
