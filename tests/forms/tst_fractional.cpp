// Checks both picture windows at a device pixel ratio of 1.5: drawings smoothly scaled once and painted 1:1 in device
// pixels, hot spots over their differences.
#include "support/GameFixture.h"
#include "support/GoldenHotSpots.h"
#include "support/TestMain.h"

#include "TImage.h"
#include "TLabel.h"
#include "Unit1.h"
#include "Unit2.h"

#include <QScreen>

class FractionalTest : public QObject {
    Q_OBJECT
private slots:
    void init() { fixture_ = std::make_unique<GameFixture>(); }
    void cleanup() { fixture_.reset(); }

    void initTestCase();
    void drawingsAreSmoothlyScaled_data();
    void drawingsAreSmoothlyScaled();
    void scaledOnceDecodedOnce();
    void differenceCentresHitTheirHotSpots_data();
    void differenceCentresHitTheirHotSpots();

private:
    std::unique_ptr<GameFixture> fixture_;
};

namespace {

constexpr qreal Ratio = 1.5;

TForm* Window(const QString& name)
{
    return name == u"Form2" ? static_cast<TForm*>(Unit2::Form2) : static_cast<TForm*>(Unit1::Form1);
}

QImage Grab(TForm* form)
{
    QImage image = form->grab().toImage().convertToFormat(QImage::Format_RGB32);
    image.setDevicePixelRatio(1.0);
    return image;
}

// The mean difference of grey levels between two equally large images.
double Distance(const QImage& a, const QImage& b)
{
    double sum = 0;
    for (int y = 0; y < a.height(); ++y)
        for (int x = 0; x < a.width(); ++x)
            sum += qAbs(qGray(a.pixel(x, y)) - qGray(b.pixel(x, y)));
    return sum / (a.width() * a.height());
}

} // namespace

void FractionalTest::initTestCase()
{
    // The test's environment sets QT_SCALE_FACTOR=1.5; without it nothing here would be checked.
    QCOMPARE(qApp->primaryScreen()->devicePixelRatio(), Ratio);
}

void FractionalTest::drawingsAreSmoothlyScaled_data()
{
    QTest::addColumn<QString>("window");
    QTest::addColumn<QString>("area");
    QTest::addColumn<QSize>("compared"); // drawing pixels compared from the area's top left, inside what it shows

    QTest::newRow("first upper") << "Form2"
                                 << "Image1" << QSize(480, 359);
    QTest::newRow("first lower") << "Form2"
                                 << "Image2" << QSize(480, 360);
    QTest::newRow("second upper") << "Form1"
                                  << "Image1" << QSize(459, 357);
    QTest::newRow("second lower") << "Form1"
                                  << "Image2" << QSize(459, 357);
}

void FractionalTest::drawingsAreSmoothlyScaled()
{
    QFETCH(QString, window);
    QFETCH(QString, area);
    QFETCH(QSize, compared);
    TForm* form = Window(window);
    QVERIFY(GameFixture::ShowAndActivate(form));
    auto* image = qobject_cast<TImage*>(GameFixture::Control(form, area));
    QVERIFY(image);
    const QImage grab = Grab(form);
    TJPEGImage* graphic = image->Picture()->Graphic();
    QVERIFY(graphic && graphic->Decoded());

    const QPoint origin = form->Client()->mapTo(form, image->pos()) * Ratio;
    const QRect device(QPoint(), compared * Ratio);
    const QImage shown = grab.copy(device.translated(origin));
    const QSize full = graphic->Bitmap().size() * Ratio;
    const QImage smooth = graphic->Bitmap().scaled(full, Qt::IgnoreAspectRatio, Qt::SmoothTransformation).copy(device);
    const QImage nearest = graphic->Bitmap().scaled(full, Qt::IgnoreAspectRatio, Qt::FastTransformation).copy(device);
    const double toSmooth = Distance(shown, smooth), toNearest = Distance(shown, nearest);
    const QString distances = QStringLiteral("mean grey difference to a smooth scaling %1, to the nearest pixels %2")
                                  .arg(toSmooth)
                                  .arg(toNearest);
    QVERIFY2(toSmooth < toNearest / 4, qPrintable(distances));
    // The kept scaling is what the screen shows, pixel for pixel: painting resamples nothing.
    const QImage kept = graphic->ScaledFor(Ratio).convertToFormat(QImage::Format_RGB32);
    QImage keptShown = kept.copy(device);
    keptShown.setDevicePixelRatio(1.0);
    QCOMPARE(shown, keptShown);
}

void FractionalTest::scaledOnceDecodedOnce()
{
    for (TForm* form : { static_cast<TForm*>(Unit2::Form2), static_cast<TForm*>(Unit1::Form1) }) {
        QVERIFY(GameFixture::ShowAndActivate(form));
        // Repaints of all kinds: the whole window, a strip, a hot spot marked, a new size.
        for (int i = 0; i < 3; ++i)
            form->repaint();
        form->viewport()->repaint(0, 350, 481, 20);
        GameFixture::Click(form, GameFixture::Control(form, "Label10")->geometry().center());
        form->resize(form->width() - 50, form->height() - 50);
        QCoreApplication::processEvents();
        Grab(form);
        for (const char* name : { "Image1", "Image2" }) {
            TJPEGImage* graphic = qobject_cast<TImage*>(GameFixture::Control(form, name))->Picture()->Graphic();
            QCOMPARE(graphic->DecodeCount(), 1);
            QCOMPARE(graphic->ScaleCount(), 1);
        }
    }
}

void FractionalTest::differenceCentresHitTheirHotSpots_data()
{
    AddDifferenceCentreRows();
}

void FractionalTest::differenceCentresHitTheirHotSpots()
{
    QFETCH(QString, window);
    QFETCH(QString, hotSpot);
    QFETCH(QPoint, centre);
    TForm* form = Window(window);
    QVERIFY(GameFixture::ShowAndActivate(form));

    GameFixture::Click(form, centre);

    for (const char* name : { "Label8", "Label9", "Label10", "Label11", "Label12" })
        QCOMPARE(GameFixture::Label(form, name)->Caption(), name == hotSpot ? QStringLiteral("X") : QString());
    // The mark is drawn on the screen over the hot spot's place, at one and a half times it.
    const QImage grab = Grab(form);
    const QRect spot = GameFixture::Control(form, hotSpot)->geometry();
    const QRect around(form->Client()->mapTo(form, spot.topLeft()) * Ratio, spot.size() * Ratio);
    int red = 0;
    for (int y = around.top(); y <= around.bottom(); ++y)
        for (int x = around.left(); x <= around.right(); ++x)
            red += grab.pixel(x, y) == qRgb(255, 0, 0);
    QVERIFY2(red > 10, qPrintable(QStringLiteral("%1 red device pixels around the difference").arg(red)));
}

ROZDILY_TEST_MAIN(FractionalTest)
#include "tst_fractional.moc"
