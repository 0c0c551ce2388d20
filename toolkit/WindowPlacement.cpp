// A top-level window's manners on the desktop: its size, its monitor and place, and replacing another window.
#include "WindowPlacement.h"

#include "WindowSystem.h"

#include <QApplication>
#include <QEvent>
#include <QScreen>
#include <QScrollArea>
#include <QScrollBar>
#include <QStyle>
#include <QTimer>
#include <QWindow>
#include <algorithm>
#include <chrono>
#include <cmath>
#include <utility>

namespace {

// Where the program cannot know the frame (a Wayland compositor drawing its own) or there is
// none, the window gets the client area that the stored outer size leaves inside the sizeable
// frame the layout was made in: its borders and caption take 10 pixels across and 29 down.
constexpr QMargins LayoutFrame(5, 24, 5, 5);

// What a window that must fit its screen keeps free for a frame it cannot know: the title bars
// that compositors draw themselves are taller than the layout's caption (KDE's Breeze: 37 pixels).
constexpr QMargins UnknownFrameAllowance(8, 48, 8, 8);

// How long a window being replaced stays on the screen at most when the window replacing it
// is never exposed (opened on a hidden workspace, say): then it hides anyway.
constexpr std::chrono::milliseconds LongestReplacement(3000);

} // namespace

QSize WindowPlacement::ClientSize(
    const QSize& outer, const QMargins& frame, const std::optional<WorkArea>& area, const Content& content)
{
    const QMargins around = frame.isNull() ? LayoutFrame : frame;
    QSize client = outer.shrunkBy(around);
    // A window larger than its screen's work area would open with its caption or its bottom
    // out of reach; cut, it shows the scroll bars of any window too small for its controls.
    std::optional<QSize> room;
    if (area && !area->framed) {
        // Without a frame the work area holds the client area alone, and nothing is rounded.
        room = area->size;
    } else if (area) {
        room = area->size.shrunkBy(frame.isNull() ? UnknownFrameAllowance : frame);
        // At a fractional ratio the work area and the frame reach the program rounded to
        // logical pixels, each by up to a pixel: two spare keep the frame inside the work area.
        if (!qFuzzyCompare(area->ratio, std::round(area->ratio)))
            *room -= QSize(2, 2);
    }
    if (room)
        client = client.boundedTo(*room);
    // The vertical scroll bar of a window cut short would narrow the view, and a label that grows
    // to the right (the evaluation's) would then bring up a horizontal bar as well.
    if (client.height() < content.height) {
        const int widened = client.width() + content.scrollBarWidth;
        client.setWidth(room ? std::max(client.width(), std::min(widened, room->width())) : widened);
    }
    return client.expandedTo(QSize(1, 1));
}

WindowPlacement::WindowPlacement(QScrollArea* window, std::function<void()> makeNative)
    : QObject(window)
    , window_(window)
    , makeNative_(std::move(makeNative))
{
    window_->installEventFilter(this);
    // Where the window system draws no frame, Qt would draw one of its own inside the page: for
    // any window that keeps the title hint, frameless or not, which a top-level widget has by default.
    if (!WindowSystem::FramesWindows())
        window_->setWindowFlags(Qt::Window | Qt::FramelessWindowHint);
}

void WindowPlacement::SetOuterSize(const QSize& outer)
{
    outerSize_ = outer;
    window_->resize(ClientSizeOn(QMargins(), nullptr));
}

QSize WindowPlacement::ClientSizeOn(const QMargins& frame, const QScreen* on) const
{
    std::optional<WorkArea> area;
    if (on)
        area = WorkArea { on->availableGeometry().size(), on->devicePixelRatio(), WindowSystem::FramesWindows() };
    return ClientSize(outerSize_, frame, area, ScrolledContent());
}

WindowPlacement::Content WindowPlacement::ScrolledContent() const
{
    const QWidget* content = window_->widget();
    const QScrollBar* bar = window_->verticalScrollBar();
    // A style's transient bar lies over the content and takes no width from it.
    const bool takesWidth = !bar->style()->styleHint(QStyle::SH_ScrollBar_Transient, nullptr, bar);
    return { content ? content->height() : 0, takesWidth ? bar->sizeHint().width() : 0 };
}

bool WindowPlacement::Visible() const
{
    return window_->isVisible() && !hidePending_;
}

void WindowPlacement::SetVisible(bool visible)
{
    if (!visible) {
        if (!window_->isVisible() || hidePending_)
            return;
        // Hiding at once would leave the screen without a window of ours until the one that
        // replaces it has its first frame up: on Wayland the hidden window's surface is gone
        // at once, and the dock entry blinks.
        if (WindowPlacement* opening = OpeningPlacement()) {
            hidePending_ = true;
            opening->replaced_.push_back(this);
            QTimer::singleShot(LongestReplacement, opening, [opening] { opening->HideReplacedWindows(); });
            return;
        }
        window_->hide();
        return;
    }
    hidePending_ = false; // asked back before it was hidden: it stays
    if (!window_->isVisible()) {
        const WindowPlacement* replaced = ReplacedWindow();
        if (replaced)
            OpenWhere(*replaced);
        if (!sizedForScreen_ && !outerSizeApplied_) {
            sizedForScreen_ = true;
            QWindow* handle = window_->windowHandle();
            const QMargins reported = handle ? WindowSystem::ReportedFrame(*handle) : QMargins();
            const QMargins frame = reported.isNull() ? knownFrame_->margins : reported;
            const QScreen* on = replaced ? replaced->window_->screen() : window_->screen();
            window_->resize(ClientSizeOn(frame, on));
        }
        // The native window exists before it is shown, so that its first expose is not missed.
        makeNative_();
        window_->windowHandle()->installEventFilter(this);
        firstFramePending_ = true;
    }
    window_->showNormal();
    window_->raise();
    window_->activateWindow();
    WindowSystem::Shown(*window_->windowHandle());
}

std::vector<WindowPlacement*> WindowPlacement::CompanionPlacements() const
{
    return companions_ ? companions_() : std::vector<WindowPlacement*>();
}

const WindowPlacement* WindowPlacement::ReplacedWindow() const
{
    // The window the player is using: the active one if it is ours, else the main window, else
    // any of ours on the screen. The active window alone is not enough: on Wayland activation
    // arrives late or not at all, and a click through a screen reader activates nothing.
    std::vector<const WindowPlacement*> candidates;
    if (const QWidget* active = QApplication::activeWindow())
        candidates.push_back(active->findChild<WindowPlacement*>(QString(), Qt::FindDirectChildrenOnly));
    for (const WindowPlacement* placement : CompanionPlacements())
        candidates.push_back(placement);
    for (const WindowPlacement* candidate : candidates)
        if (candidate && candidate != this && candidate->window_->isVisible() && candidate->window_->screen())
            return candidate;
    return nullptr;
}

void WindowPlacement::OpenWhere(const WindowPlacement& replaced)
{
    QScreen* target = replaced.window_->screen();
    const bool otherScreen = window_->screen() != target;
    if (otherScreen)
        window_->setScreen(target);
    // Where the window system puts a window where it is moved (X11, Windows), the window opens
    // where the one it replaces stands, frame on frame, and the picture changes in place. Where
    // it places every window itself (Wayland), the monitor is what the program can ask for; a
    // window changing monitor is still moved there, as the window system would otherwise keep
    // it where it was on the other one.
    if (!otherScreen && !WindowSystem::PlacesWindowsAsAsked())
        return;
    const QRect area = target->availableGeometry();
    const QPoint there = replaced.window_->frameGeometry().topLeft();
    window_->move(area.contains(there) ? there : area.topLeft());
}

WindowPlacement* WindowPlacement::OpeningPlacement() const
{
    for (WindowPlacement* other : CompanionPlacements())
        if (other != this && other->firstFramePending_ && other->Visible())
            return other;
    return nullptr;
}

void WindowPlacement::ApplyOuterSize()
{
    QWindow* handle = window_->windowHandle();
    if (outerSizeApplied_ || !handle || !window_->isVisible())
        return;
    const QMargins frame = WindowSystem::ReportedFrame(*handle);
    if (frame.isNull())
        return; // not known yet, or unknowable: the client area keeps the layout frame's
    outerSizeApplied_ = true;
    knownFrame_->margins = frame;
    window_->resize(ClientSizeOn(frame, window_->screen()));
}

void WindowPlacement::FirstFramePainted()
{
    if (!firstFramePending_)
        return;
    firstFramePending_ = false;
    const bool replacedAny = !replaced_.empty();
    HideReplacedWindows();
    // The window being hidden may have held the activation: it stays with this one.
    if (replacedAny && window_->isVisible() && !window_->isActiveWindow())
        window_->activateWindow();
}

void WindowPlacement::HideReplacedWindows()
{
    for (const QPointer<WindowPlacement>& other : std::exchange(replaced_, {}))
        if (other && other->hidePending_) {
            other->hidePending_ = false;
            other->window_->hide();
        }
}

bool WindowPlacement::eventFilter(QObject* watched, QEvent* event)
{
    if (watched == window_) {
        switch (event->type()) {
        case QEvent::Show:
        case QEvent::Move:
        case QEvent::Resize:
            ApplyOuterSize();
            break;
        case QEvent::Hide:
            // Hidden before its first frame (the program ending, say): the windows it was to
            // replace need not wait for it any more.
            firstFramePending_ = false;
            HideReplacedWindows();
            break;
        default:
            break;
        }
    } else if (watched == window_->windowHandle() && event->type() == QEvent::Expose
        && window_->windowHandle()->isExposed()) {
        ApplyOuterSize();
        if (firstFramePending_)
            WindowSystem::AfterFrameShown(this, [this] { FirstFramePainted(); });
    }
    return QObject::eventFilter(watched, event);
}
