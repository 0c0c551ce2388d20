// The windows on a desktop of two monitors whose window system reports a frame: their size, the work area, the monitor
// the second window opens on, and the order of showing and hiding when the player moves on.
#include "WindowProbes.h"
#include "support/GameFixture.h"
#include "support/TestMain.h"

#include "TImage.h"

#include <QScreen>
#include <QScrollBar>
#include <QWindow>

using namespace Probes;

class DesktopsTest : public QObject {
    Q_OBJECT
private slots:
    void initTestCase();
    void init() { fixture_ = std::make_unique<GameFixture>(); }
    void cleanup() { fixture_.reset(); }

    void outerSizeWhereTheFrameIsKnown();
    void fitsTheWorkArea_data();
    void fitsTheWorkArea();
    void secondWindowOpensOnTheFirstsMonitor_data();
    void secondWindowOpensOnTheFirstsMonitor();
    void secondWindowOpensWhereTheFirstStands_data();
    void secondWindowOpensWhereTheFirstStands();
    void secondWindowOpensWithTheFirstsFrame();
    void firstWindowHidesOnceTheSecondPainted();
    void replacedWindowHidesAlsoWhenTheNextNeverShows();
    void endingWhileTheSecondOpens_data();
    void endingWhileTheSecondOpens();

private:
    std::unique_ptr<GameFixture> fixture_;
};

namespace {

// The test's screens (screens/two-monitors.json): a large monitor and a small one beside it.
QScreen* Large()
{
    return QGuiApplication::screens().value(0);
}

QScreen* Small()
{
    return QGuiApplication::screens().value(1);
}

// Puts a window that has not been shown yet onto a monitor, as a window manager would.
void PlaceOn(TForm* form, QScreen* screen)
{
    form->move(screen->availableGeometry().topLeft() + QPoint(20, 0));
}

// What happens around moving on, in order.
class Record : public QObject {
public:
    QStringList events;

    Record(TForm* first, TForm* second)
        : first_(first)
        , second_(second)
        , drawing_(second->Client()->findChild<TImage*>("Image1"))
    {
        // On the application: the second window's native window is made only as it is shown.
        qApp->installEventFilter(this);
    }

protected:
    bool eventFilter(QObject* watched, QEvent* event) override
    {
        const QString name = watched == first_                         ? "first"
            : watched == second_ || watched == second_->windowHandle() ? "second"
            : watched == drawing_                                      ? "second's drawing"
                                                                       : QString();
        if (name.isEmpty())
            return false;
        switch (event->type()) {
        case QEvent::Show:
        case QEvent::Hide:
            if (watched->isWidgetType() && static_cast<QWidget*>(watched)->isWindow())
                events << name + (event->type() == QEvent::Show ? " shown" : " hidden");
            break;
        case QEvent::Expose:
            if (static_cast<QWindow*>(watched)->isExposed())
                events << name + " exposed";
            break;
        case QEvent::Paint:
            if (watched == drawing_ && !events.contains(name + " painted"))
                events << name + " painted";
            break;
        default:
            break;
        }
        return false;
    }

private:
    TForm* first_;
    TForm* second_;
    TImage* drawing_;
};

// The size a window has when it is first shown.
class ShownSize : public QObject {
public:
    ShownSize(QWidget* window, QSize* size)
        : window_(window)
        , size_(size)
    {
        window_->installEventFilter(this);
    }

protected:
    bool eventFilter(QObject* watched, QEvent* event) override
    {
        if (watched == window_ && event->type() == QEvent::Show && !size_->isValid())
            *size_ = window_->size();
        return false;
    }

private:
    QWidget* window_;
    QSize* size_;
};

void PressNext()
{
    GameFixture::Click(Unit2::Form2, GameFixture::Control(Unit2::Form2, "Button2")->geometry().center());
}

} // namespace

void DesktopsTest::initTestCase()
{
    QCOMPARE(QGuiApplication::screens().size(), 2);
    QCOMPARE(Large()->availableGeometry(), QRect(0, 0, 1280, 1024));
    QCOMPARE(Small()->availableGeometry(), QRect(1280, 0, 1024, 600));
}

void DesktopsTest::outerSizeWhereTheFrameIsKnown()
{
    for (TForm* form : { static_cast<TForm*>(Unit2::Form2), static_cast<TForm*>(Unit1::Form1) }) {
        PlaceOn(form, Large());
        QVERIFY(GameFixture::ShowAndActivate(form));
        QCOMPARE(form->windowHandle()->frameMargins(), QMargins(2, 2, 2, 2));
        // The frame is part of the stored size.
        QTRY_COMPARE(form->frameGeometry().size(), QSize(662, 764));
        QCOMPARE(form->size(), QSize(658, 760));
        QVERIFY(!form->verticalScrollBar()->isVisible());
        QVERIFY(!form->horizontalScrollBar()->isVisible());
        form->SetVisible(false);
    }
}

void DesktopsTest::fitsTheWorkArea_data()
{
    QTest::addColumn<bool>("small");
    QTest::addColumn<QSize>("outer"); // without the width of a vertical scroll bar
    QTest::newRow("stored size where it fits") << false << QSize(662, 764);
    // Wider by the scroll bar, which then takes nothing of the content's width.
    QTest::newRow("cut to a monitor 600 high") << true << QSize(662, 600);
}

void DesktopsTest::fitsTheWorkArea()
{
    QFETCH(bool, small);
    QFETCH(QSize, outer);
    TForm* form = Unit2::Form2;
    QScreen* screen = small ? Small() : Large();
    PlaceOn(form, screen);
    QVERIFY(GameFixture::ShowAndActivate(form));
    QCOMPARE(form->screen(), screen);
    const int bar = small ? form->verticalScrollBar()->sizeHint().width() : 0;
    QTRY_COMPARE(form->frameGeometry().size(), outer + QSize(bar, 0));
    QVERIFY(screen->availableGeometry().contains(form->frameGeometry()));
    // A window cut short scrolls its controls, as any window too small for them does.
    QCoreApplication::processEvents();
    QCOMPARE(form->verticalScrollBar()->isVisible(), small);
    QVERIFY(!form->horizontalScrollBar()->isVisible());
    QCOMPARE(GameFixture::Control(form, "Image2")->geometry(), QRect(0, 360, 481, 361));
}

void DesktopsTest::secondWindowOpensOnTheFirstsMonitor_data()
{
    QTest::addColumn<bool>("small");
    QTest::addColumn<bool>("otherActive"); // a window of the program that is no picture window is active
    QTest::newRow("first on the large monitor") << false << false;
    QTest::newRow("first on the small monitor") << true << false;
    QTest::newRow("first on the small monitor, another window active") << true << true;
}

void DesktopsTest::secondWindowOpensOnTheFirstsMonitor()
{
    QFETCH(bool, small);
    QFETCH(bool, otherActive);
    QScreen* screen = small ? Small() : Large();
    TForm* first = Unit2::Form2;
    TForm* second = Unit1::Form1;
    PlaceOn(first, screen);
    QVERIFY(GameFixture::ShowAndActivate(first));
    QCOMPARE(first->screen(), screen);

    QWidget other;
    if (otherActive) {
        other.resize(100, 100);
        other.move(Large()->geometry().topLeft());
        other.show();
        other.activateWindow();
        QVERIFY(QTest::qWaitForWindowActive(&other));
        QCOMPARE(other.screen(), Large());
    }
    // Called as the press would call it: on the small monitor the button lies below the cut.
    Unit2::Form2->Button2Click(nullptr);
    QVERIFY(QTest::qWaitForWindowExposed(second));
    QTRY_VERIFY(!first->isVisible());
    QCOMPARE(second->screen(), screen);
    QTRY_VERIFY(screen->availableGeometry().contains(second->frameGeometry()));
    QCOMPARE(second->frameGeometry().height(), small ? 600 : 764);
}

void DesktopsTest::secondWindowOpensWhereTheFirstStands_data()
{
    QTest::addColumn<bool>("small");
    QTest::addColumn<QPoint>("offset"); // where the first window is moved, from its monitor's work area
    QTest::addColumn<bool>("inPlace"); // else the second opens in the work area's corner
    QTest::newRow("first in the large monitor's corner") << false << QPoint(0, 0) << true;
    QTest::newRow("first moved right and down") << false << QPoint(217, 143) << true;
    QTest::newRow("first on the small monitor") << true << QPoint(35, 0) << true;
    // Beyond the work area's corner the second window would open with its caption out of reach.
    QTest::newRow("first's corner above the work area") << false << QPoint(40, -20) << false;
}

void DesktopsTest::secondWindowOpensWhereTheFirstStands()
{
    QFETCH(bool, small);
    QFETCH(QPoint, offset);
    QFETCH(bool, inPlace);
    const QRect area = (small ? Small() : Large())->availableGeometry();
    TForm* first = Unit2::Form2;
    TForm* second = Unit1::Form1;
    first->move(area.topLeft() + offset);
    QVERIFY(GameFixture::ShowAndActivate(first));
    // Sized once its frame is known: the stored width, and on the small monitor its scroll bar's.
    QTRY_VERIFY(first->frameGeometry().width() >= 662);
    const QPoint stood = first->frameGeometry().topLeft();
    QCOMPARE(area.contains(stood), inPlace);

    // Called as the press would call it: on the small monitor the button lies below the cut.
    Unit2::Form2->Button2Click(nullptr);
    QVERIFY(QTest::qWaitForWindowExposed(second));
    QTRY_VERIFY(!first->isVisible());
    QCOMPARE(second->frameGeometry().topLeft(), inPlace ? stood : area.topLeft());
}

void DesktopsTest::secondWindowOpensWithTheFirstsFrame()
{
    TForm* first = Unit2::Form2;
    TForm* second = Unit1::Form1;
    PlaceOn(first, Large());
    QVERIFY(GameFixture::ShowAndActivate(first));
    QTRY_COMPARE(first->frameGeometry().size(), QSize(662, 764));
    // The frame the first window was given is the second's from the start: it is shown at its
    // size, not resized once its own frame is known.
    QSize sizeWhenShown;
    ShownSize probe(second, &sizeWhenShown);
    PressNext();
    QVERIFY(QTest::qWaitForWindowExposed(second));
    QCOMPARE(sizeWhenShown, QSize(658, 760));
}

void DesktopsTest::firstWindowHidesOnceTheSecondPainted()
{
    TForm* first = Unit2::Form2;
    TForm* second = Unit1::Form1;
    PlaceOn(first, Large());
    QVERIFY(GameFixture::ShowAndActivate(first));
    Record record(first, second);

    PressNext();
    // The press is handled: the second window is shown, the first is no longer visible to the
    // program but stays on the screen until the second has painted its first frame.
    QVERIFY(second->isVisible());
    QVERIFY(!first->Visible());
    QVERIFY(first->isVisible());
    QCOMPARE(Application->MainForm(), first);

    QTRY_VERIFY(!first->isVisible());
    QCOMPARE(
        record.events, (QStringList { "second shown", "second exposed", "second's drawing painted", "first hidden" }));
    QTRY_VERIFY(second->isActiveWindow());
    QCOMPARE(QApplication::focusWidget(), GameFixture::Control(second, "Button1"));
    QVERIFY(!Application->Terminated());
}

namespace {

// Keeps a window from ever being exposed, as a compositor may for a window on a hidden workspace.
class SwallowExposes : public QObject {
protected:
    bool eventFilter(QObject*, QEvent* event) override { return event->type() == QEvent::Expose; }
};

} // namespace

void DesktopsTest::replacedWindowHidesAlsoWhenTheNextNeverShows()
{
    TForm* first = Unit2::Form2;
    TForm* second = Unit1::Form1;
    QVERIFY(GameFixture::ShowAndActivate(first));
    second->SetVisible(true);
    SwallowExposes swallow;
    second->windowHandle()->installEventFilter(&swallow); // before any expose is delivered
    first->SetVisible(false);
    // Without the second's expose the first stays a while, as it would for a slow compositor.
    QTest::qWait(100);
    QVERIFY(first->isVisible());
    // The first does not stay on the screen for good.
    QTRY_VERIFY_WITH_TIMEOUT(!first->isVisible(), 10000);
    QVERIFY(second->isVisible());
}

void DesktopsTest::endingWhileTheSecondOpens_data()
{
    QTest::addColumn<QString>("how");
    QTest::addColumn<bool>("ends");
    QTest::newRow("Konec") << "konec" << true;
    QTest::newRow("closing the second window") << "close-second" << true;
    QTest::newRow("closing the first window") << "close-first" << true;
    QTest::newRow("Další obrázek pressed twice") << "next-again" << false;
}

void DesktopsTest::endingWhileTheSecondOpens()
{
    QFETCH(QString, how);
    QFETCH(bool, ends);
    TForm* first = Unit2::Form2;
    TForm* second = Unit1::Form1;
    QVERIFY(GameFixture::ShowAndActivate(first));
    PressNext();
    // Before the second window has been exposed:
    QVERIFY(first->isVisible());
    if (how == u"konec")
        Unit1::Form1->Button2Click(nullptr);
    else if (how == u"close-second")
        second->Close();
    else if (how == u"close-first")
        first->Close();
    else
        PressNext();
    QCOMPARE(Application->Terminated(), ends);
    if (!ends) {
        // Nothing came twice: the first hides once, the second stays.
        QTRY_VERIFY(!first->isVisible());
        QVERIFY(second->isVisible());
        return;
    }
    // The end sequence, as the message loop would run it once stopped: whatever ended the
    // program, no window is left waiting for another.
    QCOMPARE(Application->Run(), 0);
    QVERIFY(!Application->Terminated());
    QCOMPARE(Unit2::Form2, nullptr);
    QCOMPARE(Unit1::Form1, nullptr);
    QCoreApplication::processEvents();
}

ROZDILY_TEST_MAIN(DesktopsTest)
#include "tst_desktops.moc"
