// Checks what a picture window repaints when the player acts: only the controls whose look changes, and the screen then
// showing exactly what a whole repaint would.
#include "support/GameFixture.h"
#include "support/TestMain.h"

#include "TButton.h"
#include "TImage.h"
#include "TLabel.h"
#include "Unit1.h"
#include "Unit2.h"

#include <QBackingStore>
#include <QPaintEvent>
#include <QSet>
#include <QWindow>
#include <map>

class RepaintTest : public QObject {
    Q_OBJECT
private slots:
    void init() { fixture_ = std::make_unique<GameFixture>(); }
    void cleanup() { fixture_.reset(); }

    void evaluationRepaintsOnlyTheCounts_data();
    void evaluationRepaintsOnlyTheCounts();
    void markingRepaintsOnlyTheHotSpot_data();
    void markingRepaintsOnlyTheHotSpot();

private:
    std::unique_ptr<GameFixture> fixture_;
};

namespace {

// Counts the paint events of every control of one window's client, by name.
class PaintLog : public QObject {
public:
    explicit PaintLog(TForm* form)
        : client_(form->Client())
    {
        for (QWidget* control : client_->findChildren<QWidget*>(Qt::FindDirectChildrenOnly))
            control->installEventFilter(this);
        client_->installEventFilter(this);
    }

    // The part of the client a control repainted since it was watched, in the client's coordinates.
    QRegion Region(const QString& name) const
    {
        const auto found = regions_.find(name);
        return found == regions_.end() ? QRegion() : found->second;
    }
    // The names of the controls painted since the last Clear, the client itself as "client".
    QSet<QString> Painted() const
    {
        QSet<QString> names;
        for (const auto& [name, count] : paints_)
            names.insert(name);
        return names;
    }
    QString Describe() const
    {
        QStringList parts;
        for (const auto& [name, count] : paints_)
            parts << QStringLiteral("%1 %2x").arg(name).arg(count);
        return parts.join(u", ");
    }

protected:
    bool eventFilter(QObject* watched, QEvent* event) override
    {
        if (event->type() != QEvent::Paint)
            return false;
        auto* widget = static_cast<QWidget*>(watched);
        const QString name = watched == client_ ? QStringLiteral("client") : watched->objectName();
        ++paints_[name];
        QRegion& region = regions_[name];
        region += static_cast<QPaintEvent*>(event)->region().translated(watched == client_ ? QPoint() : widget->pos());
        return false;
    }

private:
    QWidget* client_;
    std::map<QString, int> paints_;
    std::map<QString, QRegion> regions_;
};

// Lets every repaint the input asked for happen: Qt posts them as update requests.
void Settle()
{
    QCoreApplication::sendPostedEvents();
    QTest::qWait(20);
}

// What the window's backing store holds now: the result of the paints so far, partial ones and
// all, in device pixels.
QImage OnScreen(TForm* form)
{
    QPaintDevice* device = form->backingStore()->paintDevice();
    if (device->devType() != QInternal::Image)
        return {};
    QImage image = static_cast<QImage*>(device)->convertToFormat(QImage::Format_RGB32);
    image.setDevicePixelRatio(1.0);
    return image;
}

// The window painted whole, afresh.
QImage PaintedWhole(TForm* form)
{
    QImage image = form->grab().toImage().convertToFormat(QImage::Format_RGB32);
    image.setDevicePixelRatio(1.0);
    return image;
}

QString Bounds(const QRegion& region)
{
    const QRect r = region.boundingRect();
    return QStringLiteral("%1 rectangles within %2,%3 %4x%5")
        .arg(region.rectCount())
        .arg(r.x())
        .arg(r.y())
        .arg(r.width())
        .arg(r.height());
}

QPoint Centre(TForm* form, const char* control)
{
    return GameFixture::Control(form, QString::fromLatin1(control))->geometry().center();
}

void AddWindowRows()
{
    QTest::addColumn<QString>("window");
    QTest::newRow("first window") << "Form2";
    QTest::newRow("second window") << "Form1";
}

} // namespace

void RepaintTest::evaluationRepaintsOnlyTheCounts_data()
{
    AddWindowRows();
}

void RepaintTest::evaluationRepaintsOnlyTheCounts()
{
    QFETCH(QString, window);
    TForm* form = GameFixture::Window(window);
    QVERIFY(GameFixture::ShowAndActivate(form));
    // One difference found first, so that the counts are not the ones of a fresh window.
    GameFixture::Click(form, Centre(form, "Label10"));
    Settle();
    const char* const counts[] = { "Label13", "Label14", "Label15", "Label16" };
    // What may change: the button pressed and released, and the counts, at the sizes they
    // have before and after their new texts.
    QRegion changing = GameFixture::Control(form, QStringLiteral("Button1"))->geometry();
    for (const char* count : counts)
        changing += GameFixture::Control(form, QString::fromLatin1(count))->geometry();
    const QRect clientBefore = form->Client()->rect();
    PaintLog log(form);

    GameFixture::Click(form, Centre(form, "Button1"));
    Settle();

    QCOMPARE(GameFixture::Label(form, "Label14")->Caption(), QStringLiteral("1"));
    QCOMPARE(GameFixture::Label(form, "Label16")->Caption(), QStringLiteral("4"));
    for (const char* count : counts)
        changing += GameFixture::Control(form, QString::fromLatin1(count))->geometry();
    // A count wider than the content before widens the scrolled content: its new strip is new.
    changing += QRegion(form->Client()->rect()) - clientBefore;
    const QSet<QString> painted = log.Painted();
    for (const char* count : counts)
        QVERIFY2(painted.contains(QString::fromLatin1(count)),
            qPrintable(QStringLiteral("%1 not repainted; painted: %2").arg(count, log.Describe())));
    for (const char* drawing : { "Image1", "Image2" })
        QVERIFY2(!painted.contains(QString::fromLatin1(drawing)),
            qPrintable(QStringLiteral("%1 repainted; painted: %2").arg(drawing, log.Describe())));
    for (const QString& name : painted) {
        const QRegion beyond = log.Region(name) - changing;
        QVERIFY2(beyond.isEmpty(),
            qPrintable(QStringLiteral("%1 repainted beyond what changed: %2").arg(name, Bounds(beyond))));
    }
    // What was not repainted still shows what it should: the screen is the window painted whole.
    QCOMPARE(OnScreen(form), PaintedWhole(form));
}

void RepaintTest::markingRepaintsOnlyTheHotSpot_data()
{
    AddWindowRows();
}

void RepaintTest::markingRepaintsOnlyTheHotSpot()
{
    QFETCH(QString, window);
    TForm* form = GameFixture::Window(window);
    QVERIFY(GameFixture::ShowAndActivate(form));
    Settle();
    PaintLog log(form);

    GameFixture::Click(form, Centre(form, "Label9"));
    Settle();

    QCOMPARE(GameFixture::Label(form, "Label9")->Caption(), QStringLiteral("X"));
    QVERIFY2(log.Painted().contains(QStringLiteral("Label9")), qPrintable(log.Describe()));
    // The mark lets the drawing show between its strokes, so what lies below it repaints too,
    // but only where the hot spot lies.
    const QRect hotSpot = GameFixture::Control(form, QStringLiteral("Label9"))->geometry();
    for (const QString& name : log.Painted()) {
        const QRegion beyond = log.Region(name) - hotSpot;
        QVERIFY2(beyond.isEmpty(),
            qPrintable(QStringLiteral("%1 repainted beyond the hot spot: %2").arg(name, Bounds(beyond))));
    }
    QCOMPARE(OnScreen(form), PaintedWhole(form));
}

ROZDILY_TEST_MAIN(RepaintTest)
#include "tst_repaint.moc"
