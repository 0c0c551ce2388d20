// Line height and ascent of a font as Windows computes them, from the font's own OS/2 table.
#include "WindowsFontMetrics.h"

#include <QFont>
#include <QFontMetrics>
#include <QRawFont>
#include <cmath>
#include <utility>
#include <vector>

namespace {

// Reads a big-endian unsigned 16-bit value, or returns -1 when the table is too short.
int ReadUInt16(const QByteArray& table, qsizetype offset)
{
    if (offset + 2 > table.size())
        return -1;
    return (static_cast<unsigned char>(table[offset]) << 8) | static_cast<unsigned char>(table[offset + 1]);
}

} // namespace

WindowsFontMetrics WindowsFontMetrics::Of(const QFont& font)
{
    // Every label asks, and a window has a few fonts for many labels: reading the tables means
    // loading a font engine each time. The faces do not change while the program runs.
    // A handful of fonts: a plain list, compared field by field, beats building keys.
    static std::vector<std::pair<QFont, WindowsFontMetrics>> known;
    for (const auto& [knownFont, metrics] : known)
        if (knownFont == font)
            return metrics;
    const WindowsFontMetrics metrics = Read(font);
    known.emplace_back(font, metrics);
    return metrics;
}

WindowsFontMetrics WindowsFontMetrics::Read(const QFont& font)
{
    const QRawFont raw = QRawFont::fromFont(font);
    const double pixelSize = font.pixelSize() > 0 ? font.pixelSize() : raw.pixelSize();
    const QByteArray os2 = raw.isValid() ? raw.fontTable("OS/2") : QByteArray();
    const QByteArray head = raw.isValid() ? raw.fontTable("head") : QByteArray();
    const int winAscent = ReadUInt16(os2, 74);
    const int winDescent = ReadUInt16(os2, 76);
    const int unitsPerEm = ReadUInt16(head, 18);
    if (winAscent < 0 || winDescent < 0 || unitsPerEm <= 0) {
        // A face without these tables (a bitmap or substitute font): Qt's own metrics are the best guess.
        const QFontMetrics metrics(font);
        return { metrics.height(), metrics.ascent() };
    }
    return { static_cast<int>(std::lround(pixelSize * (winAscent + winDescent) / unitsPerEm)),
        static_cast<int>(std::lround(pixelSize * winAscent / unitsPerEm)) };
}
