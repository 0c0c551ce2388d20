// Registers embedded faces in Qt's application font set.
#include "FontRegistration.h"

#include "Resources.h"

#include <QCoreApplication>
#include <QFontDatabase>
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

void FontRegistration::SayWithoutOwnSet(const char* why)
{
    std::fprintf(stderr, "%s: %s; text is drawn with the system's fonts and may not fit the windows as designed.\n",
        qPrintable(QCoreApplication::applicationName()), why);
}
