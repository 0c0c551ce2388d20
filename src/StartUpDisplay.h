// Refuses the scale settings, platforms and screens under which no window of the game could be seen and played.
#pragma once

#include <QByteArray>
#include <QString>

// Qt takes a scale factor and a font resolution from its environment whatever they are: a negative
// or not finite factor crashes Qt's painting, a tiny one shows no window at all, a huge one a window
// no screen can hold. And some of Qt's platforms show nothing to anyone at the desktop, and on a
// screen of too few colours Qt paints nothing. Either way
// the game would idle unseen or die; it ends instead with one line that names the cause.
namespace StartUpDisplay {

// The scales the windows may be drawn at: from a quarter, where their text is still a few pixels
// high, to sixteen times, where the first window is already larger than a 16K screen.
inline constexpr double SmallestScale = 0.25;
inline constexpr double LargestScale = 16;

// The reason to end with, for the values of QT_SCALE_FACTOR and QT_FONT_DPI (null where unset), or
// an empty string where they can be shown. A value Qt cannot read as a number Qt ignores, and so
// does this.
QByteArray RefusedScale(const QByteArray& scaleFactor, const QByteArray& fontDpi);

// The fewest bits of colour a screen may have: Qt paints no window on fewer (an 8-bit visual's
// paletted colours), which would stay black.
inline constexpr int FewestColourBits = 15;

// The reason to end with on the platform Qt has reached, with as many screens, the first of which
// has depth bits of colour, or an empty string.
QByteArray RefusedPlatform(const QString& platformName, int screens, int depth);

} // namespace StartUpDisplay
