// Writes Windows .ico files: MAINICON, quantised to 16 colours as a classic 4-bit icon, and the full-colour icon of
// every size.
#include "IconWriter.h"

#include <QBuffer>
#include <QtEndian>
#include <array>
#include <limits>
#include <vector>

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

// Windows reads images of 256 px and more as PNG streams inside the .ico, smaller ones as bitmaps.
constexpr int PngSize = 256;

struct Entry {
    int size; // square
    int colours; // palette entries, 0 without a palette
    int bitsPerPixel;
    QByteArray image;
};

// The file's header and directory, then each image.
QByteArray Directory(const std::vector<Entry>& entries)
{
    constexpr int HeaderBytes = 6;
    constexpr int EntryBytes = 16;
    QByteArray out;
    Put16(out, 0); // reserved
    Put16(out, 1); // icon
    Put16(out, quint16(entries.size()));
    quint32 offset = HeaderBytes + EntryBytes * quint32(entries.size());
    for (const Entry& entry : entries) {
        // 256 is written as 0, which the byte cannot hold.
        out.append(char(entry.size >= PngSize ? 0 : entry.size));
        out.append(char(entry.size >= PngSize ? 0 : entry.size));
        out.append(char(entry.colours));
        out.append(char(0));
        Put16(out, 1); // planes
        Put16(out, quint16(entry.bitsPerPixel));
        Put32(out, quint32(entry.image.size()));
        Put32(out, offset);
        offset += quint32(entry.image.size());
    }
    for (const Entry& entry : entries)
        out.append(entry.image);
    return out;
}

// A bitmap's header: the colour image and the AND mask stacked, hence twice the height.
QByteArray BitmapHeader(int size, int bitsPerPixel, int colours, int pixelBytes)
{
    QByteArray out;
    Put32(out, 40);
    Put32(out, quint32(size));
    Put32(out, quint32(size * 2));
    Put16(out, 1);
    Put16(out, quint16(bitsPerPixel));
    Put32(out, 0); // BI_RGB
    Put32(out, quint32(pixelBytes));
    Put32(out, 0);
    Put32(out, 0);
    Put32(out, quint32(colours));
    Put32(out, 0);
    return out;
}

// Mask rows run bottom-up too, each padded to whole 32-bit words.
int MaskRowBytes(int size)
{
    return (size + 31) / 32 * 4;
}
int MaskBytes(int size)
{
    return MaskRowBytes(size) * size;
}

// A set bit for each fully transparent pixel.
void AppendMask(QByteArray& out, const QImage& image)
{
    const int size = image.width();
    for (int y = size - 1; y >= 0; --y) {
        QByteArray row(MaskRowBytes(size), 0);
        for (int x = 0; x < size; ++x)
            if (qAlpha(image.pixel(x, y)) == 0)
                row[x / 8] = char(row[x / 8] | (0x80 >> (x % 8)));
        out.append(row);
    }
}

quint16 Get16(const QByteArray& in, qsizetype at)
{
    return qFromLittleEndian<quint16>(in.constData() + at);
}

quint32 Get32(const QByteArray& in, qsizetype at)
{
    return qFromLittleEndian<quint32>(in.constData() + at);
}

// Appends the images of a .ico file as they are; false if it is no .ico or an image lies outside it.
bool KeptEntries(const QByteArray& ico, std::vector<Entry>& entries)
{
    constexpr int HeaderBytes = 6;
    constexpr int EntryBytes = 16;
    if (ico.size() < HeaderBytes || Get16(ico, 0) != 0 || Get16(ico, 2) != 1)
        return false;
    const int count = Get16(ico, 4);
    if (count == 0 || ico.size() < HeaderBytes + EntryBytes * count)
        return false;
    for (int i = 0; i < count; ++i) {
        const qsizetype at = HeaderBytes + EntryBytes * i;
        const quint32 bytes = Get32(ico, at + 8);
        const quint32 offset = Get32(ico, at + 12);
        if (offset > quint32(ico.size()) || bytes > quint32(ico.size()) - offset)
            return false;
        const int size = quint8(ico[at]) == 0 ? PngSize : quint8(ico[at]);
        entries.push_back({ size, quint8(ico[at + 2]), Get16(ico, at + 6), ico.mid(offset, bytes) });
    }
    return true;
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

    QByteArray image = BitmapHeader(Size, 4, 16, XorBytes + AndBytes);
    for (QRgb c : Vga) {
        image.append(char(qBlue(c)));
        image.append(char(qGreen(c)));
        image.append(char(qRed(c)));
        image.append(char(0));
    }
    // Bitmaps run bottom-up; transparent pixels are index 0 (black) under a set mask bit.
    for (int y = Size - 1; y >= 0; --y) {
        for (int x = 0; x < Size; x += 2) {
            auto index = [&](int px) {
                const QRgb p = quantised.pixel(px, y);
                return qAlpha(p) == 0 ? 0 : NearestVgaIndex(p);
            };
            image.append(char((index(x) << 4) | index(x + 1)));
        }
    }
    AppendMask(image, quantised);
    return Directory({ { Size, 16, 4, image } });
}

QByteArray IcoFile(const QList<QImage>& images, const QByteArray& keptIco)
{
    std::vector<Entry> entries;
    if (!keptIco.isEmpty() && !KeptEntries(keptIco, entries))
        return {};
    for (const QImage& original : images) {
        const QImage argb = original.convertToFormat(QImage::Format_ARGB32);
        const int size = argb.width();
        QByteArray image;
        if (size >= PngSize) {
            QBuffer buffer(&image);
            buffer.open(QIODevice::WriteOnly);
            argb.save(&buffer, "PNG");
        } else {
            image = BitmapHeader(size, 32, 0, size * size * 4 + MaskBytes(size));
            // Straight (not premultiplied) blue, green, red and alpha, bottom-up.
            for (int y = size - 1; y >= 0; --y) {
                for (int x = 0; x < size; ++x) {
                    const QRgb p = argb.pixel(x, y);
                    image.append(char(qBlue(p)));
                    image.append(char(qGreen(p)));
                    image.append(char(qRed(p)));
                    image.append(char(qAlpha(p)));
                }
            }
            AppendMask(image, argb);
        }
        entries.push_back({ size, 0, 32, image });
    }
    return Directory(entries);
}

} // namespace IconWriter
