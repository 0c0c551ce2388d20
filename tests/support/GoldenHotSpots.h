// The ten hot-spot rectangles as the game is meant to have them, and the centre of the difference
// under each, read from tests/hot-spots.json.
#pragma once

#include <QList>
#include <QPoint>
#include <QRect>
#include <QString>

// The tests check the layout documents against this file, so it is written apart from them;
// the desktop scenarios and the end-to-end driver read the same file.
struct GoldenHotSpot {
    QString window; // "Form2" or "Form1"
    QString name; // "Label8" ... "Label12"
    QRect rect; // in the window's client area
    QPoint differenceCentre; // the centre of the drawings' difference it covers, in the client area
};

// The five hot spots of one window, Label8 first; all ten, the first window's first, when
// window is empty. A damaged file ends the test program with a message saying what is wrong.
QList<GoldenHotSpot> GoldenHotSpots(const QString& window = {});

// QtTest data columns window, hotSpot and centre (the difference centre), one row a hot spot.
void AddDifferenceCentreRows();
