// The program's own font set: a fontconfig configuration that holds only the faces the program embeds.
#include "PrivateFontSet.h"

#include "Resources.h"

#include <QCoreApplication>
#include <QFont>
#include <QFontDatabase>
#include <QGuiApplication>
#include <cstdio>
#include <optional>

#if ROZDILY_HAVE_FONTCONFIG
#include <fontconfig/fontconfig.h>
#endif

namespace {

// Returns how many faces Qt took; families, when given, receives their family names in order.
int RegisterWithQt(const QStringList& faces, QStringList* families = nullptr)
{
    int registered = 0;
    for (const QString& face : faces) {
        const QByteArray data = ReadResource(face);
        const int id = data.isEmpty() ? -1 : QFontDatabase::addApplicationFontFromData(data);
        if (id < 0)
            continue;
        ++registered;
        if (families)
            *families << QFontDatabase::applicationFontFamilies(id);
    }
    return registered;
}

void SayOnce(const char* why)
{
    std::fprintf(stderr, "%s: %s; text is drawn with the system's fonts and may not fit the windows as designed.\n",
        qPrintable(QCoreApplication::applicationName()), why);
}

} // namespace

#if ROZDILY_HAVE_FONTCONFIG

namespace {

// The set's one rule: glyphs hinted slightly, as the standard configuration of most desktops
// has it. The layouts were measured so; fontconfig's built-in default, full hinting, rounds every
// advance and makes a line of text up to 9 % wider. A desktop's own setting (Xft.hintstyle)
// still goes first, as Qt reads it before asking fontconfig.
constexpr char RenderingRules[] = R"(<?xml version="1.0"?>
<fontconfig>
  <match target="pattern">
    <edit name="hintstyle" mode="assign"><const>hintslight</const></edit>
  </match>
</fontconfig>
)";

FcConfig* CreateOwnConfig()
{
    // A configuration made so knows no font directory, no configuration file and no rule but
    // the one above: it holds only what Qt registers in its application set.
    FcConfig* config = FcConfigCreate();
    if (config && !FcConfigParseAndLoadFromMemory(config, reinterpret_cast<const FcChar8*>(RenderingRules), FcTrue)) {
        FcConfigDestroy(config);
        return nullptr;
    }
    return config;
}

bool InstallOnce(const QStringList& faces, const FontconfigCalls& calls)
{
    FcConfig* own = calls.createConfig();
    const bool current = own && calls.makeCurrent(own);
    if (own)
        FcConfigDestroy(own); // the current configuration holds its own reference
    if (!current) {
        SayOnce("fontconfig could not make the program's own font set");
        RegisterWithQt(faces);
        return false;
    }
    if (RegisterWithQt(faces) > 0)
        return true;
    // A set without faces would draw no text at all: back to the system's configuration.
    FcConfig* standard = FcInitLoadConfigAndFonts();
    if (standard) {
        FcConfigSetCurrent(standard);
        FcConfigDestroy(standard);
    }
    SayOnce("none of the program's own fonts could be registered");
    return false;
}

} // namespace

FontconfigCalls FontconfigCalls::Real()
{
    return { CreateOwnConfig, [](FcConfig* config) { return FcConfigSetCurrent(config) == FcTrue; } };
}

bool PrivateFontSet::Install(const QStringList& faces, const FontconfigCalls& calls)
{
    // Once per process: Qt's font database is built once, and a face registered again would
    // only add a duplicate of it.
    static std::optional<bool> installed;
    if (!installed)
        installed = InstallOnce(faces, calls);
    return *installed;
}

#else

// Platforms without fontconfig draw with their own font systems, which take no user rules.
FontconfigCalls FontconfigCalls::Real()
{
    return {};
}

bool PrivateFontSet::Install(const QStringList& faces, const FontconfigCalls&)
{
    static const bool registered = [&faces] {
        QStringList families;
        if (RegisterWithQt(faces, &families) > 0) {
            // What a control with no font of its own draws with (an error box's text, say) is
            // the system's dialog font there; fontconfig's set leaves nothing else on Linux.
            QFont standard = QGuiApplication::font();
            standard.setFamilies({ families.first() });
            QGuiApplication::setFont(standard);
            return true;
        }
        SayOnce("none of the program's own fonts could be registered");
        return false;
    }();
    return registered;
}

#endif
