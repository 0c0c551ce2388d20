// The ten hot-spot rectangles as the game is meant to have them, and the centre of the difference
// under each, read from tests/hot-spots.json.
#include "support/GoldenHotSpots.h"

#include <QFile>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QStringList>
#include <QTest>

namespace {

// Loads the expected hot spots from JSON embedded as a resource, checks their shape and serves
// them to tests as a list or as data rows. Every check that fails ends up here, and qFatal ends
// the test program, so callers never get a partial list. The file is read on the first request and
// kept for later ones.
[[noreturn]] void Damaged(const QString& problem)
{
    qFatal("tests/hot-spots.json: %s", qPrintable(problem));
}

int WholeNumber(const QJsonObject& spot, const QString& field, const QString& place)
{
    const QJsonValue value = spot.value(field);
    // A missing field is not a double and fails here, as does a number in quotes. 12.0 passes and
    // 12.5 does not.
    if (!value.isDouble() || value.toDouble() != static_cast<int>(value.toDouble()))
        Damaged(QStringLiteral("%1: \"%2\" must be a whole number").arg(place, field));
    return value.toInt();
}

QList<GoldenHotSpot> ReadAll()
{
    QFile file(QStringLiteral(":/golden/hot-spots.json"));
    if (!file.open(QIODevice::ReadOnly))
        Damaged(QStringLiteral("not embedded in the test program"));
    QJsonParseError error;
    const QJsonDocument document = QJsonDocument::fromJson(file.readAll(), &error);
    // A parse error yields a null document, which is no object either; a top-level array is
    // refused too.
    if (!document.isObject())
        Damaged(QStringLiteral("not a JSON object (%1)").arg(error.errorString()));
    const QStringList names = { "Label8", "Label9", "Label10", "Label11", "Label12" };
    QList<GoldenHotSpot> all;
    for (const QString& window : { QStringLiteral("Form2"), QStringLiteral("Form1") }) {
        // A missing window, or one that is not an array, becomes an empty array and fails the
        // count check below.
        const QJsonArray spots = document.object().value(window).toArray();
        if (spots.size() != names.size())
            Damaged(QStringLiteral("%1 must have %2 hot spots").arg(window).arg(names.size()));
        for (qsizetype i = 0; i < spots.size(); ++i) {
            const QJsonObject spot = spots.at(i).toObject();
            const QString place = QStringLiteral("%1 hot spot %2").arg(window).arg(i + 1);
            // Order matters: the first entry must be Label8 and the fifth Label12. Messages count
            // from 1, the index from 0.
            if (spot.value(u"name").toString() != names[i])
                Damaged(QStringLiteral("%1 must be %2").arg(place, names[i]));
            // A missing centre becomes an empty object, which WholeNumber() then reports at "x".
            const QJsonObject centre = spot.value(u"differenceCentre").toObject();
            const QString centrePlace = place + QStringLiteral(" differenceCentre");
            all.push_back({ window, names[i],
                QRect(WholeNumber(spot, "left", place), WholeNumber(spot, "top", place),
                    WholeNumber(spot, "width", place), WholeNumber(spot, "height", place)),
                QPoint(WholeNumber(centre, "x", centrePlace), WholeNumber(centre, "y", centrePlace)) });
        }
    }
    return all;
}

} // namespace

QList<GoldenHotSpot> GoldenHotSpots(const QString& window)
{
    // Initialised once, on the first call; later calls reuse the list.
    static const QList<GoldenHotSpot> all = ReadAll();
    if (window.isEmpty())
        return all;
    // A window name that matches no spot gives an empty list, not an error.
    QList<GoldenHotSpot> some;
    for (const GoldenHotSpot& spot : all)
        if (spot.window == window)
            some.push_back(spot);
    return some;
}

void AddDifferenceCentreRows()
{
    // The columns must keep the order in which the values are streamed below.
    QTest::addColumn<QString>("window");
    QTest::addColumn<QString>("hotSpot");
    QTest::addColumn<QPoint>("centre");
    // Gives ten rows, five for each window, with Form2's first; a row is labelled like "Form2
    // Label8".
    for (const GoldenHotSpot& spot : GoldenHotSpots())
        QTest::addRow("%s %s", qPrintable(spot.window), qPrintable(spot.name))
            << spot.window << spot.name << spot.differenceCentre;
}
