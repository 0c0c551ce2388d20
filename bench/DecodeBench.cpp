// Benchmark: decodes one embedded drawing with our decoder or with the plain reference, for callgrind to cost.
#include "JpegDecoder.h"
#include "ReferenceDecode.h"

#include <QCoreApplication>
#include <QFile>
#include <cstdio>
#include <cstring>

// Usage: rozdily-bench-decode ours|reference|compare RESOURCE
//   ours, reference: one decode, costed by callgrind as JpegDecoder::Decode or ReferenceDecode
//   compare: both, and whether every pixel agrees (our decoder's settings are the reference's)
int main(int argc, char** argv)
{
    if (argc != 3) {
        std::fprintf(stderr, "usage: %s ours|reference|compare :/pictures/NAME.jpg\n", argv[0]);
        return 2;
    }
    QCoreApplication application(argc, argv);
    QFile file(QString::fromUtf8(argv[2]));
    if (!file.open(QIODevice::ReadOnly)) {
        std::fprintf(stderr, "no resource %s\n", argv[2]);
        return 2;
    }
    const QByteArray stream = file.readAll();
    const auto* data = reinterpret_cast<const unsigned char*>(stream.constData());
    const std::string mode = argv[1];

    if (mode == "ours") {
        const QImage image = JpegDecoder::Decode(stream);
        std::printf("%dx%d\n", image.width(), image.height());
        return 0;
    }
    if (mode == "reference") {
        const ReferenceBitmap bitmap = ReferenceDecode(data, std::size_t(stream.size()));
        std::printf("%ux%u\n", bitmap.width, bitmap.height);
        return 0;
    }
    if (mode == "compare") {
        const QImage image = JpegDecoder::Decode(stream);
        const ReferenceBitmap bitmap = ReferenceDecode(data, std::size_t(stream.size()));
        long differing = 0;
        for (unsigned y = 0; y < bitmap.height; ++y)
            for (unsigned x = 0; x < bitmap.width; ++x) {
                const unsigned char* p = &bitmap.rgb[(std::size_t(y) * bitmap.width + x) * 3];
                differing += image.pixel(int(x), int(y)) != qRgb(p[0], p[1], p[2]);
            }
        const bool sameSize = image.width() == int(bitmap.width) && image.height() == int(bitmap.height);
        std::printf("%s %ld\n", sameSize ? "same-size" : "other-size", differing);
        return sameSize && differing == 0 ? 0 : 1;
    }
    std::fprintf(stderr, "unknown mode %s\n", argv[1]);
    return 2;
}
