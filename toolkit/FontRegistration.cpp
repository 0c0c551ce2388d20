// Registers embedded faces in Qt's application font set.
#include "FontRegistration.h"

#include "Resources.h"

#include <QFontDatabase>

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
