// Checks both picture windows at a device pixel ratio of 2: everything drawn at twice the size, hot spots over their
// differences.
#include "support/GameFixture.h"
#include "support/GoldenHotSpots.h"
#include "support/TestMain.h"

#include "TButton.h"
#include "TImage.h"
#include "TLabel.h"
#include "Unit1.h"
#include "Unit2.h"

#include <QScreen>

class DensityTest : public QObject {
    Q_OBJECT
private slots:
    void init() { fixture_ = std::make_unique<GameFixture>(); }
    void cleanup() { fixture_.reset(); }

    void initTestCase();
    void grabIsTwiceTheSize_data();
    void grabIsTwiceTheSize();
    void textLandsAtTwiceItsPlace_data();
    void textLandsAtTwiceItsPlace();
    void drawingsLandAtTwiceTheirPlace_data();
    void drawingsLandAtTwiceTheirPlace();
    void differenceCentresHitTheirHotSpots_data();
    void differenceCentresHitTheirHotSpots();

private:
    std::unique_ptr<GameFixture> fixture_;
};

namespace {

// The window drawn as it paints itself on its screen, in device pixels.
QImage Grab(TForm* form)
{
    QImage image = form->grab().toImage().convertToFormat(QImage::Format_RGB32);
    image.setDevicePixelRatio(1.0);
    return image;
}

// The smallest rectangle of a grab holding every pixel that is not the window colour.
QRect Ink(const QImage& image, const QRect& within, QRgb background)
{
    QRect ink;
    for (int y = within.top(); y <= within.bottom(); ++y)
        for (int x = within.left(); x <= within.right(); ++x)
            if (image.pixel(x, y) != background)
                ink |= QRect(x, y, 1, 1);
    return ink;
}

QRect Doubled(const QRect& r)
{
    return { 2 * r.x(), 2 * r.y(), 2 * r.width(), 2 * r.height() };
}

} // namespace

void DensityTest::initTestCase()
{
    // The test's environment sets QT_SCALE_FACTOR=2; without it nothing here would be checked.
    QCOMPARE(qApp->primaryScreen()->devicePixelRatio(), 2.0);
}

void DensityTest::grabIsTwiceTheSize_data()
{
    QTest::addColumn<QString>("window");
    QTest::newRow("first") << "Form2";
    QTest::newRow("second") << "Form1";
}

void DensityTest::grabIsTwiceTheSize()
{
    QFETCH(QString, window);
    TForm* form = GameFixture::Window(window);
    QVERIFY(GameFixture::ShowAndActivate(form));
    QCOMPARE(form->devicePixelRatio(), 2.0);
    const QImage grab = Grab(form);
    QCOMPARE(grab.size(), 2 * form->size());
    // The buttons' frames and the instruction text are inside the doubled client area, so
    // controls and window grew together.
    const QRect button = Doubled(GameFixture::Control(form, "Button1")->geometry());
    const QRgb face = form->palette().color(QPalette::Window).rgb();
    QVERIFY(!Ink(grab, button, face).isEmpty());
}

void DensityTest::textLandsAtTwiceItsPlace_data()
{
    QTest::addColumn<QString>("window");
    QTest::addColumn<QString>("control");
    for (const char* window : { "Form2", "Form1" })
        for (const char* control : { "Label1", "Label3", "Label7" })
            QTest::addRow("%s %s", window, control) << QString::fromLatin1(window) << QString::fromLatin1(control);
}

void DensityTest::textLandsAtTwiceItsPlace()
{
    QFETCH(QString, window);
    QFETCH(QString, control);
    TForm* form = GameFixture::Window(window);
    QVERIFY(GameFixture::ShowAndActivate(form));
    auto* label = GameFixture::Label(form, control);
    QVERIFY(label);

    // The same label drawn at a ratio of 1, for comparison with what the window shows at 2.
    QImage single(label->size(), QImage::Format_RGB32);
    single.setDevicePixelRatio(1.0);
    label->render(&single);
    const QRgb face = form->palette().color(QPalette::Window).rgb();
    const QRect singleInk = Ink(single, single.rect(), face);
    QVERIFY(!singleInk.isEmpty());

    const QImage grab = Grab(form);
    const QRect place = Doubled(label->geometry());
    const QRect doubleInk = Ink(grab, place, face).translated(-place.topLeft());
    // Glyphs are rasterised afresh at each size, so allow two device pixels on each edge.
    const QRect expected = Doubled(singleInk);
    const auto near = [](int a, int b) { return qAbs(a - b) <= 2; };
    const QString inks = QStringLiteral("ink at ratio 2: %1,%2 %3x%4; twice the ink at ratio 1: %5,%6 %7x%8")
                             .arg(doubleInk.x())
                             .arg(doubleInk.y())
                             .arg(doubleInk.width())
                             .arg(doubleInk.height())
                             .arg(expected.x())
                             .arg(expected.y())
                             .arg(expected.width())
                             .arg(expected.height());
    QVERIFY2(near(doubleInk.left(), expected.left()) && near(doubleInk.top(), expected.top())
            && near(doubleInk.right(), expected.right()) && near(doubleInk.bottom(), expected.bottom()),
        qPrintable(inks));
}

void DensityTest::drawingsLandAtTwiceTheirPlace_data()
{
    QTest::addColumn<QString>("window");
    QTest::addColumn<QString>("area");
    QTest::addColumn<QRect>("shown"); // drawing pixels the area shows, at the area's top left

    QTest::newRow("first upper") << "Form2"
                                 << "Image1" << QRect(0, 0, 481, 360);
    QTest::newRow("first lower") << "Form2"
                                 << "Image2" << QRect(0, 0, 481, 361);
    QTest::newRow("second upper") << "Form1"
                                  << "Image1" << QRect(0, 0, 460, 358);
    QTest::newRow("second lower") << "Form1"
                                  << "Image2" << QRect(0, 0, 460, 358);
}

void DensityTest::drawingsLandAtTwiceTheirPlace()
{
    QFETCH(QString, window);
    QFETCH(QString, area);
    QFETCH(QRect, shown);
    TForm* form = GameFixture::Window(window);
    QVERIFY(GameFixture::ShowAndActivate(form));
    auto* image = qobject_cast<TImage*>(GameFixture::Control(form, area));
    QVERIFY(image);
    const QImage grab = Grab(form);
    QVERIFY(image->Picture()->Graphic() && image->Picture()->Graphic()->Decoded());
    const QImage& drawing = image->Picture()->Graphic()->Bitmap();

    // Each drawing pixel becomes a 2 x 2 block of device pixels at twice its window place,
    // copied, not smoothed: a line drawing keeps its exact greys.
    const QPoint origin = form->Client()->mapTo(form, image->pos());
    int mismatches = 0;
    QString first;
    for (int y = shown.top(); y <= shown.bottom(); ++y)
        for (int x = shown.left(); x <= shown.right(); ++x) {
            const QRgb expected = drawing.pixel(x, y);
            const int gx = 2 * (origin.x() + x), gy = 2 * (origin.y() + y);
            for (const QPoint d : { QPoint(0, 0), QPoint(1, 0), QPoint(0, 1), QPoint(1, 1) })
                if (grab.pixel(gx + d.x(), gy + d.y()) != expected && mismatches++ == 0)
                    first = QStringLiteral("drawing pixel %1,%2").arg(x).arg(y);
        }
    QVERIFY2(
        mismatches == 0, qPrintable(QStringLiteral("%1 device pixels differ, first at %2").arg(mismatches).arg(first)));
}

void DensityTest::differenceCentresHitTheirHotSpots_data()
{
    AddDifferenceCentreRows();
}

void DensityTest::differenceCentresHitTheirHotSpots()
{
    QFETCH(QString, window);
    QFETCH(QString, hotSpot);
    QFETCH(QPoint, centre);
    TForm* form = GameFixture::Window(window);
    QVERIFY(GameFixture::ShowAndActivate(form));

    // QTest hands the window system's layer device pixels (twice these), as a real click would.
    GameFixture::Click(form, centre);

    for (const char* name : { "Label8", "Label9", "Label10", "Label11", "Label12" })
        QCOMPARE(GameFixture::Label(form, name)->Caption(), name == hotSpot ? QStringLiteral("X") : QString());
}

ROZDILY_TEST_MAIN(DensityTest)
#include "tst_density.moc"
