// Mouse and key input of both picture windows: which control a click reaches, what is a click, the keys, scrolling.
#include "WindowProbes.h"
#include "support/GameFixture.h"
#include "support/GoldenHotSpots.h"
#include "support/TestMain.h"

#include <QProxyStyle>
#include <QScrollBar>
#include <QStyleOptionButton>
#include <QWindow>

using namespace Probes;

// Drives both picture windows with synthetic mouse and key events and checks the outcome by the
// recorded clicks, the marked hot spots and their count, the evaluation texts or a screenshot.
// Each slot takes its rows from its _data partner, whose column names must match the QFETCH names
// in the slot. A slot picks the window and shows and activates it; where clicks matter it then
// attaches a ClickRecorder, so the recorded list starts with the gesture under test. Points are in
// client coordinates, the ones the controls are laid out in, and are mapped to the window where
// QTest is called directly.
class InputTest : public QObject {
    Q_OBJECT
private slots:
    // Qt Test calls init before each data row, not once per slot, so a mark or an evaluation made
    // by one row cannot reach the next.
    void init() { fixture_ = std::make_unique<GameFixture>(); }
    // Destroys the fixture before the next init. Without this the assignment there would build a
    // second fixture while the first was still alive.
    void cleanup() { fixture_.reset(); }

    void hitRule_data();
    void hitRule();
    void hitSkipsHiddenAndDisabled_data();
    void hitSkipsHiddenAndDisabled();
    void clickRule_data();
    void clickRule();
    void keyboard_data();
    void keyboard();
    void focusedButtonDrawnAsDefault_data();
    void focusedButtonDrawnAsDefault();
    void scrollBars_data();
    void scrollBars();
    void scrollingMovesPicturesAndHotSpotsTogether_data();
    void scrollingMovesPicturesAndHotSpotsTogether();

private:
    std::unique_ptr<GameFixture> fixture_;
};

namespace {

// The hot-spot rectangles as the golden table gives them, independent of the documents.
template <class Each> void ForEachHotSpot(Each each)
{
    // Called without a window name, the table yields the spots of both windows, so the window is
    // handed on with each spot.
    for (const GoldenHotSpot& spot : GoldenHotSpots())
        each(spot.window, spot);
}

// A place on the lower drawing that lies under no hot spot in either window.
const QPoint FreeOnImage2(5, 715);
// Image1 covers x 0 to 480 and y 0 to 360, so this is near its top-left corner.
const QPoint OnImage1(5, 5);
// Lies between the pictures, which end at x = 480, and the second button, which starts at x = 512,
// so no control is there to take the click.
const QPoint BareWindow(490, 700);

} // namespace

// Builds the rows from the edges of each hot spot. The rectangle is half-open: left and top belong
// to it, left + width and top + height are the first pixels outside. Both sides of each edge are
// tested, so an error of one pixel in either direction fails a row.
void InputTest::hitRule_data()
{
    QTest::addColumn<QString>("window");
    QTest::addColumn<QPoint>("point");
    QTest::addColumn<QString>("hit"); // the label that takes the click; empty for a picture or the bare window
    QTest::addColumn<bool>("marks"); // whether that label is a hot spot the click marks

    ForEachHotSpot([](const QString& window, const GoldenHotSpot& spot) {
        const QRect r = spot.rect;
        const char* w = window == u"Form2" ? "first" : "second";
        // Kept in a local because addRow formats plain char strings: the bytes behind constData()
        // must outlive the calls below.
        const QByteArray name = spot.name.toLatin1();
        QTest::addRow("%s %s top-left pixel", w, name.constData()) << window << r.topLeft() << spot.name << true;
        // The bottom-right pixel of the first window's Label8 belongs to Label9 (its own row).
        if (!(window == u"Form2" && spot.name == u"Label8"))
            QTest::addRow("%s %s bottom-right pixel", w, name.constData())
                << window << QPoint(r.x() + r.width() - 1, r.y() + r.height() - 1) << spot.name << true;
        QTest::addRow("%s %s x = left + width", w, name.constData())
            << window << QPoint(r.x() + r.width(), r.y()) << "" << false;
        QTest::addRow("%s %s y = top + height", w, name.constData())
            << window << QPoint(r.x(), r.y() + r.height()) << "" << false;
        // The lower drawing starts at y = 360, so subtracting 360 gives the same spot on the upper
        // one. Pointing out a difference there must not count.
        QTest::addRow("%s %s on the upper drawing, top-left", w, name.constData())
            << window << QPoint(r.x(), r.y() - 360) << "" << false;
        QTest::addRow("%s %s on the upper drawing, centre", w, name.constData())
            << window << QPoint(r.x() + r.width() / 2, r.y() - 360 + r.height() / 2) << "" << false;
    });
    // This pixel is the bottom-right corner of Label8 and also lies inside Label9. Label9 is
    // created later and therefore lies on top, so it takes the click and is the one marked.
    QTest::newRow("first (80, 464) shared by Label8 and Label9") << "Form2" << QPoint(80, 464) << "Label9" << true;

    for (const char* window : { "Form2", "Form1" }) {
        const char* w = QByteArray(window) == "Form2" ? "first" : "second";
        // The evaluation labels before any evaluation, at their stored places and where their
        // texts will later stand: the labels take the click and nothing happens.
        QTest::addRow("%s Label13 area", w) << window << QPoint(504, 456) << "Label13" << false;
        // An empty Label13 is 5 pixels wide and covers x 504 to 508, so x = 560 misses it. Label15
        // covers 501 to 505 in the same way, and x = 580 misses that one.
        QTest::addRow("%s Label13 future text", w) << window << QPoint(560, 465) << "" << false;
        QTest::addRow("%s Label14 area", w) << window << QPoint(555, 490) << "Label14" << false;
        // The last pixel of Label15 on both axes: 501 + 5 - 1 = 505 and 528 + 19 - 1 = 546. The
        // Label16 row does the same with 552 + 8 - 1 = 559 and 560 + 33 - 1 = 592.
        QTest::addRow("%s Label15 area", w) << window << QPoint(505, 546) << "Label15" << false;
        QTest::addRow("%s Label15 future text", w) << window << QPoint(580, 540) << "" << false;
        QTest::addRow("%s Label16 area", w) << window << QPoint(559, 592) << "Label16" << false;
        QTest::addRow("%s lower drawing, no hot spot", w) << window << FreeOnImage2 << "" << false;
        // The last pixel of Image2, which is 481 by 361 at (0, 360): x = 480 and y = 360 + 361 - 1
        // = 720.
        QTest::addRow("%s lower drawing, bottom-right pixel", w) << window << QPoint(480, 720) << "" << false;
        QTest::addRow("%s upper drawing", w) << window << OnImage1 << "" << false;
        QTest::addRow("%s instruction line", w) << window << QPoint(530, 120) << "Label1" << false;
        QTest::addRow("%s bare window", w) << window << BareWindow << "" << false;
    }
}

// Sends one click and compares the state before and after. Marks, count and evaluation texts are
// checked apart from the recorded click, because a label such as Label1 can take a click that has
// no effect.
void InputTest::hitRule()
{
    QFETCH(QString, window);
    QFETCH(QPoint, point);
    QFETCH(QString, hit);
    QFETCH(bool, marks);

    TForm* form = GameFixture::Window(window);
    QVERIFY(GameFixture::ShowAndActivate(form));
    ClickRecorder recorder(form);
    // Taken once the window is shown and active and before the click, so that activation itself
    // does not count as a change.
    const QImage before = Screen(form);
    const QStringList evaluation = Captions(form, EvaluationNames);

    GameFixture::Click(form, point);

    // The whole list is compared, so a click that reached two overlapping labels, or the same
    // label twice, fails as well.
    QCOMPARE(recorder.clicks, hit.isEmpty() ? QStringList() : QStringList { hit });
    // Holds for hits too: marking a hot spot must not fill in the evaluation, which waits for its
    // button.
    QCOMPARE(Captions(form, EvaluationNames), evaluation);
    if (marks) {
        QCOMPARE(Marked(form), QStringList { hit });
        QCOMPARE(FoundCount(window), 1);
    } else {
        QCOMPARE(Marked(form), QStringList());
        QCOMPARE(FoundCount(window), 0);
        // The captions could stay the same while something else is drawn, so a click without
        // effect must leave the picture identical pixel for pixel.
        QVERIFY2(Screen(form) == before, "the click changed what the window shows");
    }
}

// An empty change leaves both labels as they are. That row proves Label9 wins at first, without
// which the other two would say nothing about the fallback to Label8.
void InputTest::hitSkipsHiddenAndDisabled_data()
{
    QTest::addColumn<QString>("change");
    QTest::addColumn<QString>("marks");
    QTest::newRow("both as laid out") << ""
                                      << "Label9";
    QTest::newRow("Label9 disabled") << "disable"
                                     << "Label8";
    QTest::newRow("Label9 hidden") << "hide"
                                   << "Label8";
}

// A control counts for the hit rule only while visible and enabled: the one below then gets the click.
void InputTest::hitSkipsHiddenAndDisabled()
{
    QFETCH(QString, change);
    QFETCH(QString, marks);
    // Of the two windows, this is the one in which the two hot spots overlap, at the single pixel
    // clicked below.
    TForm* form = Unit2::Form2;
    QVERIFY(GameFixture::ShowAndActivate(form));
    TLabel* label9 = LabelOf(form, "Label9");
    if (change == u"disable")
        label9->setEnabled(false);
    if (change == u"hide")
        label9->setVisible(false);
    ClickRecorder recorder(form);

    GameFixture::Click(form, { 80, 464 });

    QCOMPARE(recorder.clicks, QStringList { marks });
}

namespace {

// The mouse sequences that clickRule() can play. The values travel through the test table as int,
// and the switch there turns each one into events.
enum Gesture {
    PlainClick,
    PressMoveOutRelease,
    PressMoveOutBackRelease,
    PressMoveToOtherSpotRelease,
    PressOnImage2ReleaseInside,
    PressOnImage1ReleaseInside,
    PressOnBareWindowReleaseInside,
    PressOnOtherSpotReleaseInside,
    DoubleClick,
    RightClick,
    MiddleClick,
    RightClickDuringLeftPress,
};

} // namespace

// Combines each gesture with one hot spot of each window. A gesture that counts expects exactly
// one entry in the click list, so a double click has to report one click, not two.
void InputTest::clickRule_data()
{
    QTest::addColumn<QString>("window");
    QTest::addColumn<QString>("target");
    QTest::addColumn<QString>("other"); // another hot spot of the same window
    QTest::addColumn<int>("gesture");
    QTest::addColumn<QStringList>("clicks");

    struct Row {
        const char* name;
        Gesture gesture;
        bool clicks;
    };
    const Row rows[] = {
        { "plain click", PlainClick, true },
        { "press, move out, release", PressMoveOutRelease, false },
        { "press, move out and back, release", PressMoveOutBackRelease, true },
        { "press, move to another hot spot, release", PressMoveToOtherSpotRelease, false },
        { "press on the lower drawing, release inside", PressOnImage2ReleaseInside, false },
        { "press on the upper drawing, release inside", PressOnImage1ReleaseInside, false },
        { "press on the bare window, release inside", PressOnBareWindowReleaseInside, false },
        { "press on another hot spot, release inside", PressOnOtherSpotReleaseInside, false },
        { "double click", DoubleClick, true },
        { "right button", RightClick, false },
        { "middle button", MiddleClick, false },
        { "right click while the left is held", RightClickDuringLeftPress, true },
    };
    // The target is the spot under test. The other one must be a different hot spot of the same
    // window, because two gestures start or end on it.
    const struct {
        const char* window;
        const char* target;
        const char* other;
    } places[] = { { "Form2", "Label10", "Label12" }, { "Form1", "Label11", "Label8" } };
    for (const auto& place : places)
        for (const Row& row : rows)
            QTest::addRow("%s %s", QByteArray(place.window) == "Form2" ? "first" : "second", row.name)
                << place.window << place.target << place.other << int(row.gesture)
                << (row.clicks ? QStringList { place.target } : QStringList());

    // The buttons follow the same press-and-release rule.
    QTest::newRow("Hodnocení plain click") << "Form2"
                                           << "Button1"
                                           << "Label12" << int(PlainClick) << QStringList { "Button1" };
    // Label12 fills the column for the other control in the button rows, but none of their
    // gestures goes there.
    QTest::newRow("Hodnocení press, move out, release") << "Form2"
                                                        << "Button1"
                                                        << "Label12" << int(PressMoveOutRelease) << QStringList();
    QTest::newRow("Hodnocení press outside, release inside")
        << "Form2"
        << "Button1"
        << "Label12" << int(PressOnBareWindowReleaseInside) << QStringList();
    QTest::newRow("Hodnocení right button") << "Form2"
                                            << "Button1"
                                            << "Label12" << int(RightClick) << QStringList();
}

// Plays the gesture and then checks the rule that a click needs both the press and the release of
// the left button on the same control. What happens in between, such as leaving the control and
// coming back, does not matter.
void InputTest::clickRule()
{
    QFETCH(QString, window);
    QFETCH(QString, target);
    QFETCH(QString, other);
    QFETCH(int, gesture);
    QFETCH(QStringList, clicks);

    TForm* form = GameFixture::Window(window);
    QVERIFY(GameFixture::ShowAndActivate(form));
    QWindow* handle = form->windowHandle();
    const QWidget* control = GameFixture::Control(form, target);
    const QPoint inside = control->geometry().center();
    const QPoint otherInside = GameFixture::Control(form, other)->geometry().center();
    // QTest's mouse calls on a QWindow take positions in the window, while the points here are
    // relative to the client widget that holds the controls.
    auto at = [form](QPoint point) { return form->Client()->mapTo(form, point); };
    ClickRecorder recorder(form);

    // Presses at the first point, visits the path in order and releases at its last point. For
    // "out and back" the path is FreeOnImage2, then inside, so the release lands where the press
    // was.
    auto pressMoveRelease = [&](QPoint from, QList<QPoint> path) {
        GameFixture::Press(form, from);
        for (QPoint point : path)
            QTest::mouseMove(handle, at(point));
        GameFixture::Release(form, path.isEmpty() ? from : path.last());
    };
    switch (gesture) {
    case PlainClick:
        GameFixture::Click(form, inside);
        break;
    case PressMoveOutRelease:
        pressMoveRelease(inside, { FreeOnImage2 });
        break;
    case PressMoveOutBackRelease:
        pressMoveRelease(inside, { FreeOnImage2, inside });
        break;
    case PressMoveToOtherSpotRelease:
        pressMoveRelease(inside, { otherInside });
        break;
    case PressOnImage2ReleaseInside:
        pressMoveRelease(FreeOnImage2, { inside });
        break;
    case PressOnImage1ReleaseInside:
        pressMoveRelease(OnImage1, { inside });
        break;
    case PressOnBareWindowReleaseInside:
        pressMoveRelease(BareWindow, { inside });
        break;
    case PressOnOtherSpotReleaseInside:
        pressMoveRelease(otherInside, { inside });
        break;
    // Goes through the fixture's own double click, as the event order of a double click differs
    // from that of two separate clicks.
    case DoubleClick:
        GameFixture::DoubleClick(form, inside);
        break;
    case RightClick:
        // The fixture numbers the buttons: 2 is the right one here and 3, below, the middle one.
        GameFixture::Press(form, inside, 2);
        GameFixture::Release(form, inside, 2);
        break;
    case MiddleClick:
        GameFixture::Press(form, inside, 3);
        GameFixture::Release(form, inside, 3);
        break;
    // The right button goes down and up while the left is still held. The left press must survive
    // this, so the final release yields one click, and the right button adds none.
    case RightClickDuringLeftPress:
        GameFixture::Press(form, inside);
        QTest::mousePress(handle, Qt::RightButton, {}, at(inside));
        QTest::mouseRelease(handle, Qt::RightButton, {}, at(inside));
        GameFixture::Release(form, inside);
        break;
    }

    QCOMPARE(recorder.clicks, clicks);
    // The counter and the visible marks are kept in step whatever the gesture was, also when both
    // stay at zero.
    QCOMPARE(FoundCount(window), Marked(form).size());
    // A hot spot shows its click by being marked. For Button1 the sign is the text in Label13,
    // which is filled by an evaluation and stays empty without one.
    if (target.startsWith(u"Label"))
        QCOMPARE(Marked(form), clicks);
    else
        QCOMPARE(LabelOf(form, "Label13")->Caption().isEmpty(), clicks.isEmpty());
}

// Each row starts with the focus on Button1. A key can press that button, move the focus to
// Button2 or do nothing, so no row sets both flags. Enter counts with no modifier or with the
// keypad one alone; with Shift, Ctrl or Alt it must do nothing.
void InputTest::keyboard_data()
{
    QTest::addColumn<QString>("window");
    QTest::addColumn<int>("key");
    QTest::addColumn<int>("modifiers");
    QTest::addColumn<bool>("evaluates"); // presses "Hodnocení"
    QTest::addColumn<bool>("moves"); // moves the focus to the other button

    struct Row {
        const char* name;
        Qt::Key key;
        Qt::KeyboardModifiers modifiers;
        bool evaluates;
        bool moves;
    };
    const Row rows[] = {
        { "Enter", Qt::Key_Return, Qt::NoModifier, true, false },
        { "keypad Enter", Qt::Key_Enter, Qt::KeypadModifier, true, false },
        { "Space", Qt::Key_Space, Qt::NoModifier, true, false },
        { "Shift+Enter", Qt::Key_Return, Qt::ShiftModifier, false, false },
        { "Ctrl+Enter", Qt::Key_Return, Qt::ControlModifier, false, false },
        { "Alt+Enter", Qt::Key_Return, Qt::AltModifier, false, false },
        { "Ctrl+Shift+Enter", Qt::Key_Return, Qt::ControlModifier | Qt::ShiftModifier, false, false },
        { "Tab", Qt::Key_Tab, Qt::NoModifier, false, true },
        { "Shift+Tab", Qt::Key_Tab, Qt::ShiftModifier, false, true },
        { "Backtab", Qt::Key_Backtab, Qt::ShiftModifier, false, true },
        { "Left", Qt::Key_Left, Qt::NoModifier, false, true },
        { "Right", Qt::Key_Right, Qt::NoModifier, false, true },
        { "Up", Qt::Key_Up, Qt::NoModifier, false, true },
        { "Down", Qt::Key_Down, Qt::NoModifier, false, true },
        { "Escape", Qt::Key_Escape, Qt::NoModifier, false, false },
        // No text holds an access key.
        { "Alt+H", Qt::Key_H, Qt::AltModifier, false, false },
        { "Alt+D", Qt::Key_D, Qt::AltModifier, false, false },
        { "Alt+K", Qt::Key_K, Qt::AltModifier, false, false },
    };
    for (const char* window : { "Form2", "Form1" })
        for (const Row& row : rows)
            QTest::addRow("%s %s", QByteArray(window) == "Form2" ? "first" : "second", row.name)
                << window << int(row.key) << int(row.modifiers) << row.evaluates << row.moves;
}

void InputTest::keyboard()
{
    QFETCH(QString, window);
    QFETCH(int, key);
    QFETCH(int, modifiers);
    QFETCH(bool, evaluates);
    QFETCH(bool, moves);

    TForm* form = GameFixture::Window(window);
    QVERIFY(GameFixture::ShowAndActivate(form));
    QWidget* button1 = ButtonOf(form, "Button1");
    QWidget* button2 = ButtonOf(form, "Button2");
    // The expectations below depend on this starting point: with the focus elsewhere, Enter would
    // press another button.
    QCOMPARE(QApplication::focusWidget(), button1);
    ClickRecorder recorder(form);
    const QImage before = Screen(form);

    // The key is sent to the focus window, as a real keyboard would, so it has to be the form
    // under test and not the other one.
    QCOMPARE(QGuiApplication::focusWindow(), form->windowHandle());
    QTest::keyClick(QGuiApplication::focusWindow(), Qt::Key(key), Qt::KeyboardModifiers(modifiers));

    QCOMPARE(QApplication::focusWidget(), moves ? button2 : button1);
    QCOMPARE(recorder.clicks, evaluates ? QStringList { "Button1" } : QStringList());
    const QStringList shown = Captions(form, EvaluationNames);
    // No hot spot has been clicked in this row, so an evaluation reports 0 found and all 5
    // differences missing.
    const QStringList evaluated = { "Nalezené rozdíly:", "0", "Nenalezené rozdíly:", "5" };
    const QStringList empty = { "", "", "", "" };
    QCOMPARE(shown, evaluates ? evaluated : empty);
    // Neither second button was pressed: no move to the next picture, no end.
    QVERIFY(form->isVisible());
    // Pressing Button2 in the first window would bring up Form1, so Form1 may be visible just when
    // it is the window under test.
    QCOMPARE(Unit1::Form1->isVisible(), window == u"Form1");
    QVERIFY(!Application->Terminated());
    // Rows that evaluate or move the focus are left out, as new texts or another focused button
    // change the picture rightly.
    if (!evaluates && !moves)
        QVERIFY2(Screen(form) == before, "the key changed what the window shows");

    if (moves) {
        // With two buttons either direction reaches the other one, and back.
        QTest::keyClick(QGuiApplication::focusWindow(), Qt::Key(key), Qt::KeyboardModifiers(modifiers));
        QCOMPARE(QApplication::focusWidget(), button1);
        QCOMPARE(recorder.clicks, QStringList());
    }
}

namespace {

// Notes which buttons the style is asked to draw as the default button.
class RecordingStyle : public QProxyStyle {
public:
    // Runs for each element a button draws. It stores the flag for push buttons, then passes
    // everything on to the base style, so the buttons look as usual.
    void drawControl(
        ControlElement element, const QStyleOption* option, QPainter* painter, const QWidget* widget) const override
    {
        if (element == CE_PushButton && widget)
            if (const auto* button = qstyleoption_cast<const QStyleOptionButton*>(option))
                drawnAsDefault[widget->objectName()] = button->features.testFlag(QStyleOptionButton::DefaultButton);
        QProxyStyle::drawControl(element, option, painter, widget);
    }
    // Keyed by object name; a later drawing overwrites the earlier value. It is mutable because
    // drawControl() is const.
    mutable QHash<QString, bool> drawnAsDefault;
};

} // namespace

void InputTest::focusedButtonDrawnAsDefault_data()
{
    QTest::addColumn<QString>("window");
    QTest::addColumn<int>("tabs");
    for (const char* window : { "Form2", "Form1" }) {
        const char* w = QByteArray(window) == "Form2" ? "first" : "second";
        QTest::addRow("%s on activation", w) << window << 0;
        QTest::addRow("%s after Tab", w) << window << 1;
        QTest::addRow("%s after Tab twice", w) << window << 2;
    }
}

// Checks that the default look follows the focus: the focused button has it and the other has lost
// it.
void InputTest::focusedButtonDrawnAsDefault()
{
    QFETCH(QString, window);
    QFETCH(int, tabs);
    TForm* form = GameFixture::Window(window);
    QVERIFY(GameFixture::ShowAndActivate(form));
    RecordingStyle style;
    TButton* buttons[] = { ButtonOf(form, "Button1"), ButtonOf(form, "Button2") };
    for (TButton* button : buttons)
        button->setStyle(&style);
    for (int i = 0; i < tabs; ++i)
        GameFixture::Key(form, Qt::Key_Tab);

    // With two buttons each Tab switches sides, so an odd count ends on Button2: 0 gives Button1,
    // 1 gives Button2 and 2 gives Button1 again.
    const bool secondFocused = tabs % 2 == 1;
    QCOMPARE(QApplication::focusWidget(), buttons[secondFocused ? 1 : 0]);
    // grab() paints the button at once through the recording style. The test need not wait for a
    // paint event, and the values reflect the focus after the last Tab.
    for (TButton* button : buttons)
        button->grab();
    QVERIFY(style.drawnAsDefault.contains("Button1") && style.drawnAsDefault.contains("Button2"));
    QCOMPARE(style.drawnAsDefault.value("Button1"), !secondFocused);
    QCOMPARE(style.drawnAsDefault.value("Button2"), secondFocused);
    // setStyle() does not take ownership and the style is a local object, so the buttons go back
    // to the application's style before it is destroyed.
    for (TButton* button : buttons)
        button->setStyle(nullptr);
}

// The controls reach to x = 512 + 107 = 619 (Label5) and y = 360 + 361 = 721 (Image2). A window of
// exactly that width or height needs no bar in that direction, and one pixel less brings it up.
// The one-pixel rows leave 43 pixels spare in the other direction, so the room one bar takes does
// not call up the second.
void InputTest::scrollBars_data()
{
    QTest::addColumn<QSize>("size");
    QTest::addColumn<bool>("vertical");
    QTest::addColumn<bool>("horizontal");
    QTest::newRow("as laid out") << QSize(662, 764) << false << false;
    QTest::newRow("just tall enough") << QSize(662, 721) << false << false;
    QTest::newRow("one pixel too low") << QSize(662, 720) << true << false;
    QTest::newRow("half height") << QSize(662, 380) << true << false;
    QTest::newRow("just wide enough") << QSize(619, 764) << false << false;
    QTest::newRow("one pixel too narrow") << QSize(618, 764) << false << true;
    QTest::newRow("too small both ways") << QSize(400, 400) << true << true;
}

void InputTest::scrollBars()
{
    QFETCH(QSize, size);
    QFETCH(bool, vertical);
    QFETCH(bool, horizontal);
    // Both windows share the limits, so one row checks them in turn. The first is hidden again
    // before the second is shown.
    for (TForm* form : { static_cast<TForm*>(Unit2::Form2), static_cast<TForm*>(Unit1::Form1) }) {
        QVERIFY(GameFixture::ShowAndActivate(form));
        // The offscreen platform reports no frame, so the window's size is its client area.
        form->resize(size);
        // A resize may arrive later through the event loop, so the test waits for it before
        // looking at the bars.
        QTRY_COMPARE(form->size(), size);
        // The scroll area shows or hides its bars in a queued reaction to the new range.
        QCoreApplication::processEvents();
        QCOMPARE(form->verticalScrollBar()->isVisible(), vertical);
        QCOMPARE(form->horizontalScrollBar()->isVisible(), horizontal);
        // The controls stay where they are laid out, whatever the window's size.
        QCOMPARE(GameFixture::Control(form, "Image2")->geometry(), QRect(0, 360, 481, 361));
        QCOMPARE(GameFixture::Control(form, "Button1")->geometry(), QRect(512, 384, 105, 41));
        form->hide();
    }
}

// A scroll of -1 stands for the end of the range, which is known only once the window has been
// resized.
void InputTest::scrollingMovesPicturesAndHotSpotsTogether_data()
{
    QTest::addColumn<QString>("window");
    QTest::addColumn<QString>("hotSpot");
    QTest::addColumn<int>("scroll");
    QTest::newRow("first Label10 scrolled by 100") << "Form2"
                                                   << "Label10" << 100;
    QTest::newRow("first Label9 scrolled to the end") << "Form2"
                                                      << "Label9" << -1;
    QTest::newRow("second Label9 scrolled by 100") << "Form1"
                                                   << "Label9" << 100;
    QTest::newRow("second Label8 scrolled to the end") << "Form1"
                                                       << "Label8" << -1;
}

// Checks first where the widgets stand after scrolling, then that clicks and marks follow them.
void InputTest::scrollingMovesPicturesAndHotSpotsTogether()
{
    QFETCH(QString, window);
    QFETCH(QString, hotSpot);
    QFETCH(int, scroll);

    TForm* form = GameFixture::Window(window);
    QVERIFY(GameFixture::ShowAndActivate(form));
    form->resize(662, 600);
    // The range of the bar is valid only after the resize has been handled, so maximum() must not
    // be read earlier.
    QTRY_VERIFY(form->verticalScrollBar()->isVisible());
    QScrollBar* bar = form->verticalScrollBar();
    if (scroll < 0)
        scroll = bar->maximum();
    // The content is 721 pixels high, so a viewport of 600 gives a range up to 121, which leaves
    // room for the rows that scroll by 100.
    QCOMPARE(bar->maximum(), 721 - form->viewport()->height());
    bar->setValue(scroll);
    // A scroll bar silently clamps values beyond its range. This makes sure the full distance was
    // scrolled before it is used in the sums below.
    QCOMPARE(bar->value(), scroll);

    // Where things stand in the window now: everything moved up by the scrolled distance,
    // the pictures and the hot spots alike.
    QWidget* viewport = form->viewport();
    QWidget* image2 = GameFixture::Control(form, "Image2");
    TLabel* spot = LabelOf(form, hotSpot);
    const QPoint image2At = image2->mapTo(viewport, QPoint());
    const QPoint spotAt = spot->mapTo(viewport, QPoint());
    // For a scroll of 100 the lower picture stands at 360 - 100 = 260 and the upper one at -100,
    // partly out of view.
    QCOMPARE(image2At, QPoint(0, 360 - scroll));
    QCOMPARE(GameFixture::Control(form, "Image1")->mapTo(viewport, QPoint()), QPoint(0, -scroll));
    QCOMPARE(spotAt - image2At, spot->geometry().topLeft() - QPoint(0, 360));
    // Scrolling shifts the client widget, not the controls in it, so a label's own position stays
    // at its layout place.
    QCOMPARE(spot->geometry().topLeft(), spot->pos());

    ClickRecorder recorder(form);
    // The hot spot's layout place, now showing another part of the drawing, is no hot spot any more.
    const QPoint unscrolled = spot->geometry().topLeft();
    // The position is mapped from the viewport, not from the client widget, which has moved: it
    // means the place on the screen, whatever is shown there now. This miss comes first, so the
    // count of 1 below also proves it marked nothing.
    QTest::mouseClick(form->windowHandle(), Qt::LeftButton, {}, viewport->mapTo(form, unscrolled));
    QCOMPARE(recorder.clicks, QStringList());

    // Its scrolled place is.
    const QPoint scrolled = viewport->mapTo(form, spotAt);
    QTest::mouseClick(form->windowHandle(), Qt::LeftButton, {}, scrolled);
    QCOMPARE(recorder.clicks, QStringList { hotSpot });
    QCOMPARE(Marked(form), QStringList { hotSpot });
    QCOMPARE(FoundCount(window), 1);

    // And the mark is drawn at the scrolled place.
    const QImage screen = Screen(form);
    // In form coordinates, like the screenshot, so it can index the pixels directly.
    const QRect shown(scrolled, spot->size());
    int red = 0;
    // QRect's bottom() and right() are the last pixels inside, hence the comparison with <=.
    for (int y = shown.top(); y <= shown.bottom(); ++y)
        for (int x = shown.left(); x <= shown.right(); ++x)
            red += screen.pixelColor(x, y) == QColor(Qt::red);
    // Counts pure red pixels and asks for more than a handful, not an exact number, since smoothed
    // edges blend with the drawing behind them.
    QVERIFY2(red > 10, qPrintable(QStringLiteral("%1 red pixels").arg(red)));
}

// The Q_OBJECT class is defined in this source file and not in a header, so moc's output has to be
// included here, after the class.
ROZDILY_TEST_MAIN(InputTest)
#include "tst_input.moc"
