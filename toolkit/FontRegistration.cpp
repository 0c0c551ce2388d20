// Registers embedded faces in Qt's application font set.
#include "FontRegistration.h"

#include "Resources.h"

#include <QFontDatabase>

int FontRegistration::AddApplicationFonts(const QStringList& faces)
{
    int registered = 0;
    for (const QString& face : faces) {
        const QByteArray data = ReadResource(face);
        registered += !data.isEmpty() && QFontDatabase::addApplicationFontFromData(data) >= 0;
    }
    return registered;
}
