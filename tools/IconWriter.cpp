// Quantises the rendered icon and writes MAINICON; 16 colours, because MAINICON is a classic 4-bit icon.
#include "IconWriter.h"

#include <QtEndian>
#include <array>
#include <limits>

namespace IconWriter {
namespace {

// Windows' standard 16-colour palette, in its usual order.
constexpr std::array<QRgb, 16> Vga = {
    0xff000000,
    0xff800000,
    0xff008000,
    0xff808000,
    0xff000080,
    0xff800080,
    0xff008080,
    0xffc0c0c0,
    0xff808080,
    0xffff0000,
    0xff00ff00,
    0xffffff00,
    0xff0000ff,
    0xffff00ff,
    0xff00ffff,
    0xffffffff,
};

int NearestVgaIndex(QRgb c)
{
    int best = 0;
    int bestDist = std::numeric_limits<int>::max();
    for (int i = 0; i < int(Vga.size()); ++i) {
        const int dr = qRed(c) - qRed(Vga[i]);
        const int dg = qGreen(c) - qGreen(Vga[i]);
        const int db = qBlue(c) - qBlue(Vga[i]);
        const int dist = dr * dr + dg * dg + db * db;
        if (dist < bestDist) {
            bestDist = dist;
            best = i;
        }
    }
    return best;
}

void Put16(QByteArray& out, quint16 v)
{
    const quint16 le = qToLittleEndian(v);
    out.append(reinterpret_cast<const char*>(&le), 2);
}

void Put32(QByteArray& out, quint32 v)
{
    const quint32 le = qToLittleEndian(v);
    out.append(reinterpret_cast<const char*>(&le), 4);
}

} // namespace

QImage Quantise(const QImage& argb)
{
    const QImage src = argb.convertToFormat(QImage::Format_ARGB32);
    QImage out(src.size(), QImage::Format_ARGB32);
    for (int y = 0; y < src.height(); ++y) {
        for (int x = 0; x < src.width(); ++x) {
            const QRgb p = src.pixel(x, y);
            if (qAlpha(p) < 128) {
                out.setPixel(x, y, qRgba(0, 0, 0, 0));
                continue;
            }
            // Unpremultiplied colour of a half-covered pixel, blended over white as a light desktop would show it.
            const int a = qAlpha(p);
            auto over = [a](int v) { return (v * a + 255 * (255 - a)) / 255; };
            out.setPixel(x, y, Vga[NearestVgaIndex(qRgb(over(qRed(p)), over(qGreen(p)), over(qBlue(p))))]);
        }
    }
    return out;
}

QByteArray IcoFile(const QImage& quantised)
{
    constexpr int Size = 32;
    constexpr int XorBytes = Size * Size / 2;
    constexpr int AndBytes = Size * Size / 8;
    constexpr int HeaderBytes = 40;
    constexpr int PaletteBytes = 16 * 4;
    constexpr int ImageBytes = HeaderBytes + PaletteBytes + XorBytes + AndBytes;

    QByteArray out;
    Put16(out, 0); // reserved
    Put16(out, 1); // icon
    Put16(out, 1); // one image
    out.append(char(Size));
    out.append(char(Size));
    out.append(char(16)); // colours
    out.append(char(0));
    Put16(out, 1); // planes
    Put16(out, 4); // bits per pixel
    Put32(out, ImageBytes);
    Put32(out, 6 + 16);

    Put32(out, HeaderBytes);
    Put32(out, Size);
    Put32(out, Size * 2); // the XOR image and the AND mask stacked
    Put16(out, 1);
    Put16(out, 4);
    Put32(out, 0); // BI_RGB
    Put32(out, XorBytes + AndBytes);
    Put32(out, 0);
    Put32(out, 0);
    Put32(out, 16);
    Put32(out, 0);
    for (QRgb c : Vga) {
        out.append(char(qBlue(c)));
        out.append(char(qGreen(c)));
        out.append(char(qRed(c)));
        out.append(char(0));
    }
    // Bitmaps run bottom-up; transparent pixels are index 0 (black) under a set mask bit.
    for (int y = Size - 1; y >= 0; --y) {
        for (int x = 0; x < Size; x += 2) {
            auto index = [&](int px) {
                const QRgb p = quantised.pixel(px, y);
                return qAlpha(p) == 0 ? 0 : NearestVgaIndex(p);
            };
            out.append(char((index(x) << 4) | index(x + 1)));
        }
    }
    for (int y = Size - 1; y >= 0; --y) {
        for (int x = 0; x < Size; x += 8) {
            int bits = 0;
            for (int b = 0; b < 8; ++b)
                if (qAlpha(quantised.pixel(x + b, y)) == 0)
                    bits |= 0x80 >> b;
            out.append(char(bits));
        }
    }
    return out;
}

} // namespace IconWriter
