// The centre of each difference's box in the lower drawing, with the hot spot that must lie over it.
#pragma once

#include <QPoint>
#include <QTest>

namespace DifferenceCentres {

struct Row {
    const char* window;
    const char* hotSpot;
    QPoint centre; // in the lower drawing's pixels
};

inline constexpr Row Rows[] = {
    { "Form2", "Label8", { 66, 89 } },
    { "Form2", "Label9", { 90, 117 } },
    { "Form2", "Label10", { 230, 152 } },
    { "Form2", "Label11", { 341, 176 } },
    { "Form2", "Label12", { 362, 106 } },
    { "Form1", "Label8", { 178, 191 } },
    { "Form1", "Label9", { 128, 122 } },
    { "Form1", "Label10", { 256, 327 } },
    { "Form1", "Label11", { 341, 48 } },
    { "Form1", "Label12", { 82, 173 } },
};

// Columns window, hotSpot and centre, one row a difference.
inline void AddRows()
{
    QTest::addColumn<QString>("window");
    QTest::addColumn<QString>("hotSpot");
    QTest::addColumn<QPoint>("centre");
    for (const Row& row : Rows)
        QTest::addRow("%s %s", row.window, row.hotSpot)
            << QString::fromLatin1(row.window) << QString::fromLatin1(row.hotSpot) << row.centre;
}

} // namespace DifferenceCentres
