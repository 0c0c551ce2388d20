// The program's own font set on Windows: the embedded faces registered for this process alone, drawn by FreeType.
#include "PrivateFontSet.h"

#include "FontRegistration.h"

#include <QByteArray>
#include <QFont>
#include <QGuiApplication>

namespace {

// Windows' own rasteriser draws the faces' 11 to 16 pixel sizes from the bitmap strikes they carry,
// with strokes missing and other widths than the layouts were measured with. Qt's FreeType engine
// draws them from their outlines, as the Linux build does.
constexpr char FontEngineOption[] = "fontengine=freetype";

} // namespace

void PrivateFontSet::BeforeApplication()
{
    // QT_QPA_PLATFORM names the platform plugin and its options, separated by colons. A choice of
    // the user's (the offscreen plugin of the tests, say) stands; the Windows plugin gets the font
    // engine, unless it was told another.
    QByteArray platform = qgetenv("QT_QPA_PLATFORM");
    if (platform.isEmpty())
        platform = "windows";
    if (platform.split(':').first() != "windows" || platform.contains("fontengine="))
        return;
    qputenv("QT_QPA_PLATFORM", platform + ':' + FontEngineOption);
}

// Qt registers faces given from memory with AddFontMemResourceEx, which makes them private to the
// process and lists them to no other program; Windows takes no user rules for fonts.
bool PrivateFontSet::Install(const QStringList& faces)
{
    static const bool registered = [&faces] {
        QStringList families;
        if (FontRegistration::AddApplicationFonts(faces, &families) == 0) {
            FontRegistration::SayWithoutOwnSet("none of the program's own fonts could be registered");
            return false;
        }
        // What a control without a font of its own draws with (an error box's text, say) is the
        // system's dialog font here, where fontconfig's set leaves nothing else on Linux. And
        // FreeType hints fully by default on Windows, lightly (vertically only) on the Linux
        // desktops the layouts were measured on: every control's font inherits both.
        QFont standard = QGuiApplication::font();
        standard.setFamilies({ families.first() });
        standard.setHintingPreference(QFont::PreferVerticalHinting);
        QGuiApplication::setFont(standard);
        return true;
    }();
    return registered;
}
