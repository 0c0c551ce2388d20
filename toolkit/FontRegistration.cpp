// Registers embedded faces in Qt's application font set.
#include "FontRegistration.h"

#include "Resources.h"

#include <QCoreApplication>
#include <QFont>
#include <QFontDatabase>
#include <QGuiApplication>
#include <cstdio>

int FontRegistration::AddApplicationFonts(const QStringList& faces, QStringList* families)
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

bool FontRegistration::InstallAsApplicationFont(const QStringList& faces)
{
    QStringList families;
    if (AddApplicationFonts(faces, &families) == 0) {
        SayWithoutOwnSet("none of the program's own fonts could be registered");
        return false;
    }
    // What a control without a font of its own draws with (an error box's text, say) is the
    // platform's default font there, where fontconfig's set leaves nothing else on Linux. And
    // FreeType hints fully by default, lightly (vertically only) on the Linux desktops the layouts
    // were measured on: every control's font inherits both.
    QFont standard = QGuiApplication::font();
    standard.setFamilies({ families.first() });
    standard.setHintingPreference(QFont::PreferVerticalHinting);
    QGuiApplication::setFont(standard);
    return true;
}

void FontRegistration::SayWithoutOwnSet(const char* why)
{
    std::fprintf(stderr, "%s: %s; text is drawn with the system's fonts and may not fit the windows as designed.\n",
        qPrintable(QCoreApplication::applicationName()), why);
}
