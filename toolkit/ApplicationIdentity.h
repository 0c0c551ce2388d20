// What makes a program built on this toolkit itself: its name, the id desktops know it by, its icon and its fonts.
#pragma once

#include <QString>
#include <QStringList>

struct ApplicationIdentity {
    // The program's short name, as its executable is installed: its lines begin with it where it
    // is started without one, and what it makes for itself while it runs is named after it.
    QString name;
    // The installed desktop entry's name without ".desktop": docks and window lists match the
    // windows to that entry by it. Empty: none is set.
    QString desktopFileName;
    // The application icon as plain pixels (IconPixels.h), a resource path (":/..."), shown by
    // every window and the taskbar entry.
    QString icon;
    // Font faces embedded in the program (resource paths), registered once by Initialize.
    QStringList fonts;
};
