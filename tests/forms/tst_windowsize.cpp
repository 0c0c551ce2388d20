// The client size a window takes for its stored outer size, against known and unknown frames, work areas, pixel
// ratios and a content that needs scrolling.
#include "WindowPlacement.h"

#include <QTest>
#include <optional>

Q_DECLARE_METATYPE(std::optional<WindowPlacement::WorkArea>)

class WindowSizeTest : public QObject {
    Q_OBJECT
private slots:
    void clientSize_data();
    void clientSize();
    void widenedForTheScrollBar_data();
    void widenedForTheScrollBar();
};

namespace {

// Both windows of the game store this outer size.
constexpr QSize Stored(662, 764);
// Frames as window managers report them: none known, icewm's, KWin's Breeze on X11, a thick one.
const QMargins Unknown;
constexpr QMargins Icewm(5, 24, 5, 5);
constexpr QMargins Breeze(1, 29, 1, 1);
constexpr QMargins Thick(40, 60, 40, 40);

std::optional<WindowPlacement::WorkArea> Area(int width, int height, qreal ratio)
{
    return WindowPlacement::WorkArea { QSize(width, height), ratio };
}

// A browser page's viewport: its windows have no frame there.
std::optional<WindowPlacement::WorkArea> Viewport(int width, int height, qreal ratio)
{
    return WindowPlacement::WorkArea { QSize(width, height), ratio, false };
}

} // namespace

void WindowSizeTest::clientSize_data()
{
    QTest::addColumn<QSize>("outer");
    QTest::addColumn<QMargins>("frame");
    QTest::addColumn<std::optional<WindowPlacement::WorkArea>>("area");
    QTest::addColumn<QSize>("client");

    const std::optional<WindowPlacement::WorkArea> noLimit;
    // Before a screen is known the layout's own frame (10 across, 29 down) comes off.
    QTest::newRow("unknown frame, no screen") << Stored << Unknown << noLimit << QSize(652, 735);
    QTest::newRow("icewm frame, no screen") << Stored << Icewm << noLimit << QSize(652, 735);
    QTest::newRow("Breeze frame, no screen") << Stored << Breeze << noLimit << QSize(660, 734);
    QTest::newRow("thick frame, no screen") << Stored << Thick << noLimit << QSize(582, 664);
    QTest::newRow("another outer size") << QSize(400, 300) << Breeze << noLimit << QSize(398, 270);

    // A work area with room to spare cuts nothing.
    QTest::newRow("unknown frame, 1920x1050") << Stored << Unknown << Area(1920, 1050, 1) << QSize(652, 735);
    QTest::newRow("Breeze frame, 1920x1050") << Stored << Breeze << Area(1920, 1050, 1) << QSize(660, 734);
    QTest::newRow("icewm frame, exactly room") << Stored << Icewm << Area(662, 764, 1) << QSize(652, 735);

    // A short work area: an unknown frame keeps room for a compositor's tall title bar (48 down),
    // a known one exactly its own.
    QTest::newRow("unknown frame, 1280x720") << Stored << Unknown << Area(1280, 720, 1) << QSize(652, 664);
    QTest::newRow("icewm frame, 1280x720") << Stored << Icewm << Area(1280, 720, 1) << QSize(652, 691);
    QTest::newRow("Breeze frame, 1280x720") << Stored << Breeze << Area(1280, 720, 1) << QSize(660, 690);
    QTest::newRow("icewm frame, one pixel short") << Stored << Icewm << Area(662, 763, 1) << QSize(652, 734);
    QTest::newRow("narrow work area") << Stored << Icewm << Area(600, 1000, 1) << QSize(590, 735);
    QTest::newRow("unknown frame, narrow and short") << Stored << Unknown << Area(600, 500, 1) << QSize(584, 444);

    // At a fractional ratio two pixels more stay free for rounding; at a whole one none.
    QTest::newRow("unknown frame, 1280x720 at 1.5") << Stored << Unknown << Area(1280, 720, 1.5) << QSize(652, 662);
    QTest::newRow("icewm frame, 1280x720 at 1.25") << Stored << Icewm << Area(1280, 720, 1.25) << QSize(652, 689);
    QTest::newRow("Breeze frame, 853x720 at 1.75") << Stored << Breeze << Area(853, 720, 1.75) << QSize(660, 688);
    QTest::newRow("narrow work area at 1.5") << Stored << Icewm << Area(600, 1000, 1.5) << QSize(588, 735);
    QTest::newRow("unknown frame, 1280x720 at 2") << Stored << Unknown << Area(1280, 720, 2) << QSize(652, 664);
    QTest::newRow("icewm frame, 1280x720 at 3") << Stored << Icewm << Area(1280, 720, 3) << QSize(652, 691);
    QTest::newRow("fractional ratio with room to spare")
        << Stored << Unknown << Area(1920, 1050, 1.5) << QSize(652, 735);

    // Without a frame the viewport holds the client area alone: no room kept for a frame, nothing
    // for rounding at a fractional ratio.
    QTest::newRow("frameless, 1280x757") << Stored << Unknown << Viewport(1280, 757, 1) << QSize(652, 735);
    QTest::newRow("frameless, exactly room") << Stored << Unknown << Viewport(652, 735, 1) << QSize(652, 735);
    QTest::newRow("frameless, 800x600") << Stored << Unknown << Viewport(800, 600, 1) << QSize(652, 600);
    QTest::newRow("frameless, 600x500 at 1.5") << Stored << Unknown << Viewport(600, 500, 1.5) << QSize(600, 500);
    QTest::newRow("frameless, 1280x720 at 2") << Stored << Unknown << Viewport(1280, 720, 2) << QSize(652, 720);

    // Never nothing at all: a window of no size would not be shown.
    QTest::newRow("frame wider than the window") << Stored << QMargins(400, 400, 400, 400) << noLimit << QSize(1, 1);
    QTest::newRow("work area smaller than the frame") << Stored << Icewm << Area(8, 20, 1) << QSize(1, 1);
    QTest::newRow("work area of nothing") << Stored << Unknown << Area(0, 0, 1.5) << QSize(1, 1);
    QTest::newRow("viewport of nothing") << Stored << Unknown << Viewport(0, 0, 1) << QSize(1, 1);
}

void WindowSizeTest::clientSize()
{
    QFETCH(QSize, outer);
    QFETCH(QMargins, frame);
    QFETCH(std::optional<WindowPlacement::WorkArea>, area);
    QFETCH(QSize, client);
    // Content that any of these windows holds without scrolling.
    QCOMPARE(WindowPlacement::ClientSize(outer, frame, area, WindowPlacement::Content {}), client);
}

void WindowSizeTest::widenedForTheScrollBar_data()
{
    QTest::addColumn<QSize>("outer");
    QTest::addColumn<QMargins>("frame");
    QTest::addColumn<std::optional<WindowPlacement::WorkArea>>("area");
    QTest::addColumn<int>("scrollBarWidth");
    QTest::addColumn<QSize>("client");

    // The game's content reaches down to row 721, the bottom of the lower drawing; a vertical
    // scroll bar is 17 wide in Windows' style and 0 where it lies over the content.
    const std::optional<WindowPlacement::WorkArea> noLimit;
    QTest::newRow("content lower than the window") << Stored << Icewm << noLimit << 17 << QSize(652, 735);
    QTest::newRow("cut exactly to the content") << Stored << Icewm << Area(1366, 750, 1) << 17 << QSize(652, 721);
    QTest::newRow("cut a pixel above the content's end")
        << Stored << Icewm << Area(1366, 749, 1) << 17 << QSize(669, 720);
    QTest::newRow("icewm frame, 1366x768 less a taskbar")
        << Stored << Icewm << Area(1366, 743, 1) << 17 << QSize(669, 714);
    QTest::newRow("unknown frame, 1366x768") << Stored << Unknown << Area(1366, 768, 1) << 17 << QSize(669, 712);
    QTest::newRow("thick frame, 1366x768") << Stored << Thick << Area(1366, 768, 1) << 17 << QSize(599, 664);
    QTest::newRow("unknown frame, 1280x720 at 1.5")
        << Stored << Unknown << Area(1280, 720, 1.5) << 17 << QSize(669, 662);
    QTest::newRow("no screen yet, a window lower than its content")
        << QSize(400, 300) << Breeze << noLimit << 17 << QSize(415, 270);
    // Widened only as far as the work area reaches.
    QTest::newRow("room for part of the bar") << Stored << Icewm << Area(670, 720, 1) << 17 << QSize(660, 691);
    QTest::newRow("no room beside the window") << Stored << Icewm << Area(662, 720, 1) << 17 << QSize(652, 691);
    QTest::newRow("narrow and short") << Stored << Unknown << Area(600, 500, 1) << 17 << QSize(584, 444);
    QTest::newRow("a bar over the content") << Stored << Icewm << Area(1366, 743, 1) << 0 << QSize(652, 714);
}

void WindowSizeTest::widenedForTheScrollBar()
{
    QFETCH(QSize, outer);
    QFETCH(QMargins, frame);
    QFETCH(std::optional<WindowPlacement::WorkArea>, area);
    QFETCH(int, scrollBarWidth);
    QFETCH(QSize, client);
    const WindowPlacement::Content content { 721, scrollBarWidth };
    QCOMPARE(WindowPlacement::ClientSize(outer, frame, area, content), client);
}

QTEST_GUILESS_MAIN(WindowSizeTest)
#include "tst_windowsize.moc"
