// The four embedded drawings: their encoding marker by marker, their size and grey pixels, and the five differences of
// each pair.
#include "JpegFixtures.h"
#include "support/TestMain.h"

#include "JpegDecoder.h"
#include "LayoutDocument.h"

#include <QFile>

#include <jpeglib.h>

#include <algorithm>
#include <cstdlib>

using namespace JpegFixtures;

// One test takes each of the four streams by itself, from its markers to its pixels. The other
// decodes the drawings in pairs and holds the places where they differ against the hot spots of
// the window's layout.
class StreamsTest : public QObject {
    Q_OBJECT
private slots:
    void encoding_data();
    void encoding();
    void differences_data();
    void differences();
};

namespace {

// A resource that can't be opened gives an empty array, which the encoding test rejects before it
// parses anything.
QByteArray Embedded(const QString& name)
{
    QFile file(QStringLiteral(":/pictures/%1.jpg").arg(name));
    return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
}

// Where char is signed, 0xFF would come out as -1 and no marker comparison would match, so the
// byte goes through unsigned char. The callers keep the index within the array.
int Byte(const QByteArray& bytes, int at)
{
    return static_cast<unsigned char>(bytes.at(at));
}

// JPEG stores its 16-bit numbers high byte first: the bytes 01 F4 give 1 x 256 + 244 = 500.
int Word(const QByteArray& bytes, int at)
{
    return Byte(bytes, at) << 8 | Byte(bytes, at + 1);
}

// Check helpers: they return an empty text when all is well, else what is wrong.
QString CheckJfif(const QByteArray& app0, int units, int xDensity, int yDensity)
{
    // The length is given explicitly so that the zero byte ending the identifier is compared too.
    // The size of 14 is 5 for the identifier, 2 for the version, 1 for the unit, 4 for the
    // densities and 2 for the thumbnail size, and it makes the fixed offsets below valid.
    if (app0.size() != 14 || !app0.startsWith(QByteArray("JFIF\0", 5)))
        return QStringLiteral("APP0 is not a plain 14-byte JFIF header");
    if (Byte(app0, 5) != 1 || Byte(app0, 6) != 1)
        return QStringLiteral("JFIF version %1.%2").arg(Byte(app0, 5)).arg(Byte(app0, 6));
    if (Byte(app0, 7) != units)
        return QStringLiteral("density unit %1").arg(Byte(app0, 7));
    // With unit 0 the two densities need only be equal and not zero, and the expected values
    // passed in are ignored.
    const int x = Word(app0, 8);
    const int y = Word(app0, 10);
    // Without a unit only the aspect counts.
    if (units == 0 ? (x != y || x == 0) : (x != xDensity || y != yDensity))
        return QStringLiteral("density %1 x %2").arg(x).arg(y);
    if (Byte(app0, 12) != 0 || Byte(app0, 13) != 0)
        return QStringLiteral("a thumbnail");
    return {};
}

// Takes exactly the two tables the caller cuts out, as natural has two places. The quality used
// for encoding is not known beforehand, so the tables are compared with those of each quality from
// 1 to 100, and both must match at the same one.
QString CheckQuantTables(const QList<Segment>& tables)
{
    QList<QList<int>> natural(2);
    const QList<int> zigZag = ZigZagOrder();
    for (int which = 0; which < tables.size(); ++which) {
        const QByteArray& payload = tables[which].payload;
        // The first byte holds the precision in its high half and the table number in its low
        // half. Being equal to which therefore means 8-bit entries and tables in the order 0, 1;
        // the 64 entries follow it, 65 bytes in all.
        if (payload.size() != 65 || Byte(payload, 0) != which)
            return QStringLiteral("DQT #%1 is not one 8-bit table %1").arg(which);
        natural[which] = QList<int>(64);
        // A stream stores the entries in zigzag order, so they are put back in natural order
        // before the comparison.
        for (int i = 0; i < 64; ++i)
            natural[which][zigZag[i]] = Byte(payload, 1 + i);
    }
    for (int quality = 1; quality <= 100; ++quality)
        if (AnnexKQuantTables(quality) == natural)
            return {};
    return QStringLiteral("the quantisation tables are not the Annex K ones at any quality");
}

QString CheckFrame(const QByteArray& sof, QSize size)
{
    const QByteArray expected("\x08", 1);
    // The size is 1 byte for the precision, 2 each for height and width, 1 for the component count
    // and 3 for each of three components: 15.
    if (sof.size() != 15 || Byte(sof, 0) != 8)
        return QStringLiteral("not an 8-bit frame of three components");
    // The height comes before the width in a frame header. A drawing of 500 x 373 has 01 75 at
    // offset 1 and 01 F4 at offset 3.
    if (Word(sof, 1) != size.height() || Word(sof, 3) != size.width())
        return QStringLiteral("frame %1 x %2").arg(Word(sof, 3)).arg(Word(sof, 1));
    // Y 2 x 2 with table 0, Cb and Cr 1 x 1 with table 1.
    if (sof.mid(5) != QByteArray("\x03\x01\x22\x00\x02\x11\x01\x03\x11\x01", 10))
        return QStringLiteral("components %1").arg(QString::fromLatin1(sof.mid(5).toHex(' ')));
    return {};
}

// A DHT segment may hold several tables one after another, so each payload is walked to its end
// and the tables are collected by their class and number byte. How they are split over segments
// makes no difference to the result.
QString CheckHuffmanTables(const QList<Segment>& segments)
{
    QMap<int, QByteArray> tables;
    for (const Segment& segment : segments) {
        const QByteArray& payload = segment.payload;
        int at = 0;
        while (at < payload.size()) {
            // The class byte and the 16 counts must be there before they are read. If the symbols
            // after them are cut short, mid() returns what is left, and the final comparison
            // fails.
            if (at + 17 > payload.size())
                return QStringLiteral("a DHT segment is cut");
            int count = 0;
            // Each of the 16 bytes tells how many codes have that length, so their sum is the
            // number of symbols that follow. A table with 12 symbols takes 17 + 12 = 29 bytes.
            for (int i = 1; i <= 16; ++i)
                count += Byte(payload, at + i);
            // Inserting a second table under the same key would silently replace the first and
            // could hide a wrong one.
            if (tables.contains(Byte(payload, at)))
                return QStringLiteral("Huffman table %1 defined twice").arg(Byte(payload, at), 2, 16);
            tables.insert(Byte(payload, at), payload.mid(at + 1, 16 + count));
            at += 17 + count;
        }
    }
    if (tables != TypicalHuffmanTables())
        return QStringLiteral("the Huffman tables are not the four typical ones");
    return {};
}

// Restart markers inside the entropy-coded data, which must have none.
bool HasRestartMarkers(const QByteArray& stream, int from, int to)
{
    // Inside entropy-coded data a data byte of 0xFF is followed by a stuffed zero, so 0xFF with D0
    // to D7 after it can only be a restart marker. The end offset is exclusive, and both bytes of
    // a pair must lie before it.
    for (int at = from; at + 1 < to; ++at)
        if (Byte(stream, at) == 0xFF && Byte(stream, at + 1) >= 0xD0 && Byte(stream, at + 1) <= 0xD7)
            return true;
    return false;
}

} // namespace

void StreamsTest::encoding_data()
{
    QTest::addColumn<QString>("name");
    QTest::addColumn<QSize>("size");
    QTest::addColumn<int>("units"); // 1: dots per inch, 0: an aspect ratio only
    QTest::addColumn<int>("density");

    QTest::newRow("first window, upper") << "form2-upper" << QSize(500, 373) << 1 << 96;
    QTest::newRow("first window, lower") << "form2-lower" << QSize(500, 373) << 1 << 96;
    QTest::newRow("second window, upper") << "form1-upper" << QSize(460, 358) << 0 << 0;
    QTest::newRow("second window, lower") << "form1-lower" << QSize(460, 358) << 1 << 96;
}

void StreamsTest::encoding()
{
    QFETCH(QString, name);
    QFETCH(QSize, size);
    QFETCH(int, units);
    QFETCH(int, density);

    const QByteArray stream = Embedded(name);
    QVERIFY2(!stream.isEmpty(), "not embedded");
    const QList<Segment> segments = Segments(stream);
    // The marker list is compared whole before any payload is looked at. A mismatch ends the test
    // there, so the fixed positions used below (1, 2 to 3, 4, 5 to 8 and 9) exist and hold the
    // expected kinds.
    QList<int> markers;
    for (const Segment& segment : segments)
        markers.push_back(segment.marker);
    // SOI, APP0, two DQT, SOF0, four DHT, one SOS, EOI: no DRI, COM, other APPn or second scan.
    QCOMPARE(markers, (QList<int> { 0xD8, 0xE0, 0xDB, 0xDB, 0xC0, 0xC4, 0xC4, 0xC4, 0xC4, 0xDA, 0xD9 }));
    QCOMPARE(segments.first().offset, 0);
    QCOMPARE(segments.last().offset, stream.size() - 2); // nothing after the end marker

    QString problem = CheckJfif(segments[1].payload, units, density, density);
    QVERIFY2(problem.isEmpty(), qPrintable(problem));
    problem = CheckQuantTables(segments.mid(2, 2));
    QVERIFY2(problem.isEmpty(), qPrintable(problem));
    problem = CheckFrame(segments[4].payload, size);
    QVERIFY2(problem.isEmpty(), qPrintable(problem));
    problem = CheckHuffmanTables(segments.mid(5, 4));
    QVERIFY2(problem.isEmpty(), qPrintable(problem));
    // One interleaved baseline scan of all three components.
    QCOMPARE(segments[9].payload, QByteArray("\x03\x01\x00\x02\x11\x03\x11\x00\x3F\x00", 10));
    // The offset is that of the marker itself, so the data starts after 2 marker bytes, 2 length
    // bytes and the payload: with 10 bytes of payload, 14 bytes further on.
    const int dataStart = segments[9].offset + 4 + static_cast<int>(segments[9].payload.size());
    QVERIFY(!HasRestartMarkers(stream, dataStart, segments.last().offset));

    const JpegHeader header = JpegDecoder::ReadHeader(stream);
    QCOMPARE(header.size, size);
    // The stream is stored as colour with three components, although the loop below demands that
    // every decoded pixel is grey.
    QCOMPARE(header.colorSpace, int(JCS_YCbCr));
    const QImage decoded = JpegDecoder::Decode(stream);
    QCOMPARE(decoded.size(), size);
    for (int y = 0; y < decoded.height(); ++y)
        for (int x = 0; x < decoded.width(); ++x) {
            const QRgb pixel = decoded.pixel(x, y);
            if (qRed(pixel) != qGreen(pixel) || qGreen(pixel) != qBlue(pixel))
                QFAIL(qPrintable(QStringLiteral("pixel (%1, %2) is not grey: %3").arg(x).arg(y).arg(pixel, 8, 16)));
        }
}

namespace {

// Pixels of a pair that differ by this much in a channel belong to a change; less is
// compression noise.
constexpr int ChangeLevel = 96;
// Strokes of one change that lie this close together, or closer, are one change.
constexpr int MergeDistance = 6;

// Marks the pixels that differ, gathers touching ones into boxes and then joins boxes that lie
// close together. Both images need the same size and three bytes per pixel; the caller checks the
// sizes first.
QList<QRect> Changes(const QImage& upper, const QImage& lower)
{
    const int width = upper.width();
    const int height = upper.height();
    std::vector<char> marked(static_cast<std::size_t>(width) * height, 0);
    for (int y = 0; y < height; ++y) {
        const uchar* a = upper.constScanLine(y);
        const uchar* b = lower.constScanLine(y);
        // The index runs over single channels, and i / 3 leads back to the pixel: channel 7
        // belongs to pixel 2. One channel reaching the level is enough to mark it.
        for (int i = 0; i < width * 3; ++i)
            if (std::abs(a[i] - b[i]) >= ChangeLevel)
                marked[static_cast<std::size_t>(y) * width + i / 3] = 1;
    }
    // Connected clusters of marked pixels, as boxes.
    QList<QRect> boxes;
    std::vector<QPoint> stack;
    for (int y = 0; y < height; ++y)
        for (int x = 0; x < width; ++x) {
            if (!marked[static_cast<std::size_t>(y) * width + x])
                continue;
            QRect box(x, y, 1, 1);
            stack.push_back(QPoint(x, y));
            // A mark is removed when its pixel goes on the stack, not when it comes off. Each
            // pixel is thus pushed once, however many neighbours lead to it, and the outer loop
            // does not start a second box from it.
            marked[static_cast<std::size_t>(y) * width + x] = 0;
            while (!stack.empty()) {
                const QPoint p = stack.back();
                stack.pop_back();
                box |= QRect(p, QSize(1, 1));
                // Diagonal neighbours count as touching, so a thin slanted stroke stays one
                // cluster. The pixel itself is also visited, but its mark is already gone.
                for (int dy = -1; dy <= 1; ++dy)
                    for (int dx = -1; dx <= 1; ++dx) {
                        const int nx = p.x() + dx;
                        const int ny = p.y() + dy;
                        if (nx >= 0 && ny >= 0 && nx < width && ny < height
                            && marked[static_cast<std::size_t>(ny) * width + nx]) {
                            marked[static_cast<std::size_t>(ny) * width + nx] = 0;
                            stack.push_back(QPoint(nx, ny));
                        }
                    }
            }
            boxes.push_back(box);
        }
    // Near clusters are strokes of one change.
    for (bool merged = true; merged;) {
        // After each merge the search starts over, because the grown box may now reach others that
        // were too far from either part. It ends with the first pass that merges nothing.
        merged = false;
        // Growing a box by 6 means that one ending at column 10 reaches column 16: a box starting
        // at 16 on the same rows is joined to it, one starting at 17 is not.
        for (int i = 0; i < boxes.size() && !merged; ++i)
            for (int j = i + 1; j < boxes.size() && !merged; ++j)
                if (boxes[i]
                        .adjusted(-MergeDistance, -MergeDistance, MergeDistance, MergeDistance)
                        .intersects(boxes[j])) {
                    boxes[i] |= boxes[j];
                    // Since j is greater than i, the removal does not move the box just enlarged.
                    boxes.removeAt(j);
                    merged = true;
                }
    }
    return boxes;
}

QString Describe(const QRect& box)
{
    return QStringLiteral("%1..%2; %3..%4").arg(box.left()).arg(box.right()).arg(box.top()).arg(box.bottom());
}

struct HotSpot {
    QString name;
    QRect rect; // in pixels of the lower drawing
};

// The window's hot spots as its layout places them, relative to its lower area.
QList<HotSpot> HotSpots(const QString& layoutName, const QString& window)
{
    QFile file(QStringLiteral(":/layouts/%1.json").arg(layoutName));
    // An empty list makes the caller's check for five spots fail.
    if (!file.open(QIODevice::ReadOnly))
        return {};
    const FormLayout layout = ReadLayout(file.readAll(), window);
    // The area's position has to be known before any spot is moved, so the controls are gone
    // through twice, and their order in the layout does not matter.
    QPoint lowerArea;
    for (const ControlLayout& control : layout.controls)
        if (control.name == u"Image2")
            lowerArea = control.bounds.topLeft();
    QList<HotSpot> spots;
    for (const ControlLayout& control : layout.controls)
        if (control.onClick.startsWith(u"Label"))
            spots.push_back({ control.name, control.bounds.translated(-lowerArea) });
    return spots;
}

} // namespace

void StreamsTest::differences_data()
{
    QTest::addColumn<QString>("pair");
    QTest::addColumn<QString>("layout");
    QTest::addColumn<QString>("window");
    QTest::addColumn<QSize>("shown"); // the part of the drawings the areas show
    // This list and the next belong together by position: the change in the first box is meant for
    // the first hot spot, and so on.
    QTest::addColumn<QList<QRect>>("tableBoxes");
    QTest::addColumn<QStringList>("tableHotSpots");

    // Where each change is meant to lie, as x..x; y..y ranges, and the hot spot over it.
    auto box = [](int left, int right, int top, int bottom) { return QRect(QPoint(left, top), QPoint(right, bottom)); };
    QTest::newRow("first pair") << "form2"
                                << "Unit2"
                                << "Form2" << QSize(481, 361)
                                << QList<QRect> { box(63, 69, 85, 93), box(85, 96, 112, 123), box(216, 245, 142, 163),
                                       box(332, 351, 170, 183), box(359, 365, 102, 111) }
                                << QStringList { "Label8", "Label9", "Label10", "Label11", "Label12" };
    QTest::newRow("second pair") << "form1"
                                 << "Unit1"
                                 << "Form1" << QSize(460, 358)
                                 << QList<QRect> { box(172, 184, 188, 195), box(127, 130, 121, 124),
                                        box(222, 291, 317, 338), box(321, 361, 36, 60), box(82, 83, 168, 179) }
                                 << QStringList { "Label8", "Label9", "Label10", "Label11", "Label12" };
}

void StreamsTest::differences()
{
    QFETCH(QString, pair);
    QFETCH(QString, layout);
    QFETCH(QString, window);
    QFETCH(QSize, shown);
    QFETCH(QList<QRect>, tableBoxes);
    QFETCH(QStringList, tableHotSpots);

    const QImage upper = ReferenceDecode(Embedded(pair + QStringLiteral("-upper")));
    const QImage lower = ReferenceDecode(Embedded(pair + QStringLiteral("-lower")));
    // Changes() takes its width and height from the upper image and reads the same number of rows
    // and bytes from the lower one, so unequal sizes must stop the test here.
    QVERIFY(!upper.isNull() && upper.size() == lower.size());
    const QList<QRect> changes = Changes(upper, lower);
    QStringList found;
    for (const QRect& change : changes)
        found.push_back(Describe(change));
    // The places are logged before their number is checked, so a run that finds four or six
    // changes still shows where they were.
    qInfo("%s: changes at %s", qPrintable(pair), qPrintable(found.join(QStringLiteral(", "))));
    QCOMPARE(changes.size(), 5);

    const QList<HotSpot> spots = HotSpots(layout, window);
    QCOMPARE(spots.size(), 5);
    // The areas may be smaller than the drawings: 481 x 361 of the 500 x 373 first pair leaves
    // columns 0 to 480 and rows 0 to 360. The bound keeps the part from exceeding the drawing.
    const QRect shownPart(QPoint(0, 0), shown.boundedTo(upper.size()));
    QSet<QString> covered;
    for (const QRect& change : changes) {
        QVERIFY2(
            shownPart.contains(change), qPrintable(QStringLiteral("%1 is not wholly shown").arg(Describe(change))));
        // Every changed pixel can be clicked: the change lies wholly inside one hot spot.
        const auto spot = std::find_if(
            spots.begin(), spots.end(), [&change](const HotSpot& hotSpot) { return hotSpot.rect.contains(change); });
        // The end iterator must be ruled out first, as the lines below read the spot's name.
        QVERIFY2(spot != spots.end(), qPrintable(QStringLiteral("%1 lies under no hot spot").arg(Describe(change))));
        // With five changes, five spots and no spot used twice, every spot ends up with exactly
        // one change.
        QVERIFY2(!covered.contains(spot->name), qPrintable(spot->name + QStringLiteral(" holds two changes")));
        covered.insert(spot->name);
        const qsizetype row = tableHotSpots.indexOf(spot->name);
        const QString miss = QStringLiteral("%1 under %2 misses its place %3")
                                 .arg(Describe(change), spot->name, Describe(tableBoxes[row]));
        // An overlap with the table's box is enough here, as the exact edge of a change depends on
        // the level and on compression noise. Lying wholly inside is demanded only of the hot
        // spot.
        QVERIFY2(change.intersects(tableBoxes[row]), qPrintable(miss));
    }
    QCOMPARE(covered.size(), 5);
}

ROZDILY_TEST_MAIN(StreamsTest)
#include "tst_streams.moc"
