// Refuses the scale settings, platforms and screens under which no window of the game could be seen and played.
#include "StartUpDisplay.h"

#include <QStringList>
#include <cmath>

namespace {

constexpr double StandardDpi = 96;

QByteArray OutsideRange(const char* variable, const QByteArray& value, double smallest, double largest)
{
    return QByteArrayLiteral("cannot show its windows at ") + variable + '=' + value
        + QByteArrayLiteral(": no screen can show them so; it needs a value from ") + QByteArray::number(smallest)
        + QByteArrayLiteral(" to ") + QByteArray::number(largest) + QByteArrayLiteral(", or the variable unset");
}

} // namespace

QByteArray StartUpDisplay::RefusedScale(const QByteArray& scaleFactor, const QByteArray& fontDpi)
{
    if (!scaleFactor.isNull()) {
        // Read as Qt reads it, which takes "inf" and "nan" for numbers.
        bool number = false;
        const double factor = QString::fromLatin1(scaleFactor).toDouble(&number);
        if (number && !(std::isfinite(factor) && factor >= SmallestScale && factor <= LargestScale))
            return OutsideRange("QT_SCALE_FACTOR", scaleFactor, SmallestScale, LargestScale);
    }
    if (!fontDpi.isNull()) {
        bool number = false;
        const int dpi = fontDpi.trimmed().toInt(&number);
        if (number && (dpi < SmallestScale * StandardDpi || dpi > LargestScale * StandardDpi))
            return OutsideRange("QT_FONT_DPI", fontDpi, SmallestScale * StandardDpi, LargestScale * StandardDpi);
    }
    return {};
}

QByteArray StartUpDisplay::RefusedPlatform(const QString& platformName, int screens, int depth)
{
    // Platforms that draw into memory alone or serve the windows to the network, unseen at the desktop.
    static const QStringList unseen { QStringLiteral("minimal"), QStringLiteral("minimalegl"), QStringLiteral("vnc") };
    if (unseen.contains(platformName))
        return QByteArrayLiteral("cannot show its windows: the window system \"") + platformName.toUtf8()
            + QByteArrayLiteral(
                "\" shows no window to anyone at the desktop; it needs an X11 or Wayland desktop session");
    if (screens == 0)
        return QByteArrayLiteral("cannot show its windows: the window system \"") + platformName.toUtf8()
            + QByteArrayLiteral("\" has no screen; it needs an X11 or Wayland desktop session");
    if (depth < FewestColourBits)
        return QByteArrayLiteral("cannot show its windows: the screen has ") + QByteArray::number(depth)
            + QByteArrayLiteral("-bit colour, on which no window can be painted; it needs a screen of ")
            + QByteArray::number(FewestColourBits) + QByteArrayLiteral(" bits or more");
    return {};
}
