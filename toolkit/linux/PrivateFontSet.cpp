// The program's own font set on Linux: a fontconfig configuration that holds only the embedded faces.
#include "PrivateFontSet.h"

#include "FontconfigCalls.h"

#include "FontRegistration.h"

#include <optional>

#include <fontconfig/fontconfig.h>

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
        FontRegistration::SayWithoutOwnSet("fontconfig could not make the program's own font set");
        FontRegistration::AddApplicationFonts(faces);
        return false;
    }
    if (FontRegistration::AddApplicationFonts(faces) > 0)
        return true;
    // A set without faces would draw no text at all: back to the system's configuration.
    FcConfig* standard = FcInitLoadConfigAndFonts();
    if (standard) {
        FcConfigSetCurrent(standard);
        FcConfigDestroy(standard);
    }
    FontRegistration::SayWithoutOwnSet("none of the program's own fonts could be registered");
    return false;
}

} // namespace

FontconfigCalls FontconfigCalls::Real()
{
    return { CreateOwnConfig, [](FcConfig* config) { return FcConfigSetCurrent(config) == FcTrue; } };
}

// fontconfig's rendering rules are the set's own, read when Qt first draws a text.
void PrivateFontSet::BeforeApplication() { }

bool PrivateFontSet::Install(const QStringList& faces)
{
    return Install(faces, FontconfigCalls::Real());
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
