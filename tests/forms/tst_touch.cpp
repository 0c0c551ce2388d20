// Touch screen input of both picture windows: a tap is a click, and a finger follows the click rule.
#include "WindowProbes.h"
#include "support/GameFixture.h"
#include "support/TestMain.h"

#include <QPointingDevice>
#include <QWindow>
#include <memory>

using namespace Probes;

// Sends synthetic touch events to the two picture windows and checks which controls report a
// click, which hot spots end up marked and how many differences count as found. The data functions
// describe fingers as lists of places, and Resolve turns each place into a client area point just
// before it is touched. One touch device serves the whole run, while the fixture is renewed for
// each data row, so the counts expected in a row start from nothing. A ClickRecorder has to exist
// before the first press, and events are processed before the results are compared.
class TouchTest : public QObject {
    Q_OBJECT
private slots:
    // The test owns the device QtTest registers for it.
    void initTestCase() { screen_.reset(QTest::createTouchDevice(QInputDevice::DeviceType::TouchScreen)); }
    void cleanupTestCase() { screen_.reset(); }
    void init() { fixture_ = std::make_unique<GameFixture>(); }
    // QtTest runs this after each row, even one that a failed check left early, so the next row
    // does not meet the old fixture.
    void cleanup() { fixture_.reset(); }

    void finger_data();
    void finger();
    void quickTaps_data();
    void quickTaps();

private:
    std::unique_ptr<QPointingDevice> screen_;
    std::unique_ptr<GameFixture> fixture_;
};

namespace {

// Points in the client area's layout coordinates. The first two lie within BothDrawings,
// FreeOnImage2 close to its bottom left corner; BareWindow, at x 490, is right of its last column,
// 480.
const QPoint OnImage1(240, 180);
const QPoint FreeOnImage2(5, 715);
const QPoint BareWindow(490, 700);
const QRect BothDrawings(0, 0, 481, 721);

// The picture areas as they show, without the buttons (which show where a finger hovers).
QImage Drawings(TForm* form)
{
    // Pending repaints and layout changes are handled first, so that two grabs differ only if the
    // pictures do.
    QCoreApplication::processEvents();
    return form->Client()->grab(BothDrawings).toImage();
}

// Where a finger goes, as controls' centres or as layout points of the client area.
struct Place {
    const char* control; // null for a point
    QPoint point;
};

QPoint Resolve(TForm* form, const Place& place)
{
    return place.control ? GameFixture::Control(form, place.control)->geometry().center() : place.point;
}

} // namespace

// The test tables carry the paths as QVariant values, which needs the list known to the meta-type
// system before the first addColumn.
Q_DECLARE_METATYPE(QList<Place>)

void TouchTest::finger_data()
{
    QTest::addColumn<QString>("window");
    QTest::addColumn<QList<Place>>("path"); // down at the first place, through the others, up at the last
    QTest::addColumn<QStringList>("clicks");

    const Place label10 { "Label10", {} }, label11 { "Label11", {} }, label12 { "Label12", {} };
    const Place button1 { "Button1", {} }, button2 { "Button2", {} };
    const Place upper { nullptr, OnImage1 }, free { nullptr, FreeOnImage2 }, bare { nullptr, BareWindow };

    QTest::newRow("first tap on a hot spot") << "Form2" << QList<Place> { label10 } << QStringList { "Label10" };
    QTest::newRow("second tap on a hot spot") << "Form1" << QList<Place> { label11 } << QStringList { "Label11" };
    QTest::newRow("first tap on Hodnocení") << "Form2" << QList<Place> { button1 } << QStringList { "Button1" };
    QTest::newRow("second tap on Hodnocení") << "Form1" << QList<Place> { button1 } << QStringList { "Button1" };
    QTest::newRow("first tap on Další obrázek") << "Form2" << QList<Place> { button2 } << QStringList { "Button2" };
    QTest::newRow("first tap on the upper drawing") << "Form2" << QList<Place> { upper } << QStringList();
    QTest::newRow("first tap on the lower drawing, no hot spot") << "Form2" << QList<Place> { free } << QStringList();
    QTest::newRow("first drag from one hot spot to another")
        << "Form2" << QList<Place> { label11, label12 } << QStringList();
    QTest::newRow("second drag from one hot spot to another")
        << "Form1" << QList<Place> { label11, { "Label8", {} } } << QStringList();
    // Leaving the hot spot in between does not cancel the click: what counts is that press and
    // release meet on the same control.
    QTest::newRow("first drag off a hot spot and back")
        << "Form2" << QList<Place> { label10, free, label10 } << QStringList { "Label10" };
    QTest::newRow("first drag from the upper drawing onto a hot spot")
        << "Form2" << QList<Place> { upper, label10 } << QStringList();
    QTest::newRow("first drag from a hot spot onto Hodnocení")
        << "Form2" << QList<Place> { label10, button1 } << QStringList();
    QTest::newRow("first drag from Hodnocení to the bare window")
        << "Form2" << QList<Place> { button1, bare } << QStringList();
}

void TouchTest::finger()
{
    QFETCH(QString, window);
    QFETCH(QList<Place>, path);
    QFETCH(QStringList, clicks);

    TForm* form = GameFixture::Window(window);
    QVERIFY(GameFixture::ShowAndActivate(form));
    QWindow* handle = form->windowHandle();
    // Places are in client area coordinates, but the touch goes to the form's window handle, so
    // each point is mapped into the form first.
    auto at = [form](const Place& place) { return form->Client()->mapTo(form, Resolve(form, place)); };
    ClickRecorder recorder(form);
    // True for every row that expects no click, including the drag that starts on Hodnocení.
    const bool tapsPicturesOnly = clicks.isEmpty();
    const QImage before = Drawings(form);

    // The temporary sequence sends its event when the statement ends, so press, moves and release
    // arrive as separate events. Point id 0 throughout makes them one finger.
    QTest::touchEvent(handle, screen_.get()).press(0, at(path.first()), handle);
    // A path of one place skips this loop and is a plain tap. For label10, free, label10 it moves
    // twice, and the release then comes at label10 again.
    for (qsizetype i = 1; i < path.size(); ++i)
        QTest::touchEvent(handle, screen_.get()).move(0, at(path[i]), handle);
    QTest::touchEvent(handle, screen_.get()).release(0, at(path.last()), handle);
    QCoreApplication::processEvents();

    QCOMPARE(recorder.clicks, clicks);
    // Rows here expect one click at most, so the first decides: "Label10" must leave one mark and
    // a count of 1, "Button1" no mark and a count of 0.
    const bool marks = !clicks.isEmpty() && clicks.first().startsWith(u"Label");
    QCOMPARE(Marked(form), marks ? clicks : QStringList());
    QCOMPARE(FoundCount(window), marks ? 1 : 0);
    if (clicks == QStringList { "Button1" })
        QVERIFY2(!LabelOf(form, "Label13")->Caption().isEmpty(), "the tap on Hodnocení showed no evaluation");
    // Compared only where no click is expected, because a click on a hot spot marks the pictures.
    if (tapsPicturesOnly)
        QVERIFY2(Drawings(form) == before, "the finger changed the pictures");
}

void TouchTest::quickTaps_data()
{
    QTest::addColumn<QString>("window");
    QTest::addColumn<QList<Place>>("taps"); // one after another, as fast as the events go
    QTest::addColumn<QStringList>("clicks");
    QTest::addColumn<QStringList>("marked"); // in the windows' order of the hot spots

    const Place label10 { "Label10", {} }, label11 { "Label11", {} }, label12 { "Label12", {} };
    const Place button1 { "Button1", {} }, upper { nullptr, OnImage1 }, free { nullptr, FreeOnImage2 };

    QTest::newRow("first, two hot spots")
        << "Form2" << QList<Place> { label10, label11 } << QStringList { "Label10", "Label11" }
        << QStringList { "Label10", "Label11" };
    // The tapping order differs from the windows' order on purpose: clicks come as Label11,
    // Label8, Label12, marks are listed as Label8, Label11, Label12.
    QTest::newRow("second, three hot spots")
        << "Form1" << QList<Place> { label11, { "Label8", {} }, label12 }
        << QStringList { "Label11", "Label8", "Label12" } << QStringList { "Label8", "Label11", "Label12" };
    QTest::newRow("first, a hot spot and Hodnocení")
        << "Form2" << QList<Place> { label10, button1 } << QStringList { "Label10", "Button1" }
        << QStringList { "Label10" };
    QTest::newRow("first, the upper drawing and a hot spot")
        << "Form2" << QList<Place> { upper, label10 } << QStringList { "Label10" } << QStringList { "Label10" };
    QTest::newRow("first, the lower drawing and a hot spot")
        << "Form2" << QList<Place> { free, label11 } << QStringList { "Label11" } << QStringList { "Label11" };
}

// A player who finds two differences taps them one after the other, quicker than a double click:
// each tap counts wherever the one before it landed.
void TouchTest::quickTaps()
{
    QFETCH(QString, window);
    QFETCH(QList<Place>, taps);
    QFETCH(QStringList, clicks);
    QFETCH(QStringList, marked);

    TForm* form = GameFixture::Window(window);
    QVERIFY(GameFixture::ShowAndActivate(form));
    QWindow* handle = form->windowHandle();
    ClickRecorder recorder(form);
    // No events are processed explicitly between taps, which keeps them close together. Each
    // release comes before the next press, as all taps reuse point id 0.
    for (const Place& tap : taps) {
        const QPoint at = form->Client()->mapTo(form, Resolve(form, tap));
        QTest::touchEvent(handle, screen_.get()).press(0, at, handle);
        QTest::touchEvent(handle, screen_.get()).release(0, at, handle);
    }
    QCoreApplication::processEvents();

    QCOMPARE(recorder.clicks, clicks);
    QCOMPARE(Marked(form), marked);
    // Counts marks, not clicks: a hot spot followed by Hodnocení gives two clicks but one found
    // difference.
    QCOMPARE(FoundCount(window), marked.size());
}

ROZDILY_TEST_MAIN(TouchTest)
#include "tst_touch.moc"
