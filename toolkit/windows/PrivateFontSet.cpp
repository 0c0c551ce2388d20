// The program's own font set on Windows: the embedded faces registered for this process alone, drawn by FreeType.
#include "PrivateFontSet.h"

#include "FontRegistration.h"

#include <QByteArray>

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
    static const bool registered = FontRegistration::InstallAsApplicationFont(faces);
    return registered;
}
