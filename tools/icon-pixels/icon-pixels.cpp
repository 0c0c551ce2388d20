// Build step: writes the application icon as plain pixels, which the program hands the window system without an image
// reader.
#include <QCoreApplication>
#include <QFile>
#include <QImage>
#include <cstdint>
#include <cstdio>

// Reading any image file at run time makes Qt look through all its image format plugins and load
// one: for a 32 x 32 icon that costs more than the rest of the program's start-up outside its
// windows. The pixels: width and height as 32-bit numbers, then ARGB32 values, row by row, all in
// the byte order of the machine that builds and runs the program.
int main(int argc, char** argv)
{
    if (argc != 3) {
        std::fprintf(stderr, "usage: %s ICON OUTPUT\n", argv[0]);
        return 2;
    }
    QCoreApplication application(argc, argv);
    const QImage icon = QImage(QString::fromLocal8Bit(argv[1])).convertToFormat(QImage::Format_ARGB32);
    if (icon.isNull()) {
        std::fprintf(stderr, "%s: cannot read the icon %s\n", argv[0], argv[1]);
        return 1;
    }
    QFile out(QString::fromLocal8Bit(argv[2]));
    if (!out.open(QIODevice::WriteOnly | QIODevice::Truncate)) {
        std::fprintf(stderr, "%s: cannot write %s\n", argv[0], argv[2]);
        return 1;
    }
    const std::uint32_t size[2] = { std::uint32_t(icon.width()), std::uint32_t(icon.height()) };
    out.write(reinterpret_cast<const char*>(size), sizeof size);
    for (int y = 0; y < icon.height(); ++y)
        out.write(reinterpret_cast<const char*>(icon.constScanLine(y)), qsizetype(icon.width()) * 4);
    return out.error() == QFileDevice::NoError ? 0 : 1;
}
