// Line height and ascent of a font as Windows computes them, from the font's own OS/2 table.
#pragma once

class QFont;

// Labels are laid out with Windows line heights: Qt's QFontMetrics uses the typographic
// or hhea metrics, which give other numbers for the same face and would move every line.
struct WindowsFontMetrics {
    int lineHeight = 0; // round(pixelSize * (usWinAscent + usWinDescent) / unitsPerEm)
    int ascent = 0; // baseline offset from the top of a line

    static WindowsFontMetrics Of(const QFont& font);

private:
    static WindowsFontMetrics Read(const QFont& font);
};
