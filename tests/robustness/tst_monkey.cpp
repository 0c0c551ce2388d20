// A seeded random player: tens of thousands of clicks, drags, keys, resizes and minimisations per window, with the
// game's rules checked after each.
#include "support/GameFixture.h"
#include "support/TestMain.h"

#include "TApplication.h"
#include "TButton.h"
#include "TLabel.h"
#include "Unit1.h"
#include "Unit2.h"

#include <QRandomGenerator>
#include <QScrollBar>
#include <QTimer>
#include <deque>
#include <optional>

// The seed comes from ROZDILY_MONKEY_SEED when it is set, so that a failing run can be
// replayed; ROZDILY_MONKEY_EVENTS changes the number of events per window.
class MonkeyTest : public QObject {
    Q_OBJECT
private slots:
    // Qt Test calls init() and cleanup() around every data row, so each row plays with a fixture
    // of its own.
    void init() { fixture_ = std::make_unique<GameFixture>(); }
    void cleanup() { fixture_.reset(); }

    void randomPlay_data();
    void randomPlay();

private:
    std::unique_ptr<GameFixture> fixture_;
};

namespace {

// What the player sees: the mark of a found difference and the evaluation's captions.
const QString HotSpotMark = QStringLiteral("X");
const QString FoundCaption = QStringLiteral("Nalezené rozdíly:");
const QString NotFoundCaption = QStringLiteral("Nenalezené rozdíly:");
constexpr int DifferenceCount = 5;

constexpr quint64 DefaultSeed = 20261218;
constexpr int DefaultEvents = 20000;
constexpr int HistoryLength = 24;

// Base 0 lets the variable be written in decimal, in hexadecimal with 0x or in octal with a
// leading zero. An unset or unreadable value gives the default, so such runs repeat the same play.
quint64 BaseSeed()
{
    bool ok = false;
    const quint64 seed = qEnvironmentVariable("ROZDILY_MONKEY_SEED").toULongLong(&ok, 0);
    return ok ? seed : DefaultSeed;
}

// A value that is missing, not a number, zero or negative gives the default, so a run always has
// events.
int EventCount()
{
    bool ok = false;
    const int count = qEnvironmentVariableIntValue("ROZDILY_MONKEY_EVENTS", &ok);
    return ok && count > 0 ? count : DefaultEvents;
}

// The order matters: hotSpots_, marked_ and otherMarksAtStart_ follow it and are compared by
// index.
const char* const HotSpotNames[] = { "Label8", "Label9", "Label10", "Label11", "Label12" };
const char* const AutoSizeNames[] = { "Label1", "Label2", "Label3", "Label4", "Label5", "Label6", "Label7", "Label13",
    "Label14", "Label15", "Label16" };

// Where a control lay when the play began. For an auto-sized label just the position is binding;
// its size is measured anew at each check.
struct StoredControl {
    QWidget* control;
    QRect geometry;
    bool autoSize;
};

// One window under play, with what the player expects of it.
class Player {
public:
    // Takes the window's present state as the reference: the controls' geometry, no marks, no
    // evaluation and the focus on Button1. It must therefore be built on a window that has not
    // been played yet. The other window may be in any state; its count and marks are recorded to
    // prove that they stay as they are. Forms and counters are borrowed and must outlive the
    // player.
    Player(TForm* form, TForm* other, std::int32_t* foundCount, std::int32_t* otherFoundCount, quint64 seed)
        : form_(form)
        , other_(other)
        , foundCount_(foundCount)
        , otherFoundCount_(otherFoundCount)
        , random_(seed)
    {
        for (const char* name : HotSpotNames)
            hotSpots_.push_back(GameFixture::Label(form, QString::fromLatin1(name)));
        // In the order of the captions expected in Check(): heading and number of the found, then
        // heading and number of the not found.
        for (const char* name : { "Label13", "Label14", "Label15", "Label16" })
            evaluation_.push_back(GameFixture::Label(form, QString::fromLatin1(name)));
        button1_ = qobject_cast<TButton*>(GameFixture::Control(form, QStringLiteral("Button1")));
        button2_ = qobject_cast<TButton*>(GameFixture::Control(form, QStringLiteral("Button2")));
        // The geometry is relative to the client widget, so scrolling or resizing the window must
        // not change it.
        for (QWidget* control : form->Client()->findChildren<QWidget*>(Qt::FindDirectChildrenOnly)) {
            const auto* label = qobject_cast<TLabel*>(control);
            stored_.push_back({ control, control->geometry(), label && label->AutoSize() });
        }
        marked_.assign(hotSpots_.size(), false);
        focused_ = button1_;
        // The other window keeps whatever state it was left in.
        otherFoundAtStart_ = *otherFoundCount_;
        for (const char* name : HotSpotNames)
            otherMarksAtStart_ << GameFixture::Label(other_, QString::fromLatin1(name))->Caption();
    }

    // Plays one random event and returns its description, or an empty string once the
    // window breaks a rule (then Failure() says which).
    QString Step()
    {
        // One number from 0 to 99 picks the event by weight: 30 in 100 are clicks, 10 double
        // clicks, 15 drags and so on; 85, for example, resizes. The events draw further numbers
        // from the same generator, so adding or removing a draw changes all that follows for a
        // given seed.
        const int kind = random_.bounded(100);
        QString what;
        if (kind < 30)
            what = Click();
        else if (kind < 40)
            what = DoubleClick();
        else if (kind < 55)
            what = Drag();
        else if (kind < 62)
            what = OtherButton();
        else if (kind < 82)
            what = Key();
        else if (kind < 88)
            what = Resize();
        else if (kind < 92)
            what = Scroll();
        else if (kind < 94)
            what = MinimizeAndRestore();
        else
            what = Evaluate();
        return what;
    }

    // Every rule that must hold between events; returns what broke, or an empty string.
    QString Check() const
    {
        // Marks are compared with the clicks first and counted on the way, so that FoundCount can
        // be held against what is on the screen. A hot spot clicked twice must still count once.
        int shownMarks = 0;
        for (std::size_t i = 0; i < hotSpots_.size(); ++i) {
            const QString caption = hotSpots_[i]->Caption();
            if (caption != HotSpotMark && !caption.isEmpty())
                return QStringLiteral("%1 shows \"%2\"").arg(hotSpots_[i]->objectName(), caption);
            const bool marked = caption == HotSpotMark;
            shownMarks += marked;
            if (marked != marked_[i])
                return QStringLiteral("%1 is %2, but the clicks made it %3")
                    .arg(hotSpots_[i]->objectName(), marked ? u"marked" : u"unmarked",
                        marked_[i] ? u"marked" : u"unmarked");
        }
        if (*foundCount_ != shownMarks || *foundCount_ < 0 || *foundCount_ > DifferenceCount)
            return QStringLiteral("FoundCount is %1 with %2 hot spots marked").arg(*foundCount_).arg(shownMarks);

        // The captions show the state at the last evaluation, not the present one: evaluated with
        // three marks they read 3 and 2, and stay so when a fourth is found. Before the first
        // evaluation all four are empty.
        const QStringList expected = lastEvaluation_ ? QStringList { FoundCaption, QString::number(*lastEvaluation_),
            NotFoundCaption, QString::number(DifferenceCount - *lastEvaluation_) }
                                                     : QStringList { QString(), QString(), QString(), QString() };
        for (std::size_t i = 0; i < evaluation_.size(); ++i)
            if (evaluation_[i]->Caption() != expected[int(i)])
                return QStringLiteral("%1 shows \"%2\" instead of \"%3\"")
                    .arg(evaluation_[i]->objectName(), evaluation_[i]->Caption(), expected[int(i)]);

        for (const StoredControl& stored : stored_) {
            QRect expectedGeometry = stored.geometry;
            // The label's size follows its caption, which changes during play.
            if (stored.autoSize)
                expectedGeometry.setSize(qobject_cast<TLabel*>(stored.control)->MeasuredSize());
            if (stored.control->geometry() != expectedGeometry)
                return QStringLiteral("%1 lies at %2,%3 %4x%5 instead of %6,%7 %8x%9")
                    .arg(stored.control->objectName())
                    .arg(stored.control->x())
                    .arg(stored.control->y())
                    .arg(stored.control->width())
                    .arg(stored.control->height())
                    .arg(expectedGeometry.x())
                    .arg(expectedGeometry.y())
                    .arg(expectedGeometry.width())
                    .arg(expectedGeometry.height());
        }

        // focusWidget() gives the form's focus child even while the window is inactive, so this
        // does not depend on activation.
        if (form_->focusWidget() != focused_)
            return QStringLiteral("the focus is on %1 instead of %2")
                .arg(form_->focusWidget() ? form_->focusWidget()->objectName() : QStringLiteral("nothing"),
                    focused_->objectName());
        if (!form_->isVisible() || other_->isVisible())
            return QStringLiteral("the wrong windows are on the screen");
        if (Application->Terminated())
            return QStringLiteral("the program was asked to end");
        // The other window's play is its own: nothing here reaches it.
        if (*otherFoundCount_ != otherFoundAtStart_)
            return QStringLiteral("the other window's FoundCount became %1").arg(*otherFoundCount_);
        for (int i = 0; i < int(std::size(HotSpotNames)); ++i)
            if (GameFixture::Label(other_, QString::fromLatin1(HotSpotNames[i]))->Caption() != otherMarksAtStart_[i])
                return QStringLiteral("the other window's %1 changed").arg(QString::fromLatin1(HotSpotNames[i]));
        return {};
    }

    int Evaluations() const { return evaluations_; }
    int Marked() const { return int(std::count(marked_.begin(), marked_.end(), true)); }

private:
    // The control a press at this layout point reaches: a hot spot, Button1, Button2, or
    // nothing that reacts (a picture, a plain label, the bare window, a scroll bar, outside).
    QWidget* TargetAt(QPoint point) const
    {
        // mapTo() includes the scroll offset, so the point is tested where it is on the screen. A
        // point outside the viewport, scrolled away or on a scroll bar, reaches nothing.
        const QPoint inWindow = form_->Client()->mapTo(form_, point);
        if (!form_->viewport()->geometry().contains(inWindow))
            return nullptr;
        // Asked before the hot spots, so a button wins where the two overlap.
        for (QWidget* button : { static_cast<QWidget*>(button1_), static_cast<QWidget*>(button2_) })
            if (button->geometry().contains(point))
                return button;
        // Among the hot spots the one made later lies above; no other label reacts.
        QWidget* hit = nullptr;
        // Qt stacks siblings in the order of children(), the last on top, so among overlapping hot
        // spots the higher index wins.
        for (TLabel* hotSpot : hotSpots_)
            if (hotSpot->geometry().contains(point)
                && (!hit || form_->Client()->children().indexOf(hotSpot) > form_->Client()->children().indexOf(hit)))
                hit = hotSpot;
        return hit;
    }

    // A random point of the window's content and a little beyond, often on or just beside a
    // hot spot or Button1; never on Button2, whose press would leave this window.
    QPoint RandomPoint()
    {
        // Draws again until the point is clear of Button2 and the pixel around it, so the number
        // of draws per event can vary.
        for (;;) {
            QPoint point;
            // Out of ten points, about four aim at a hot spot, one at Button1 and five anywhere.
            const int where = random_.bounded(10);
            if (where < 4) {
                const QRect spot = hotSpots_[random_.bounded(int(hotSpots_.size()))]->geometry();
                // bounded() excludes its upper limit: a spot 20 wide at left 100 covers 100 to 119
                // and gets points from 98 to 121, two pixels beyond on either side.
                point = { spot.left() - 2 + random_.bounded(spot.width() + 4),
                    spot.top() - 2 + random_.bounded(spot.height() + 4) };
            } else if (where < 5) {
                const QRect button = button1_->geometry();
                point = { button.left() - 1 + random_.bounded(button.width() + 2),
                    button.top() - 1 + random_.bounded(button.height() + 2) };
            } else {
                point = { random_.bounded(-8, 680), random_.bounded(-8, 780) };
            }
            if (!button2_->geometry().adjusted(-1, -1, 1, 1).contains(point))
                return point;
        }
    }

    void Pressed(QWidget* target)
    {
        // A press on a hot spot or beside the controls must leave the focus where it is.
        if (target == button1_)
            focused_ = button1_;
    }

    void Clicked(QWidget* target)
    {
        if (target == button1_) {
            Evaluated();
            return;
        }
        // A null target matches no hot spot, so a miss changes nothing, and a repeated click
        // leaves the mark set.
        for (std::size_t i = 0; i < hotSpots_.size(); ++i)
            if (hotSpots_[i] == target)
                marked_[i] = true;
    }

    void Evaluated()
    {
        // Keeps the count of this moment, since later marks must not show before the next
        // evaluation.
        lastEvaluation_ = std::int32_t(std::count(marked_.begin(), marked_.end(), true));
        ++evaluations_;
    }

    static QString At(QPoint point) { return QStringLiteral("(%1,%2)").arg(point.x()).arg(point.y()); }

    QString Click()
    {
        const QPoint point = RandomPoint();
        // Worked out before the event is sent, from the state the event will meet. The expected
        // state then moves on by the player's own rules, whatever the program does, and Check()
        // compares the two.
        QWidget* target = TargetAt(point);
        Pressed(target);
        GameFixture::Click(form_, point);
        Clicked(target);
        return QStringLiteral("click at %1").arg(At(point));
    }

    QString DoubleClick()
    {
        const QPoint point = RandomPoint();
        QWidget* target = TargetAt(point);
        Pressed(target);
        GameFixture::DoubleClick(form_, point);
        Clicked(target); // the first click counts; the second press is a double click
        return QStringLiteral("double click at %1").arg(At(point));
    }

    QString Drag()
    {
        const QPoint from = RandomPoint();
        QPoint to = RandomPoint();
        // Half the drags stay close, within or just out of the pressed control.
        if (random_.bounded(2))
            to = from + QPoint(random_.bounded(-30, 31), random_.bounded(-30, 31));
        // The start is already clear of Button2, so falling back to it keeps the release clear
        // too.
        if (button2_->geometry().adjusted(-1, -1, 1, 1).contains(to))
            to = from;
        QWidget* target = TargetAt(from);
        Pressed(target);
        GameFixture::Press(form_, from);
        const int moves = random_.bounded(1, 6);
        for (int i = 1; i <= moves; ++i) {
            // Evenly spaced along the way, with up to five pixels of jitter: three moves aim at a
            // quarter, a half and three quarters. The pointer may leave the pressed control and
            // come back before the release.
            const QPoint between
                = from + (to - from) * i / (moves + 1) + QPoint(random_.bounded(-5, 6), random_.bounded(-5, 6));
            QTest::mouseMove(form_->windowHandle(), form_->Client()->mapTo(form_, between));
        }
        GameFixture::Release(form_, to);
        // The pressed control takes everything up to the release; only a release inside it clicks.
        if (target && target != button2_ && target->geometry().contains(to))
            Clicked(target);
        return QStringLiteral("drag from %1 to %2").arg(At(from), At(to));
    }

    QString OtherButton()
    {
        const QPoint point = RandomPoint();
        const int button = random_.bounded(2) ? 2 : 3;
        // Other buttons move the focus as the left one does, but no Clicked() follows: they must
        // neither mark nor evaluate.
        Pressed(TargetAt(point));
        // A right click on a scroll bar opens its menu (scroll here, top, bottom, ...), as on
        // every desktop; the player dismisses it.
        QTimer::singleShot(0, [] {
            // The menu runs an event loop of its own inside the press, so this has to be queued
            // beforehand; otherwise the press would not return. When no menu has opened, nothing
            // is closed.
            if (QWidget* popup = QApplication::activePopupWidget())
                popup->close();
        });
        GameFixture::Press(form_, point, button);
        GameFixture::Release(form_, point, button);
        return QStringLiteral("%1 click at %2").arg(button == 2 ? u"right" : u"middle", At(point));
    }

    QString Key()
    {
        struct Choice {
            Qt::Key key;
            Qt::KeyboardModifiers modifiers;
            const char* name;
        };
        static const Choice choices[] = {
            { Qt::Key_Return, Qt::NoModifier, "Enter" },
            { Qt::Key_Enter, Qt::KeypadModifier, "keypad Enter" },
            { Qt::Key_Space, Qt::NoModifier, "Space" },
            { Qt::Key_Tab, Qt::NoModifier, "Tab" },
            { Qt::Key_Backtab, Qt::ShiftModifier, "Shift+Tab" },
            { Qt::Key_Left, Qt::NoModifier, "Left" },
            { Qt::Key_Right, Qt::NoModifier, "Right" },
            { Qt::Key_Up, Qt::NoModifier, "Up" },
            { Qt::Key_Down, Qt::NoModifier, "Down" },
            { Qt::Key_Escape, Qt::NoModifier, "Escape" },
            { Qt::Key_A, Qt::NoModifier, "A" },
            { Qt::Key_X, Qt::NoModifier, "X" },
            { Qt::Key_K, Qt::NoModifier, "K" },
            { Qt::Key_H, Qt::NoModifier, "H" },
            { Qt::Key_Return, Qt::ShiftModifier, "Shift+Enter" },
        };
        const Choice& choice = choices[random_.bounded(int(std::size(choices)))];
        // Keys that press the focused button. Shift+Enter is left out: it is sent like the others
        // but must not evaluate.
        const bool presses
            = (choice.key == Qt::Key_Return || choice.key == Qt::Key_Enter || choice.key == Qt::Key_Space)
            && !(choice.modifiers & Qt::ShiftModifier);
        // Enter or Space on Button2 would leave the window; Tab to Button1 instead.
        if (presses && focused_ == button2_) {
            GameFixture::Key(form_, Qt::Key_Tab);
            focused_ = button1_;
            return QStringLiteral("Tab (instead of %1 on Button2)").arg(QString::fromLatin1(choice.name));
        }
        GameFixture::Key(form_, choice.key, int(choice.modifiers));
        switch (choice.key) {
        case Qt::Key_Return:
        case Qt::Key_Enter:
        case Qt::Key_Space:
            // Button2 has been dealt with above, so the focus is on Button1 and the press
            // evaluates.
            if (presses)
                Evaluated();
            break;
        case Qt::Key_Tab:
        case Qt::Key_Backtab:
        case Qt::Key_Left:
        case Qt::Key_Right:
        case Qt::Key_Up:
        case Qt::Key_Down:
            // Button1 and Button2 are the two stops for the focus, so forward, backward and all
            // four arrows come to the same: a change to the other one.
            focused_ = focused_ == button1_ ? button2_ : button1_;
            break;
        default:
            break;
        }
        return QString::fromLatin1(choice.name);
    }

    QString Resize()
    {
        // From far smaller than the content, which brings up both scroll bars, to larger than it.
        const QSize size(random_.bounded(120, 1100), random_.bounded(120, 1000));
        form_->resize(size);
        // Lets the scroll bars adapt before the next event reads their ranges and the viewport.
        QCoreApplication::processEvents();
        return QStringLiteral("resize to %1x%2").arg(size.width()).arg(size.height());
    }

    QString Scroll()
    {
        QScrollBar* bar = random_.bounded(2) ? form_->verticalScrollBar() : form_->horizontalScrollBar();
        // The 1 is added because bounded() excludes its limit: a maximum of 40 gives 0 to 40.
        const int value = bar->maximum() > 0 ? random_.bounded(bar->maximum() + 1) : 0;
        bar->setValue(value);
        return QStringLiteral("scroll %1 to %2")
            .arg(bar->orientation() == Qt::Vertical ? u"down" : u"across")
            .arg(value);
    }

    QString MinimizeAndRestore()
    {
        GameFixture::MinimizeAndRestore();
        QCoreApplication::processEvents();
        // A window that stays inactive does not fail here; the text goes into the history, and
        // Check() judges the state that follows.
        if (!QTest::qWaitForWindowActive(form_, 1000))
            return QStringLiteral("minimise and restore (the window did not become active again)");
        return QStringLiteral("minimise and restore");
    }

    QString Evaluate()
    {
        const QPoint centre = button1_->geometry().center();
        QWidget* target = TargetAt(centre);
        if (!target) {
            // Scrolled out of sight: the player scrolls back first.
            form_->horizontalScrollBar()->setValue(0);
            form_->verticalScrollBar()->setValue(form_->verticalScrollBar()->maximum());
            // In a small window the centre may still be out of view. Then the target stays null,
            // and the click is expected to change nothing.
            target = TargetAt(centre);
        }
        Pressed(target);
        GameFixture::Click(form_, centre);
        Clicked(target);
        return QStringLiteral("Hodnocení clicked (%1)").arg(target ? u"in sight" : u"out of sight");
    }

    TForm* form_;
    TForm* other_;
    std::int32_t* foundCount_;
    std::int32_t* otherFoundCount_;
    QRandomGenerator random_;
    std::vector<TLabel*> hotSpots_;
    std::vector<TLabel*> evaluation_;
    TButton* button1_ = nullptr;
    TButton* button2_ = nullptr;
    std::vector<StoredControl> stored_;
    // What the clicks should have marked so far, in the order of hotSpots_.
    std::vector<bool> marked_;
    // Marks counted at the last evaluation. Empty means there has been none, which is not the same
    // as an evaluation with 0.
    std::optional<std::int32_t> lastEvaluation_;
    QWidget* focused_ = nullptr;
    int evaluations_ = 0;
    std::int32_t otherFoundAtStart_ = 0;
    QStringList otherMarksAtStart_;
};

// Plays events on one window, checking the rules after each; returns false after QFAIL.
bool Play(Player& player, int events, quint64 seed)
{
    std::deque<QString> history;
    for (int i = 0; i < events; ++i) {
        // Recorded before the check, so the event that broke a rule is the last line of the
        // report; beyond 24 entries the oldest is dropped.
        history.push_back(player.Step());
        if (history.size() > HistoryLength)
            history.pop_front();
        const QString broken = player.Check();
        if (!broken.isEmpty()) {
            QStringList lines;
            for (const QString& event : history)
                lines << QStringLiteral("  ") + event;
            // The seed to replay is the base, not the one played: randomPlay() adds the row's
            // number, so handing back 101 for a base of 100 would make the first row play 102.
            const QString message
                = QStringLiteral("After event %1 of seed %2 (replay with ROZDILY_MONKEY_SEED=%3): %4\nLast events:\n%5")
                      .arg(i + 1)
                      .arg(seed)
                      .arg(BaseSeed())
                      .arg(broken, lines.join(u'\n'));
            // QFAIL returns without a value, which a bool function cannot do; qFail() records the
            // failure and false tells the caller to stop.
            QTest::qFail(qPrintable(message), __FILE__, __LINE__);
            return false;
        }
    }
    return true;
}

} // namespace

void MonkeyTest::randomPlay_data()
{
    // The number chooses the course of the test and is added to the seed, so the rows play
    // different sequences.
    QTest::addColumn<int>("window");
    QTest::newRow("first window") << 1;
    QTest::newRow("second window") << 2;
    QTest::newRow("first window, Další obrázek, second window") << 3;
}

void MonkeyTest::randomPlay()
{
    QFETCH(int, window);
    const int events = EventCount();
    const quint64 seed = BaseSeed() + quint64(window);
    TForm* form2 = Unit2::Form2;
    TForm* form1 = Unit1::Form1;

    if (window == 2) {
        QVERIFY(GameFixture::ShowAndActivate(form1));
        Player player(form1, form2, &Unit1::FoundCount, &Unit2::FoundCount, seed);
        if (!Play(player, events, seed))
            return;
        // A play that missed a difference or did not evaluate could pass every check with parts of
        // the rules untried, so both are demanded.
        QVERIFY2(player.Marked() == DifferenceCount,
            qPrintable(QStringLiteral("seed %1 marked only %2").arg(seed).arg(player.Marked())));
        QVERIFY2(player.Evaluations() > 0, qPrintable(QStringLiteral("seed %1 never evaluated").arg(seed)));
        return;
    }

    QVERIFY(GameFixture::ShowAndActivate(form2));
    Player first(form2, form1, &Unit2::FoundCount, &Unit1::FoundCount, seed);
    // The third row shares the events between the windows: 20001 would give 10000 here and the
    // remaining 10001 to the second.
    if (!Play(first, window == 3 ? events / 2 : events, seed))
        return;
    if (window == 1) {
        QVERIFY2(first.Marked() == DifferenceCount,
            qPrintable(QStringLiteral("seed %1 marked only %2").arg(seed).arg(first.Marked())));
        QVERIFY2(first.Evaluations() > 0, qPrintable(QStringLiteral("seed %1 never evaluated").arg(seed)));
        return;
    }

    // Mid-game, the player moves on: back to the stored size, so that Další obrázek is in sight.
    form2->resize(form2->OuterSize());
    form2->horizontalScrollBar()->setValue(0);
    form2->verticalScrollBar()->setValue(0);
    QCoreApplication::processEvents();
    const QRect next = GameFixture::Control(form2, QStringLiteral("Button2"))->geometry();
    GameFixture::Click(form2, next.center());
    QVERIFY(QTest::qWaitForWindowActive(form1));
    // The first window hides once the second has painted its first frame.
    QTRY_VERIFY(!form2->isVisible());
    // Built after the change of windows, so the count and marks of the first window's broken-off
    // play become the state that must not change. The 1000 gives this half a sequence of its own.
    Player second(form1, form2, &Unit1::FoundCount, &Unit2::FoundCount, seed + 1000);
    // What was found in the first window must not count in the second.
    QCOMPARE(Unit1::FoundCount, 0);
    if (!Play(second, events - events / 2, seed + 1000))
        return;
    // With about half the events, this row asks for an evaluation but not for all five marks.
    QVERIFY2(second.Evaluations() > 0, qPrintable(QStringLiteral("seed %1 never evaluated").arg(seed)));
}

ROZDILY_TEST_MAIN(MonkeyTest)
#include "tst_monkey.moc"
