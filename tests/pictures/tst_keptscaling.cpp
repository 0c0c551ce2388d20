// A JPEG graphic repainted on a high-density device: the scaling kept for the device's ratio reaches the paint engine
// as a plain copy of device pixels, the same one on every repaint, and shows exactly what Qt's own drawing of it would.
#include "JpegFixtures.h"
#include "support/TestMain.h"

#include "TJPEGImage.h"

#include <QPaintEngine>
#include <QPainter>
#include <QtMath>

using namespace JpegFixtures;

class KeptScalingTest : public QObject {
    Q_OBJECT
private slots:
    void repaintsCopyTheKeptScaling_data();
    void repaintsCopyTheKeptScaling();
    void anotherRatioHasItsOwnCopy();
    void showsWhatQtWouldDraw_data();
    void showsWhatQtWouldDraw();
};

namespace {

// What one drawImage asked of the paint engine.
struct DrawnImage {
    QTransform toDevice;
    QRectF target;
    QRectF source;
    QImage image;
};

// A paint engine that draws nothing and remembers every image it is asked to draw.
class RecordingEngine : public QPaintEngine {
public:
    RecordingEngine()
        : QPaintEngine(AllFeatures)
    {
    }
    QList<DrawnImage> drawn;

    bool begin(QPaintDevice*) override { return true; }
    bool end() override { return true; }
    void updateState(const QPaintEngineState&) override { }
    void drawPixmap(const QRectF&, const QPixmap&, const QRectF&) override { }
    void drawImage(const QRectF& target, const QImage& image, const QRectF& source, Qt::ImageConversionFlags) override
    {
        drawn.append({ painter()->deviceTransform(), target, source, image });
    }
    Type type() const override { return User; }
};

// A screen of some device pixel ratio, as the paint engine of a window's backing store sees it.
class RecordingDevice : public QPaintDevice {
public:
    explicit RecordingDevice(qreal ratio)
        : ratio_(ratio)
    {
    }
    RecordingEngine engine;

    QPaintEngine* paintEngine() const override { return const_cast<RecordingEngine*>(&engine); }

protected:
    int metric(PaintDeviceMetric metric) const override
    {
        switch (metric) {
        case PdmWidth:
        case PdmHeight:
            return 1000;
        case PdmDevicePixelRatio:
            return qCeil(ratio_);
        case PdmDevicePixelRatioScaled:
            return qRound(ratio_ * devicePixelRatioFScale());
        case PdmDepth:
            return 32;
        default:
            return QPaintDevice::metric(metric);
        }
    }

private:
    qreal ratio_;
};

// One repaint of a picture area at a layout position, as the area's painter has it.
DrawnImage Repaint(TJPEGImage& graphic, qreal ratio, QPoint at)
{
    RecordingDevice device(ratio);
    QPainter painter(&device);
    graphic.Draw(painter, QRect(at, QSize(graphic.Width(), graphic.Height())));
    painter.end();
    return device.engine.drawn.value(0);
}

QImage Plain(QImage image)
{
    image = image.convertToFormat(QImage::Format_RGB32);
    image.setDevicePixelRatio(1.0);
    return image;
}

QString Describe(const DrawnImage& drawn)
{
    const QTransform& t = drawn.toDevice;
    return QStringLiteral("transform %1 %2 %3 %4, target %5x%6, source %7x%8")
        .arg(t.m11())
        .arg(t.m22())
        .arg(t.dx())
        .arg(t.dy())
        .arg(drawn.target.width())
        .arg(drawn.target.height())
        .arg(drawn.source.width())
        .arg(drawn.source.height());
}

} // namespace

void KeptScalingTest::repaintsCopyTheKeptScaling_data()
{
    QTest::addColumn<qreal>("ratio");
    QTest::addColumn<QPoint>("at");
    QTest::newRow("1.25 at the origin") << 1.25 << QPoint(0, 0);
    QTest::newRow("1.25 between device pixels") << 1.25 << QPoint(1, 361);
    QTest::newRow("1.5 at the origin") << 1.5 << QPoint(0, 0);
    QTest::newRow("1.5 between device pixels") << 1.5 << QPoint(3, 361);
    QTest::newRow("1.75") << 1.75 << QPoint(5, 7);
    QTest::newRow("2") << 2.0 << QPoint(0, 360);
    QTest::newRow("3") << 3.0 << QPoint(0, 360);
}

void KeptScalingTest::repaintsCopyTheKeptScaling()
{
    QFETCH(qreal, ratio);
    QFETCH(QPoint, at);
    TJPEGImage graphic(Encode(Pattern(37, 23)));
    const DrawnImage first = Repaint(graphic, ratio, at);
    const DrawnImage again = Repaint(graphic, ratio, at);
    QVERIFY2(!first.image.isNull(), "nothing drawn");

    // The engine gets device pixels to place as they are: no scaling of any kind to apply.
    const QSize device(qRound(37 * ratio), qRound(23 * ratio));
    for (const DrawnImage& drawn : { first, again }) {
        QVERIFY2(drawn.toDevice.type() <= QTransform::TxTranslate, qPrintable(Describe(drawn)));
        QVERIFY2(drawn.source == QRectF(QPointF(), QSizeF(device)), qPrintable(Describe(drawn)));
        const QRectF placed = drawn.toDevice.mapRect(drawn.target);
        QVERIFY2(placed.size() == QSizeF(device), qPrintable(Describe(drawn)));
        // Where the drawing's first device pixel lies, the one resampling would start at.
        QCOMPARE(placed.topLeft().toPoint(), QPoint(qRound(at.x() * ratio), qRound(at.y() * ratio)));
        QCOMPARE(qRound(placed.x()), placed.x());
    }
    // Both repaints copy the one kept scaling: the same pixels, made once.
    QCOMPARE(again.image.cacheKey(), first.image.cacheKey());
    QCOMPARE(Plain(first.image), Plain(graphic.ScaledFor(ratio)));
    QCOMPARE(graphic.ScaleCount(), 1);
}

void KeptScalingTest::anotherRatioHasItsOwnCopy()
{
    TJPEGImage graphic(Encode(Pattern(37, 23)));
    const qint64 atOneAndAHalf = Repaint(graphic, 1.5, QPoint()).image.cacheKey();
    const qint64 atOneAndAQuarter = Repaint(graphic, 1.25, QPoint()).image.cacheKey();
    QVERIFY(atOneAndAQuarter != atOneAndAHalf);
    // Back on the first screen: its copy is the one kept, not a new one.
    QCOMPARE(Repaint(graphic, 1.5, QPoint()).image.cacheKey(), atOneAndAHalf);
    QCOMPARE(Repaint(graphic, 1.25, QPoint()).image.cacheKey(), atOneAndAQuarter);
    QCOMPARE(graphic.ScaleCount(), 2);
    QCOMPARE(graphic.DecodeCount(), 1);
}

void KeptScalingTest::showsWhatQtWouldDraw_data()
{
    QTest::addColumn<qreal>("ratio");
    QTest::addColumn<QPoint>("at");
    QTest::addColumn<QRegion>("clip"); // logical; empty: the whole device
    QTest::addColumn<QPoint>("shift"); // the painter's own translation, as when a window is rendered into another
    const QRegion hotSpots = QRegion(4, 4, 9, 9) + QRegion(11, 12, 13, 5);
    for (const qreal ratio : { 1.0, 1.25, 1.5, 1.75, 2.0, 2.5, 3.0 }) {
        const QByteArray name = QByteArray::number(ratio);
        QTest::newRow(name + " at the origin") << ratio << QPoint(0, 0) << QRegion() << QPoint();
        QTest::newRow(name + " at odd places") << ratio << QPoint(3, 7) << QRegion() << QPoint();
        QTest::newRow(name + " repainted where hot spots are") << ratio << QPoint(1, 1) << hotSpots << QPoint();
        QTest::newRow(name + " through a translated painter") << ratio << QPoint(1, 2) << hotSpots << QPoint(3, 1);
    }
}

void KeptScalingTest::showsWhatQtWouldDraw()
{
    QFETCH(qreal, ratio);
    QFETCH(QPoint, at);
    QFETCH(QRegion, clip);
    QFETCH(QPoint, shift);
    TJPEGImage graphic(Encode(Pattern(37, 23)));
    const QRect destination(at, QSize(37, 23));
    const auto drawn = [&](const std::function<void(QPainter&)>& draw) {
        QImage device(qCeil(45 * ratio), qCeil(35 * ratio), QImage::Format_RGB32);
        device.fill(Qt::blue);
        device.setDevicePixelRatio(ratio);
        QPainter painter(&device);
        if (!clip.isEmpty())
            painter.setClipRegion(clip);
        painter.translate(shift);
        draw(painter);
        painter.end();
        return Plain(device);
    };
    const QImage ours = drawn([&](QPainter& painter) { graphic.Draw(painter, destination); });
    const QImage qts
        = drawn([&](QPainter& painter) { painter.drawImage(destination.topLeft(), graphic.ScaledFor(ratio)); });
    QCOMPARE(ours, qts);
}

ROZDILY_TEST_MAIN(KeptScalingTest)
#include "tst_keptscaling.moc"
