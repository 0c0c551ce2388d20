// Play in both picture windows: marking hot spots, the evaluation, how labels paint, moving on to the second window.
#include "WindowProbes.h"
#include "support/GameFixture.h"
#include "support/TestMain.h"

#include "TImage.h"

using namespace Probes;

// Plays the game in both windows with simulated clicks and keys, then checks counts, captions,
// pixels, focus and visibility. A fresh GameFixture surrounds every test row, and the windows are
// reached through its static helpers or the global form pointers. Play() drives a window by a
// short script, while Shows() and NotEvaluated give the evaluation captions to expect afterwards.
// The painting tests compare grabbed images or count paint events, and movingOn() uses an event
// filter to see the state at the very moment the first window hides.
class PlayTest : public QObject {
    Q_OBJECT
private slots:
    // QtTest calls init() before every data row, so marks and counts of one row cannot leak into
    // the next.
    void init() { fixture_ = std::make_unique<GameFixture>(); }
    // The old fixture has to go here. The assignment in init() builds the new one before it
    // releases the old, so two would otherwise exist at once.
    void cleanup() { fixture_.reset(); }

    void evaluation_data();
    void evaluation();
    void secondPressChangesNothing_data();
    void secondPressChangesNothing();
    void secondWindowStartsAfresh();
    void markPainting_data();
    void markPainting();
    void sameTextChangesNothing_data();
    void sameTextChangesNothing();
    void movingOn_data();
    void movingOn();

private:
    // Null between cleanup() and the next init().
    std::unique_ptr<GameFixture> fixture_;
};

namespace {

// Plays a script of steps in a window: "8" … "12" click that hot spot's centre, "E" clicks
// "Hodnocení". After every step the window's count must equal its marked hot spots.
void Play(const QString& window, const QStringList& steps)
{
    TForm* form = GameFixture::Window(window);
    for (const QString& step : steps) {
        // "8" becomes "Label8", and "E" becomes "Button1", the evaluation button.
        const QString control = step == u"E" ? QStringLiteral("Button1") : QStringLiteral("Label") + step;
        GameFixture::Click(form, GameFixture::Control(form, control)->geometry().center());
        // On failure this returns from Play() alone. The calling test runs on unless it asks
        // QTest::currentTestFailed(), as evaluation() does.
        QCOMPARE(FoundCount(window), Marked(form).size());
    }
}

// One entry for each label in EvaluationNames, in the order that Shows() uses: caption, number,
// caption, number.
const QStringList NotEvaluated = { "", "", "", "" };

QStringList Shows(int found)
{
    // The two numbers add up to the five hot spots: Shows(3) expects "3" found and "2" not found.
    return { "Nalezené rozdíly:", QString::number(found), "Nenalezené rozdíly:", QString::number(5 - found) };
}

} // namespace

void PlayTest::evaluation_data()
{
    QTest::addColumn<QString>("window");
    QTest::addColumn<QStringList>("steps");
    QTest::addColumn<QStringList>("shown");
    // The number of marks at the end, which may exceed the number shown: the captions keep the
    // state of the last press of "Hodnocení".
    QTest::addColumn<int>("found");

    struct Row {
        const char* name;
        QStringList steps;
        QStringList shown;
        int found;
    };
    // In "stale twice over", 8 makes one mark and E shows 1 and 4. Then 9 and 10 bring the count
    // to three and the second 9 adds nothing, so the row ends with Shows(1) on display and 3
    // found.
    const Row rows[] = {
        { "nothing pressed", {}, NotEvaluated, 0 },
        { "hot spots found but not evaluated", { "8", "10" }, NotEvaluated, 2 },
        { "evaluated before any click", { "E" }, Shows(0), 0 },
        { "all five found", { "8", "9", "10", "11", "12", "E" }, Shows(5), 5 },
        { "all five found in another order", { "12", "10", "8", "11", "9", "E" }, Shows(5), 5 },
        { "one hot spot clicked three times", { "11", "11", "11", "E" }, Shows(1), 1 },
        { "stale after a further mark", { "E", "9" }, Shows(0), 1 },
        { "brought up to date by another press", { "E", "9", "E" }, Shows(1), 1 },
        { "stale twice over", { "8", "E", "9", "10", "9" }, Shows(1), 3 },
        { "up to date again", { "8", "E", "9", "10", "9", "E" }, Shows(3), 3 },
        { "evaluation does not count", { "E", "E", "E" }, Shows(0), 0 },
    };
    // The eleven scripts run in both windows, which makes 22 rows; the prefix keeps their names
    // apart.
    for (const char* window : { "Form2", "Form1" })
        for (const Row& row : rows)
            QTest::addRow("%s %s", QByteArray(window) == "Form2" ? "first" : "second", row.name)
                << window << row.steps << row.shown << row.found;
}

void PlayTest::evaluation()
{
    QFETCH(QString, window);
    QFETCH(QStringList, steps);
    QFETCH(QStringList, shown);
    QFETCH(int, found);

    TForm* form = GameFixture::Window(window);
    QVERIFY(GameFixture::ShowAndActivate(form));
    Play(window, steps);
    // Stops after a failure inside Play(), which would otherwise be followed by misleading ones
    // below.
    if (QTest::currentTestFailed())
        return;

    QCOMPARE(Captions(form, EvaluationNames), shown);
    QCOMPARE(FoundCount(window), found);
    QCOMPARE(Marked(form).size(), found);
    // The other window's play is untouched.
    const QString other = window == u"Form2" ? QStringLiteral("Form1") : QStringLiteral("Form2");
    // Each window has its own count, marks and captions, so play in one must leave the other at
    // its starting state.
    QCOMPARE(FoundCount(other), 0);
    QCOMPARE(Marked(GameFixture::Window(other)), QStringList());
    QCOMPARE(Captions(GameFixture::Window(other), EvaluationNames), NotEvaluated);
}

void PlayTest::secondPressChangesNothing_data()
{
    QTest::addColumn<QString>("window");
    // Steps played before the first evaluation; the test adds the "E" itself.
    QTest::addColumn<QStringList>("before");
    QTest::newRow("first, nothing found") << "Form2" << QStringList {};
    QTest::newRow("first, two found") << "Form2" << QStringList { "9", "12" };
    QTest::newRow("second, nothing found") << "Form1" << QStringList {};
    QTest::newRow("second, all found") << "Form1" << QStringList { "8", "9", "10", "11", "12" };
}

void PlayTest::secondPressChangesNothing()
{
    QFETCH(QString, window);
    QFETCH(QStringList, before);
    TForm* form = GameFixture::Window(window);
    QVERIFY(GameFixture::ShowAndActivate(form));
    Play(window, before + QStringList { "E" });
    // Grabbed before the counters are attached, so the paints it causes are not counted.
    const QImage once = Screen(form);

    // Nothing is repainted either: the texts are the ones the labels already have.
    std::vector<std::unique_ptr<EventCounter>> counters;
    for (const QString& name : EvaluationNames)
        counters.push_back(
            std::make_unique<EventCounter>(LabelOf(form, name), QList { QEvent::Paint, QEvent::Resize }));
    Play(window, { "E" });
    // Repaints are posted, not done at once. Without this the counts would be zero simply because
    // no paint had been delivered yet.
    QCoreApplication::processEvents();
    for (std::size_t i = 0; i < counters.size(); ++i) {
        QCOMPARE(counters[i]->Count(QEvent::Paint), 0);
        QCOMPARE(counters[i]->Count(QEvent::Resize), 0);
    }
    // Taken last: grabbing paints the labels itself.
    const QImage twice = Screen(form);
    QVERIFY2(once == twice, "the second press changed what the window shows");
}

void PlayTest::secondWindowStartsAfresh()
{
    TForm* first = Unit2::Form2;
    TForm* second = Unit1::Form1;
    QVERIFY(GameFixture::ShowAndActivate(first));
    Play("Form2", { "8", "9", "10", "11", "12", "E" });
    QCOMPARE(Captions(first, EvaluationNames), Shows(5));

    GameFixture::Click(first, GameFixture::Control(first, "Button2")->geometry().center());
    // The window system activates a window in its own time, so the test polls instead of checking
    // once.
    QTRY_VERIFY(second->isActiveWindow());
    QCOMPARE(Marked(second), QStringList());
    QCOMPARE(Captions(second, EvaluationNames), NotEvaluated);
    QCOMPARE(Unit1::FoundCount, 0);

    // Return presses "Hodnocení" without a click on it. The result must be Shows(0), not the 5
    // found in the first window.
    GameFixture::Key(second, Qt::Key_Return);
    QCOMPARE(Captions(second, EvaluationNames), Shows(0));
    // The first window keeps its own state.
    QCOMPARE(Unit2::FoundCount, 5);
    QCOMPARE(Marked(first), HotSpotNames);
}

void PlayTest::markPainting_data()
{
    QTest::addColumn<QString>("window");
    QTest::addColumn<QString>("hotSpot");
    for (const char* window : { "Form2", "Form1" })
        for (const QString& name : HotSpotNames)
            QTest::addRow("%s %s", QByteArray(window) == "Form2" ? "first" : "second", qPrintable(name))
                << window << name;
}

// The X stands centred at the top of its unchanged rectangle; everything else there shows
// the changed drawing below, as the picture area alone paints it.
void PlayTest::markPainting()
{
    QFETCH(QString, window);
    QFETCH(QString, hotSpot);
    TForm* form = GameFixture::Window(window);
    QVERIFY(GameFixture::ShowAndActivate(form));
    auto* image2 = qobject_cast<TImage*>(GameFixture::Control(form, "Image2"));

    TLabel* spot = LabelOf(form, hotSpot);
    const QRect stored = spot->geometry();
    // The label's rectangle is moved into the picture's own coordinates: a label at (120, 340)
    // over a picture at (100, 300) gives (20, 40). Grabbing the picture itself leaves out the
    // label, which is not its child.
    const QImage below = image2->grab(stored.translated(-image2->pos())).toImage();
    // Grabbing the client area includes its children, so here the label is painted over the
    // picture.
    const QImage unmarked = form->Client()->grab(stored).toImage();
    GameFixture::Click(form, stored.center());
    QCOMPARE(spot->Caption(), QStringLiteral("X"));
    QCOMPARE(spot->geometry(), stored);
    const QImage marked = form->Client()->grab(stored).toImage();
    // Images are measured in device pixels and widgets in logical ones, so equal sizes also
    // confirm a scale of 1. The pixel loops below rely on it to use the same x and y in both
    // images.
    QCOMPARE(marked.size(), stored.size());
    QCOMPARE(below.size(), stored.size());

    // Before the mark the whole rectangle shows the drawing, which has no red in it.
    for (int y = 0; y < unmarked.height(); ++y)
        for (int x = 0; x < unmarked.width(); ++x) {
            QCOMPARE(unmarked.pixelColor(x, y), below.pixelColor(x, y));
            const QColor c = below.pixelColor(x, y);
            // Equal red and green rule out a false find below: a drawing pixel with red above 200
            // has green above 200 too, never below 90.
            QCOMPARE(c.red(), c.green());
        }

    // The mark: strongly red pixels, and their bounding box.
    QRect box;
    for (int y = 0; y < marked.height(); ++y)
        for (int x = 0; x < marked.width(); ++x) {
            const QColor c = marked.pixelColor(x, y);
            // The thresholds take the full strokes and skip softened edge pixels, in which red
            // mixes with the drawing. The box can therefore be slightly smaller than the X.
            if (c.red() > 200 && c.green() < 90 && c.blue() < 60)
                box |= QRect(x, y, 1, 1);
        }
    QVERIFY2(!box.isEmpty(), "no X drawn");
    const int leftMargin = box.left();
    // right() is the last column inside the box, hence the extra 1: in a width of 20 a box from 3
    // to 16 leaves 3 on the left and 20 - 1 - 16 = 3 on the right.
    const int rightMargin = marked.width() - 1 - box.right();
    QVERIFY2(qAbs(leftMargin - rightMargin) <= 2,
        qPrintable(
            QStringLiteral("X spans x %1..%2 in a width of %3").arg(box.left()).arg(box.right()).arg(marked.width())));
    // Tahoma 24 px bold has a Windows ascent of 24 px: the X stands on that baseline, its
    // top a cap height (about 17 px) above it.
    QVERIFY2(qAbs(box.bottom() + 1 - 24) <= 1, qPrintable(QStringLiteral("X ends at row %1").arg(box.bottom())));
    // A baseline at 24 less a cap height of 17 puts the top near row 7; rows 4 to 9 allow for
    // differences in font rendering.
    QVERIFY2(box.top() >= 4 && box.top() <= 9, qPrintable(QStringLiteral("X starts at row %1").arg(box.top())));

    // Away from the strokes the drawing shows through: the label fills nothing.
    const QRect strokes = box.adjusted(-1, -1, 1, 1);
    // Counts the pixels compared outside the box, which is widened by one pixel for the soft
    // edges. Were there none, the loop would pass without having checked anything.
    int through = 0;
    for (int y = 0; y < marked.height(); ++y)
        for (int x = 0; x < marked.width(); ++x)
            if (!strokes.contains(x, y)) {
                QCOMPARE(marked.pixelColor(x, y), below.pixelColor(x, y));
                ++through;
            }
    QVERIFY(through > 0);
}

void PlayTest::sameTextChangesNothing_data()
{
    QTest::addColumn<QString>("window");
    QTest::addColumn<QString>("label");
    QTest::addColumn<QString>("text"); // set twice
    QTest::newRow("hot spot mark") << "Form2"
                                   << "Label8"
                                   << "X";
    QTest::newRow("hot spot empty") << "Form1"
                                    << "Label10"
                                    << "";
    QTest::newRow("instruction line") << "Form2"
                                      << "Label5"
                                      << "klikej na místa,";
    QTest::newRow("evaluation caption") << "Form1"
                                        << "Label15"
                                        << "Nenalezené rozdíly:";
    QTest::newRow("found number") << "Form2"
                                  << "Label14"
                                  << "3";
    QTest::newRow("empty evaluation label") << "Form2"
                                            << "Label16"
                                            << "";
}

void PlayTest::sameTextChangesNothing()
{
    QFETCH(QString, window);
    QFETCH(QString, label);
    QFETCH(QString, text);
    TForm* form = GameFixture::Window(window);
    QVERIFY(GameFixture::ShowAndActivate(form));
    TLabel* target = LabelOf(form, label);
    target->SetCaption(text);
    // Delivers the repaint of the first SetCaption() before the counter is attached, so that just
    // the second call is measured.
    QCoreApplication::processEvents();
    const QRect geometry = target->geometry();

    EventCounter counter(target, { QEvent::Paint, QEvent::Resize });
    target->SetCaption(text);
    QCoreApplication::processEvents();
    QCOMPARE(counter.Count(QEvent::Paint), 0);
    QCOMPARE(counter.Count(QEvent::Resize), 0);
    QCOMPARE(target->geometry(), geometry);

    // Another text does repaint: the counter sees what it should.
    target->SetCaption(text + QStringLiteral("5"));
    // Guards against a counter that never counts: "3" becomes "35" and the empty text becomes "5",
    // which must lead to a paint.
    QTRY_VERIFY(counter.Count(QEvent::Paint) > 0);
}

void PlayTest::movingOn_data()
{
    QTest::addColumn<QString>("how");
    QTest::newRow("mouse") << "mouse";
    QTest::newRow("Tab and Enter") << "enter";
    QTest::newRow("Tab and Space") << "space";
    QTest::newRow("after play in the first window") << "played";
}

namespace {

// Watches the first window: whether the second was already visible, and had painted its drawings, when the first hid,
// and whether the first shows again.
class FirstWindowWatch : public QObject {
public:
    // The watch lives on the stack of movingOn(); QObject drops an event filter when the filter
    // object is destroyed.
    explicit FirstWindowWatch(QWidget* first) { first->installEventFilter(this); }
    int hides = 0;
    int showsAfterHide = 0;
    bool secondVisibleAtHide = false;
    bool secondPaintedAtHide = false;

protected:
    bool eventFilter(QObject*, QEvent* event) override
    {
        // The state of the second window is sampled while the hide event is being delivered. By
        // the time the test could look for itself, the second window might have caught up and
        // hidden a wrong order.
        if (event->type() == QEvent::Hide) {
            // Counted before the show branch can apply, so shows from before the first hide are
            // ignored.
            ++hides;
            secondVisibleAtHide = Unit1::Form1->isVisible();
            // A picture area decodes its drawing when it first paints.
            secondPaintedAtHide = Unit1::Form1->Image2->Picture()->Graphic()->Decoded();
        } else if (event->type() == QEvent::Show && hides > 0) {
            ++showsAfterHide;
        }
        // False passes the event on, so watching does not change how the window behaves.
        return false;
    }
};

} // namespace

void PlayTest::movingOn()
{
    QFETCH(QString, how);
    TForm* first = Unit2::Form2;
    TForm* second = Unit1::Form1;
    QVERIFY(GameFixture::ShowAndActivate(first));
    // Attached once the window is up, so the watch records what follows from the button press.
    FirstWindowWatch watch(first);

    if (how == u"mouse") {
        GameFixture::Click(first, GameFixture::Control(first, "Button2")->geometry().center());
    } else if (how == u"played") {
        Play("Form2", { "8", "E", "10" });
        GameFixture::Click(first, GameFixture::Control(first, "Button2")->geometry().center());
    } else {
        // Tab takes the focus to the button that moves on, and the key then presses it without the
        // mouse.
        GameFixture::Key(first, Qt::Key_Tab);
        GameFixture::Key(first, how == u"enter" ? Qt::Key_Return : Qt::Key_Space);
    }

    QTRY_VERIFY(second->isActiveWindow());
    // The first window hides once the second has painted, a moment after the press.
    QTRY_COMPARE(watch.hides, 1);
    QVERIFY2(watch.secondVisibleAtHide, "the first window hid before the second was visible");
    QVERIFY2(watch.secondPaintedAtHide, "the first window hid before the second had painted its drawings");
    QVERIFY(!first->isVisible());
    // The hidden first window remains the main form, and its hiding must not end the program.
    QCOMPARE(Application->MainForm(), first);
    QVERIFY(!Application->Terminated());
    QCOMPARE(QGuiApplication::focusWindow(), second->windowHandle());
    QCOMPARE(QApplication::focusWidget(), GameFixture::Control(second, "Button1"));

    // Minimising and restoring the program brings back the second window alone, with the
    // focus where it was.
    GameFixture::Key(second, Qt::Key_Tab);
    // Moves the focus off Button1, where it starts. After the restore, Button2 then proves that
    // the focus was kept and not merely set anew.
    QCOMPARE(QApplication::focusWidget(), GameFixture::Control(second, "Button2"));
    GameFixture::MinimizeAndRestore();
    QVERIFY(!first->isVisible());
    QTRY_VERIFY(second->isActiveWindow());
    QVERIFY(second->isVisible());
    QVERIFY(!second->isMinimized());
    QVERIFY(!first->isVisible());
    // isVisible() sees just the present moment; this count also catches a first window that
    // appeared briefly during the restore and hid again.
    QCOMPARE(watch.showsAfterHide, 0);
    QCOMPARE(QApplication::focusWidget(), GameFixture::Control(second, "Button2"));

    // Twice over, as a restless player might.
    GameFixture::MinimizeAndRestore(2);
    // Two rounds in a row must end as one does, with the second window active and the first never
    // shown.
    QTRY_VERIFY(second->isActiveWindow());
    QVERIFY(!second->isMinimized());
    QVERIFY(!first->isVisible());
    QCOMPARE(watch.showsAfterHide, 0);
}

ROZDILY_TEST_MAIN(PlayTest)
#include "tst_play.moc"
