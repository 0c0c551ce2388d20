// Who the game is to the desktop: its name, its installed id, its icon and the faces its layouts are made with.
#include "GameIdentity.h"

#include <QDir>

ApplicationIdentity GameIdentity()
{
    ApplicationIdentity identity;
    identity.name = QStringLiteral(GAME_NAME);
    // The id of the installed desktop entry, the metainfo component and the icon alike.
    identity.desktopFileName = QStringLiteral("cz.rozdily.Rozdily");
    // MAINICON as plain pixels, made from the .ico at build time: setting it reads no image file.
    identity.icon = QStringLiteral(":/pictures/MAINICON.pixels");
    // The Tahoma-metric faces embedded at build time, which give the labels their stored widths.
    const QDir fonts(QStringLiteral(":/fonts"));
    for (const QString& file : fonts.entryList(QDir::Files))
        identity.fonts << fonts.filePath(file);
    return identity;
}
