// The named colours that layouts use, mapped onto the Qt palette.
#include "ColorNames.h"

#include <QApplication>
#include <QColor>
#include <QWidget>
#include <array>
#include <optional>

namespace {

// Looks a layout's colour name up in one small table, whose entries stand either for a role of the
// application palette or for a fixed ARGB value. The check and the setter share that lookup, so
// they agree on which names exist.
struct NamedColor {
    const char16_t* name;
    std::optional<QPalette::ColorRole> systemRole;
    QRgb fixed;
};

constexpr std::array<NamedColor, 6> Colors { {
    { u"clBtnFace", QPalette::Window, 0 },
    { u"clWindowText", QPalette::WindowText, 0 },
    { u"clWindow", QPalette::Base, 0 },
    { u"clRed", std::nullopt, 0xFFFF0000 },
    { u"clBlack", std::nullopt, 0xFF000000 },
    { u"clWhite", std::nullopt, 0xFFFFFFFF },
} };

const NamedColor* Find(const QString& name)
{
    for (const NamedColor& color : Colors)
        if (name == QStringView(color.name))
            return &color;
    return nullptr;
}

} // namespace

bool IsKnownColor(const QString& name)
{
    return Find(name) != nullptr;
}

void ApplyNamedColor(QWidget* widget, QPalette::ColorRole target, const QString& name)
{
    const NamedColor* color = Find(name);
    // An unknown name leaves the widget as it was, without an error.
    if (!color)
        return;
    // Fixed colours have no systemRole, which equals no target, so they go on; clBtnFace for
    // QPalette::Window stops here.
    if (color->systemRole == target)
        return; // the role already has this colour, and keeps following the theme
    QPalette palette = widget->palette();
    palette.setColor(
        target, color->systemRole ? QApplication::palette().color(*color->systemRole) : QColor::fromRgba(color->fixed));
    widget->setPalette(palette);
}
