// A top-level window's manners on the desktop: its size, its monitor and place, and replacing another window.
#pragma once

#include "KnownFrame.h"

#include <QMargins>
#include <QObject>
#include <QPointer>
#include <QSize>
#include <functional>
#include <memory>
#include <optional>
#include <vector>

class QScreen;
class QScrollArea;

class WindowPlacement : public QObject {
    Q_OBJECT
public:
    // The room a screen gives a window: its work area in logical pixels and its pixel ratio, and
    // whether the window system puts a frame around the window inside it (a browser page does not).
    struct WorkArea {
        QSize size;
        qreal ratio = 1.0;
        bool framed = true;
    };

    // What the window scrolls: how far down its content reaches, and how much of the window's
    // width a vertical scroll bar takes (0: one that lies over the content).
    struct Content {
        int height = 0;
        int scrollBarWidth = 0;
    };

    // The window's size without its frame, for a window of this outer size and a frame of these
    // margins (null: a frame the program cannot know, or none), inside the work area of a screen
    // (none: no limit). A window too low for its content is wider by the vertical scroll bar, as
    // far as the work area allows, so that the bar takes none of the width the content had.
    static QSize ClientSize(
        const QSize& outer, const QMargins& frame, const std::optional<WorkArea>& area, const Content& content);

    // Watches window, a top-level scroll area, which owns it; makeNative makes the window's native
    // window, which only the widget itself may do.
    WindowPlacement(QScrollArea* window, std::function<void()> makeNative);

    // The outer size the window's layout asks for, frame included where the window system has one;
    // the window takes the client size it leaves inside the layout's own frame at once.
    void SetOuterSize(const QSize& outer);
    QSize OuterSize() const { return outerSize_; }

    // False as soon as the window is asked to hide, also while it stays on the screen for the
    // window that replaces it.
    bool Visible() const;
    // True: shown in its normal state and made the active window, on the monitor of the window
    // it replaces and, where the window system lets the program place it, frame on that window's
    // frame; no larger than the monitor's work area. False: hidden; while another window of the
    // program is opening, only once that one has painted its first frame.
    void SetVisible(bool visible);

    // The placements of the program's windows, the main one first: those this window may replace
    // when it opens, and those that may be opening when it is asked to hide.
    using Companions = std::function<std::vector<WindowPlacement*>()>;
    void SetCompanions(Companions companions) { companions_ = std::move(companions); }
    // Where the program's windows keep the frame last reported; a window alone keeps its own.
    void ShareKnownFrame(std::shared_ptr<KnownFrame> frame) { knownFrame_ = std::move(frame); }

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    QSize ClientSizeOn(const QMargins& frame, const QScreen* on) const;
    Content ScrolledContent() const;
    std::vector<WindowPlacement*> CompanionPlacements() const;
    const WindowPlacement* ReplacedWindow() const;
    void OpenWhere(const WindowPlacement& replaced);
    WindowPlacement* OpeningPlacement() const;
    void ApplyOuterSize();
    void FirstFramePainted();
    void HideReplacedWindows();

    QScrollArea* window_;
    std::function<void()> makeNative_;
    QSize outerSize_;
    Companions companions_;
    std::shared_ptr<KnownFrame> knownFrame_ = std::make_shared<KnownFrame>();
    bool outerSizeApplied_ = false; // sized from the frame the window system reported
    bool sizedForScreen_ = false; // sized once for the work area it first opened in
    bool firstFramePending_ = false;
    bool hidePending_ = false;
    // The windows that this one replaces, to be hidden once this one has painted its first frame.
    std::vector<QPointer<WindowPlacement>> replaced_;
};
