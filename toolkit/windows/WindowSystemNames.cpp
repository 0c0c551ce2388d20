// Windows has one window system, Qt's "windows" platform, which every desktop session has.
#include "WindowSystemNames.h"

QStringList WindowSystemNames::Defaults(const QProcessEnvironment&)
{
    return { QStringLiteral("windows") };
}

QString WindowSystemNames::Described(const QString&, const QProcessEnvironment&)
{
    return {}; // named as Qt names it
}

QString WindowSystemNames::Needed()
{
    return QStringLiteral("it needs a Windows desktop session");
}

bool WindowSystemNames::IsFallbackNotice(const char*, const QString&)
{
    return false;
}
