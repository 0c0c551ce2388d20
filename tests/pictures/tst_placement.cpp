// Where the drawings land in both real windows: edges, window colour, the shared row, resized areas, and when they are
// decoded.
#include "JpegFixtures.h"
#include "support/GameFixture.h"
#include "support/TestMain.h"

#include "TButton.h"
#include "TImage.h"
#include "Unit1.h"
#include "Unit2.h"

#include <QFile>
#include <QScreen>
#include <QWindow>

namespace {

enum Source { Upper, Lower, WindowColour };

// What one screen pixel must show: a pixel of one of the two drawings, or the window colour.
struct Probe {
    QPoint screen; // in the window's client area
    Source source;
    QPoint drawing; // for Upper and Lower
};

} // namespace

// Qt Test carries column values by their metatype, so a probe and a list of probes have to be
// declared as such for addColumn and QFETCH.
Q_DECLARE_METATYPE(Probe)
Q_DECLARE_METATYPE(QList<Probe>)

class PlacementTest : public QObject {
    Q_OBJECT
private slots:
    // A fresh fixture for each test and each data row: resized areas and decode counts of one must
    // not reach the next.
    void init() { fixture_ = std::make_unique<GameFixture>(); }
    void cleanup() { fixture_.reset(); }

    void edges_data();
    void edges();
    void sharedRowAfterPartialRepaint_data();
    void sharedRowAfterPartialRepaint();
    void resizedArea_data();
    void resizedArea();
    void decodesWhenFirstShown();

private:
    std::unique_ptr<GameFixture> fixture_;
};

namespace {

TImage* Area(const QString& window, const QString& name)
{
    return qobject_cast<TImage*>(GameFixture::Control(GameFixture::Window(window), name));
}

// The library's own decoding of an embedded drawing: what the screen must show, pixel by pixel.
QImage Drawing(const QString& window, Source source)
{
    // Form2 with Upper gives :/pictures/form2-upper.jpg. Any source but Upper is taken as Lower,
    // so Expected has to deal with WindowColour before it calls this.
    const QString file = QStringLiteral(":/pictures/%1-%2.jpg")
                             .arg(window == u"Form2" ? QStringLiteral("form2") : QStringLiteral("form1"),
                                 source == Upper ? QStringLiteral("upper") : QStringLiteral("lower"));
    QFile stream(file);
    if (!stream.open(QIODevice::ReadOnly))
        return {};
    return JpegFixtures::ReferenceDecode(stream.readAll());
}

QRgb Expected(const QString& window, const Probe& probe)
{
    // QColor::rgb gives an opaque value, and a pixel read from an RGB32 image is opaque too, so
    // the two can be compared as whole numbers.
    if (probe.source == WindowColour)
        return GameFixture::Window(window)->palette().color(QPalette::Window).rgb();
    const QImage drawing = Drawing(window, probe.source);
    return drawing.pixel(probe.drawing);
}

// What the window's client area shows when painted afresh.
QImage Grab(const QString& window)
{
    // grab renders the client area with its child widgets into a pixmap, which works while the
    // window is still hidden. Probes are then used as pixel positions in the image, which fits a
    // device pixel ratio of 1.
    return GameFixture::Window(window)->Client()->grab().toImage().convertToFormat(QImage::Format_RGB32);
}

// What the window's backing store holds now: the result of the paints so far, not a new one.
QImage BackingStore(TForm* form)
{
    // Asks for no paint, so what a partial repaint got wrong is still there to be seen. A grab of
    // the widget would paint everything again and cover it up.
    return form->screen()->grabWindow(form->winId()).toImage().convertToFormat(QImage::Format_RGB32);
}

// Stops at the first difference and writes it to problem; on success problem is left alone. The
// match is exact, with no tolerance, and colours are reported as eight hex digits, alpha first.
bool Check(const QImage& screen, const QString& window, const QList<Probe>& probes, QString* problem)
{
    for (const Probe& probe : probes) {
        const QRgb expected = Expected(window, probe);
        const QRgb shown = screen.pixel(probe.screen);
        if (shown != expected) {
            *problem = QStringLiteral("at (%1, %2): %3 instead of %4")
                           .arg(probe.screen.x())
                           .arg(probe.screen.y())
                           .arg(shown, 8, 16, QLatin1Char('0'))
                           .arg(expected, 8, 16, QLatin1Char('0'));
            return false;
        }
    }
    return true;
}

// The default (-1, -1) lies in no drawing. It goes with WindowColour, for which Expected does not
// read the drawing position.
Probe At(int x, int y, Source source, int dx = -1, int dy = -1)
{
    return { QPoint(x, y), source, QPoint(dx, dy) };
}

} // namespace

void PlacementTest::edges_data()
{
    QTest::addColumn<QString>("window");
    QTest::addColumn<Probe>("probe");

    struct Row {
        const char* window;
        const char* name;
        Probe probe;
    };
    // The lower area starts at screen row 360, so the drawing row of a lower probe is the screen
    // row less 360: 717 gives 357. Form1's drawings end at (459, 357). Form2's are wider than
    // their areas, so column 481 shows that they are cut there.
    const Row rows[] = {
        { "Form2", "top left", At(0, 0, Upper, 0, 0) },
        { "Form2", "upper drawing's last shown pixel", At(480, 359, Upper, 480, 359) },
        { "Form2", "row 360 is the lower drawing's row 0", At(0, 360, Lower, 0, 0) },
        { "Form2", "row 360, last column", At(480, 360, Lower, 480, 0) },
        { "Form2", "lower drawing's last shown pixel", At(480, 720, Lower, 480, 360) },
        { "Form2", "column 481 beside the upper area", At(481, 200, WindowColour) },
        { "Form2", "column 481 beside the lower area", At(481, 700, WindowColour) },
        { "Form1", "top left", At(0, 0, Upper, 0, 0) },
        { "Form1", "upper drawing's last pixel", At(459, 357, Upper, 459, 357) },
        { "Form1", "lower drawing's first pixel", At(0, 360, Lower, 0, 0) },
        { "Form1", "lower drawing's last pixel", At(459, 717, Lower, 459, 357) },
        { "Form1", "(460, 0) beside the upper drawing", At(460, 0, WindowColour) },
        { "Form1", "(0, 358) below the upper drawing", At(0, 358, WindowColour) },
        { "Form1", "(0, 359) below the upper drawing", At(0, 359, WindowColour) },
        { "Form1", "(0, 718) below the lower drawing", At(0, 718, WindowColour) },
        { "Form1", "(480, 720) the areas' last pixel", At(480, 720, WindowColour) },
    };
    for (const Row& row : rows)
        QTest::addRow("%s %s", row.window, row.name) << QString::fromLatin1(row.window) << row.probe;

    // The second pair is smaller than its areas: window colour beside it on every row, and
    // between and below the drawings on every column.
    for (int x = 460; x <= 480; x += 4)
        for (int y : { 0, 179, 357, 358, 359, 360, 540, 717, 718, 719, 720 })
            QTest::addRow("Form1 window colour at (%d, %d)", x, y) << QStringLiteral("Form1") << At(x, y, WindowColour);
    // These columns lie within the width of the drawings, so the window colour is expected just on
    // the rows between them, 358 and 359, and below them, 718 to 720.
    for (int x : { 0, 230, 459 })
        for (int y : { 358, 359, 718, 719, 720 })
            QTest::addRow("Form1 window colour at (%d, %d)", x, y) << QStringLiteral("Form1") << At(x, y, WindowColour);
}

void PlacementTest::edges()
{
    QFETCH(QString, window);
    QFETCH(Probe, probe);

    QString problem;
    QVERIFY2(Check(Grab(window), window, { probe }, &problem), qPrintable(problem));
}

void PlacementTest::sharedRowAfterPartialRepaint_data()
{
    QTest::addColumn<QString>("window");
    QTest::addColumn<QString>("repainted"); // the widget whose strip is repainted
    QTest::addColumn<QRect>("strip"); // in that widget's coordinates

    QTest::newRow("Form2 client strip over row 360") << "Form2"
                                                     << "Client" << QRect(0, 350, 481, 11);
    QTest::newRow("Form2 upper area's last rows") << "Form2"
                                                  << "Image1" << QRect(0, 355, 481, 6);
    // Height 1 at row 360: the repaint is asked for through the upper area but covers nothing
    // except the row where the lower drawing has to win.
    QTest::newRow("Form2 upper area's last row alone") << "Form2"
                                                       << "Image1" << QRect(0, 360, 481, 1);
    QTest::newRow("Form2 whole upper area") << "Form2"
                                            << "Image1" << QRect(0, 0, 481, 361);
    QTest::newRow("Form1 client strip over row 360") << "Form1"
                                                     << "Client" << QRect(0, 350, 481, 11);
    QTest::newRow("Form1 upper area's last rows") << "Form1"
                                                  << "Image1" << QRect(0, 355, 481, 6);
}

void PlacementTest::sharedRowAfterPartialRepaint()
{
    QFETCH(QString, window);
    QFETCH(QString, repainted);
    QFETCH(QRect, strip);

    TForm* form = GameFixture::Window(window);
    // repaint does nothing on a hidden widget, and BackingStore reads a real window, so the form
    // has to be shown first.
    QVERIFY(GameFixture::ShowAndActivate(form));
    const QImage upper = Drawing(window, Upper);
    const QImage lower = Drawing(window, Lower);
    // Only then can the wrong drawing on row 360 be told from the right one.
    if (upper.height() > 360)
        QVERIFY(upper.copy(0, 360, 481, 1) != lower.copy(0, 0, 481, 1));

    QWidget* widget = repainted == u"Client" ? form->Client() : GameFixture::Control(form, repainted);
    // repaint paints before it returns, so the result can be read at once.
    widget->repaint(strip);
    const QImage shown = BackingStore(form);
    QList<Probe> probes;
    for (int x = 0; x <= 480; ++x) {
        // Form1's lower drawing is 460 wide, so columns 460 to 480 expect the window colour.
        // Form2's is 500 wide and fills all 481 columns.
        const bool drawn = x < lower.width();
        probes.push_back(drawn ? At(x, 360, Lower, x, 0) : At(x, 360, WindowColour));
        // Row 359, just above the shared row, has to keep the upper drawing. Form1's has 358 rows
        // and so gets no probe here.
        if (upper.height() > 359)
            probes.push_back(At(x, 359, Upper, x, 359));
    }
    QString problem;
    QVERIFY2(Check(shown, window, probes, &problem), qPrintable(problem));
}

void PlacementTest::resizedArea_data()
{
    QTest::addColumn<QString>("window");
    QTest::addColumn<QString>("area");
    QTest::addColumn<QSize>("size");
    QTest::addColumn<QList<Probe>>("probes");

    // The drawing is 500 wide and an area of 481 hides columns 481 to 499. At 510 they show, and
    // column 500 is the first without a drawing.
    QTest::newRow("Form2 upper area wider: its hidden columns show")
        << "Form2"
        << "Image1" << QSize(510, 361)
        << QList<Probe> { At(481, 100, Upper, 481, 100), At(499, 359, Upper, 499, 359), At(500, 100, WindowColour),
               At(509, 0, WindowColour) };
    // The area now reaches screen row 360 + 400 - 1 = 759, while the drawing ends at its row 372,
    // which is screen row 732. Row 733 is the first below it.
    QTest::newRow("Form2 lower area larger: window colour beside and below")
        << "Form2"
        << "Image2" << QSize(510, 400)
        << QList<Probe> { At(499, 732, Lower, 499, 372), At(0, 732, Lower, 0, 372), At(500, 400, WindowColour),
               At(509, 700, WindowColour), At(0, 733, WindowColour), At(499, 759, WindowColour) };
    // The area's last pixel, screen (199, 459), has to be drawing pixel (199, 99); a scaled
    // drawing would put another one there. (300, 600) lay inside the area at its old size and has
    // to be window colour now.
    QTest::newRow("Form2 lower area smaller: the drawing is cut, not scaled")
        << "Form2"
        << "Image2" << QSize(200, 100)
        << QList<Probe> { At(0, 360, Lower, 0, 0), At(199, 459, Lower, 199, 99), At(200, 400, WindowColour),
               At(100, 460, WindowColour), At(300, 600, WindowColour) };
    // (459, 357) is the last pixel of the drawing at full size. Outside the 100 x 50 area it has
    // to be gone.
    QTest::newRow("Form1 upper area smaller: cut at its edges")
        << "Form1"
        << "Image1" << QSize(100, 50)
        << QList<Probe> { At(99, 49, Upper, 99, 49), At(100, 10, WindowColour), At(10, 50, WindowColour),
               At(459, 357, WindowColour) };
    QTest::newRow("Form1 lower area larger: window colour beside and below")
        << "Form1"
        << "Image2" << QSize(500, 420)
        << QList<Probe> { At(459, 717, Lower, 459, 357), At(460, 500, WindowColour), At(499, 500, WindowColour),
               At(10, 718, WindowColour), At(10, 779, WindowColour) };
}

void PlacementTest::resizedArea()
{
    QFETCH(QString, window);
    QFETCH(QString, area);
    QFETCH(QSize, size);
    QFETCH(QList<Probe>, probes);

    TImage* image = Area(window, area);
    image->resize(size);
    // If something held the area to another size, the probes would test the wrong geometry.
    QCOMPARE(image->size(), size);
    QString problem;
    QVERIFY2(Check(Grab(window), window, probes, &problem), qPrintable(problem));
}

void PlacementTest::decodesWhenFirstShown()
{
    auto decodes = [](const QString& window, const QString& area) {
        return Area(window, area)->Picture()->Graphic()->DecodeCount();
    };
    // The order is Form2 upper, Form2 lower, Form1 upper, Form1 lower, so 1, 1, 0, 0 means that
    // the first window alone has been decoded.
    auto all = [&decodes]() {
        return QList<int> { decodes("Form2", "Image1"), decodes("Form2", "Image2"), decodes("Form1", "Image1"),
            decodes("Form1", "Image2") };
    };

    QCOMPARE(all(), (QList<int> { 0, 0, 0, 0 })); // making both windows decodes nothing

    QVERIFY(GameFixture::ShowAndActivate(Unit2::Form2));
    QTRY_COMPARE(all(), (QList<int> { 1, 1, 0, 0 }));
    Unit2::Form2->Client()->repaint();
    // The strip takes in rows of both drawings. Pending events are handled before the counts are
    // read, so that a late paint would be counted too.
    Unit2::Form2->Image1->repaint(QRect(0, 350, 481, 11));
    QCoreApplication::processEvents();
    QCOMPARE(all(), (QList<int> { 1, 1, 0, 0 }));

    // "Další obrázek" shows the second window, whose drawings are decoded only now.
    GameFixture::Click(Unit2::Form2, Unit2::Form2->Button2->geometry().center());
    QTRY_VERIFY(Unit1::Form1->isVisible());
    // isVisible turns true on showing, before the window system has exposed the window, and the
    // first paint on screen waits for that.
    QVERIFY(QTest::qWaitForWindowExposed(Unit1::Form1));
    QTRY_COMPARE(all(), (QList<int> { 1, 1, 1, 1 }));
    Unit1::Form1->Client()->repaint();
    QCoreApplication::processEvents();
    QCOMPARE(all(), (QList<int> { 1, 1, 1, 1 }));
}

ROZDILY_TEST_MAIN(PlacementTest)
#include "tst_placement.moc"
