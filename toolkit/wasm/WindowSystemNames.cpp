// A browser page has one window system, Qt's "wasm" platform drawing into the page.
#include "WindowSystemNames.h"

QStringList WindowSystemNames::Defaults(const QProcessEnvironment&)
{
    return { QStringLiteral("wasm") };
}

QString WindowSystemNames::Described(const QString&, const QProcessEnvironment&)
{
    return {}; // named as Qt names it
}

QString WindowSystemNames::Needed()
{
    return QStringLiteral("it needs a browser that can show the page");
}

bool WindowSystemNames::IsFallbackNotice(const char*, const QString&)
{
    return false;
}
