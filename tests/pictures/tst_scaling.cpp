// A JPEG graphic drawn on devices of other pixel ratios: repeated at whole ratios, smooth at fractional ones, each
// scaling made once and the drawing decoded once.
#include "JpegFixtures.h"
#include "support/TestMain.h"

#include "TJPEGImage.h"

#include <QPainter>
#include <QtMath>
#include <algorithm>

using namespace JpegFixtures;

class ScalingTest : public QObject {
    Q_OBJECT
private slots:
    void drawsOneToOneInLogicalPixels_data();
    void drawsOneToOneInLogicalPixels();
    void wholeRatiosRepeatPixels();
    void fractionalRatiosKeepStrokesEven_data();
    void fractionalRatiosKeepStrokesEven();
    void scalesOncePerRatio();
};

namespace {

// Where nothing was drawn, a colour no grey drawing has.
constexpr QRgb Unpainted = 0xff0000ff;

constexpr int Spacing = 7; // odd: at 1.5 the nearest pixel would alternate between one and two columns

// White, with a one pixel black vertical line at every multiple of Spacing: a line drawing's strokes.
QImage Strokes()
{
    QImage image(120, 24, QImage::Format_RGB32);
    image.fill(Qt::white);
    for (int x = Spacing; x < image.width() - Spacing; x += Spacing)
        for (int y = 0; y < image.height(); ++y)
            image.setPixel(x, y, qRgb(0, 0, 0));
    return image;
}

QByteArray StrokesStream()
{
    EncodeOptions options;
    options.quality = 100;
    options.grey = true;
    return Encode(Strokes(), options);
}

// The graphic drawn at the top left of a device of this ratio, as a picture area draws it;
// the device is larger than the drawing by two logical pixels each way.
QImage DrawnAt(TJPEGImage& graphic, qreal ratio)
{
    QImage device(qCeil((graphic.Width() + 2) * ratio), qCeil((graphic.Height() + 2) * ratio), QImage::Format_RGB32);
    device.fill(Unpainted);
    device.setDevicePixelRatio(ratio);
    QPainter painter(&device);
    graphic.Draw(painter, QRect(0, 0, graphic.Width(), graphic.Height()));
    painter.end();
    device.setDevicePixelRatio(1.0);
    return device;
}

} // namespace

void ScalingTest::drawsOneToOneInLogicalPixels_data()
{
    QTest::addColumn<qreal>("ratio");
    QTest::newRow("1") << 1.0;
    QTest::newRow("1.25") << 1.25;
    QTest::newRow("1.5") << 1.5;
    QTest::newRow("1.75") << 1.75;
    QTest::newRow("2") << 2.0;
    QTest::newRow("3") << 3.0;
}

void ScalingTest::drawsOneToOneInLogicalPixels()
{
    QFETCH(qreal, ratio);
    TJPEGImage graphic(Encode(Pattern(37, 23)));
    const QImage drawn = DrawnAt(graphic, ratio);
    // The drawing covers its logical size in device pixels, and nothing beside or below it.
    const int width = qRound(37 * ratio), height = qRound(23 * ratio);
    for (int y = 0; y < drawn.height(); ++y)
        for (int x = 0; x < drawn.width(); ++x) {
            const bool inside = x < width && y < height;
            if ((drawn.pixel(x, y) == Unpainted) == inside)
                QFAIL(qPrintable(
                    QStringLiteral("device pixel %1,%2 is %3").arg(x).arg(y).arg(inside ? "unpainted" : "painted")));
        }
    QCOMPARE(graphic.Width(), 37);
    QCOMPARE(graphic.Height(), 23);
    if (ratio == 1.0) {
        QCOMPARE(drawn.copy(0, 0, 37, 23), graphic.Bitmap());
        QCOMPARE(graphic.ScaleCount(), 0);
    }
}

void ScalingTest::wholeRatiosRepeatPixels()
{
    TJPEGImage graphic(Encode(Pattern(37, 23)));
    for (const int ratio : { 2, 3 }) {
        const QImage drawn = DrawnAt(graphic, ratio);
        const QImage& bitmap = graphic.Bitmap();
        // Every drawing pixel becomes a block of exactly its own colour: no greys invented.
        for (int y = 0; y < 23 * ratio; ++y)
            for (int x = 0; x < 37 * ratio; ++x)
                if (drawn.pixel(x, y) != bitmap.pixel(x / ratio, y / ratio)) {
                    const QString where = QStringLiteral("ratio %1: device pixel %2,%3 is not drawing pixel %4,%5")
                                              .arg(ratio)
                                              .arg(x)
                                              .arg(y)
                                              .arg(x / ratio)
                                              .arg(y / ratio);
                    QFAIL(qPrintable(where));
                }
    }
}

void ScalingTest::fractionalRatiosKeepStrokesEven_data()
{
    QTest::addColumn<qreal>("ratio");
    QTest::newRow("1.25") << 1.25;
    QTest::newRow("1.5") << 1.5;
    QTest::newRow("1.75") << 1.75;
}

void ScalingTest::fractionalRatiosKeepStrokesEven()
{
    QFETCH(qreal, ratio);
    TJPEGImage graphic(StrokesStream());
    const QImage drawn = DrawnAt(graphic, ratio);
    // The ink of each stroke across one device row, summed over the device columns near it:
    // smoothing spreads one drawing column's ink over the device columns it covers, so every
    // stroke carries about ratio x its ink; picking the nearest pixel would give some strokes
    // one device column and others two.
    const int row = drawn.height() / 2;
    QList<int> inks;
    for (int x = Spacing; x < Strokes().width() - Spacing; x += Spacing) {
        const int at = qRound((x + 0.5) * ratio);
        int ink = 0;
        for (int dx = at - 3; dx <= at + 3; ++dx)
            ink += 255 - qGray(drawn.pixel(dx, row));
        inks << ink;
    }
    const auto [lightest, darkest] = std::minmax_element(inks.begin(), inks.end());
    QVERIFY2(*darkest < 1.2 * *lightest,
        qPrintable(QStringLiteral("strokes of uneven ink at %1: %2 to %3").arg(ratio).arg(*lightest).arg(*darkest)));
    QVERIFY2(qAbs(*lightest - ratio * 255) < 0.25 * ratio * 255,
        qPrintable(QStringLiteral("a stroke carries %1 of ink at %2").arg(*lightest).arg(ratio)));
    // Smoothing makes greys between a stroke and the white: nearest pixels would make none.
    int greys = 0;
    for (int x = 0; x < drawn.width(); ++x)
        greys += qGray(drawn.pixel(x, row)) > 60 && qGray(drawn.pixel(x, row)) < 200;
    QVERIFY2(greys >= inks.size(), qPrintable(QStringLiteral("%1 grey device pixels").arg(greys)));
}

void ScalingTest::scalesOncePerRatio()
{
    TJPEGImage graphic(Encode(Pattern(37, 23)));
    QCOMPARE(graphic.ScaleCount(), 0);
    const QImage first = DrawnAt(graphic, 1.5);
    QCOMPARE(graphic.ScaleCount(), 1);
    QCOMPARE(DrawnAt(graphic, 1.5), first);
    QCOMPARE(graphic.ScaleCount(), 1);
    DrawnAt(graphic, 2.0);
    QCOMPARE(graphic.ScaleCount(), 2);
    // Back on the first screen: the scaling made for it is still there.
    QCOMPARE(DrawnAt(graphic, 1.5), first);
    DrawnAt(graphic, 1.0);
    QCOMPARE(graphic.ScaleCount(), 2);
    QCOMPARE(graphic.DecodeCount(), 1);
    // Each is the backing store's format, so that a paint stays a plain copy.
    QCOMPARE(graphic.ScaledFor(1.5).format(), QImage::Format_RGB32);
    QCOMPARE(graphic.ScaledFor(2.0).format(), QImage::Format_RGB32);
    QCOMPARE(graphic.ScaledFor(1.5).devicePixelRatio(), 1.5);
}

ROZDILY_TEST_MAIN(ScalingTest)
#include "tst_scaling.moc"
