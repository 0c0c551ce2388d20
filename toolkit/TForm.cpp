// A top-level window built from its layout document, whose content scrolls when the window is too small.
#include "TForm.h"

#include "ColorNames.h"
#include "Platform.h"
#include "TButton.h"
#include "TImage.h"
#include "TLabel.h"
#include "TPicture.h"

#include <QApplication>
#include <QCloseEvent>
#include <QMetaMethod>
#include <QScreen>
#include <QTimer>
#include <QWindow>
#include <algorithm>
#include <chrono>
#include <cmath>

namespace {

// The frame the window system last reported for one of our windows. A window shown for the
// first time starts from it, so that it does not visibly change size once its own frame is known.
QMargins lastKnownFrame;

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

QFont MakeFont(const FontLayout& layout)
{
    QFont font(layout.family);
    font.setStyleHint(QFont::SansSerif);
    font.setPixelSize(layout.pixelHeight);
    font.setBold(layout.bold);
    return font;
}

QString ShortClassName(const QMetaObject& meta)
{
    const QString name = QString::fromLatin1(meta.className());
    return name.mid(name.lastIndexOf(u':') + 1);
}

[[noreturn]] void Fail(const QString& place, const QString& field, const QString& problem)
{
    throw LayoutError(QStringLiteral("%1: field \"%2\" %3").arg(place, field, problem).toStdString());
}

void CheckColor(const QString& place, const QString& field, const QString& color)
{
    if (!IsKnownColor(color))
        Fail(place, field, QStringLiteral("names an unknown colour \"%1\"").arg(color));
}

} // namespace

TForm::TForm(QWidget* parent)
    : QScrollArea(parent)
    , client_(new QWidget)
{
    setFrameShape(QFrame::NoFrame);
    setFocusPolicy(Qt::NoFocus);
    setBackgroundRole(QPalette::Window);
    viewport()->setBackgroundRole(QPalette::Window);
    client_->setBackgroundRole(QPalette::Window);
    setWidget(client_);
}

void TForm::LoadLayout(const QByteArray& document, const QString& windowName)
{
    windowName_ = windowName;
    setObjectName(windowName);
    const FormLayout layout = ReadLayout(document, windowName);
    const QString place = QStringLiteral("Layout of window \"%1\"").arg(windowName);
    if (layout.className != ShortClassName(*metaObject()))
        Fail(place, QStringLiteral("class"),
            QStringLiteral("is \"%1\", but the window is a %2").arg(layout.className, ShortClassName(*metaObject())));

    setWindowTitle(layout.caption);
    CheckColor(place, QStringLiteral("color"), layout.color);
    ApplyNamedColor(this, QPalette::Window, layout.color);
    CheckColor(place + QStringLiteral(": font"), QStringLiteral("color"), layout.font.color);
    ApplyNamedColor(this, QPalette::WindowText, layout.font.color);
    setFont(MakeFont(layout.font));
    outerSize_ = layout.outerSize;
    resize(ClientSizeFor(QMargins(), nullptr));

    std::vector<TButton*> buttons;
    for (const ControlLayout& control : layout.controls) {
        QWidget* made = MakeControl(control, QStringLiteral("%1: control \"%2\"").arg(place, control.name));
        if (auto* button = qobject_cast<TButton*>(made))
            buttons.push_back(button);
    }
    // Tab order follows the stored order numbers; buttons without one follow in creation order.
    std::stable_sort(buttons.begin(), buttons.end(),
        [](const TButton* a, const TButton* b) { return a->TabOrder() < b->TabOrder(); });
    for (std::size_t i = 1; i < buttons.size(); ++i)
        setTabOrder(buttons[i - 1], buttons[i]);
    UpdateScrollRange();
}

QWidget* TForm::MakeControl(const ControlLayout& layout, const QString& place)
{
    QWidget* control = nullptr;
    if (layout.font) {
        CheckColor(place + QStringLiteral(": font"), QStringLiteral("color"), layout.font->color);
    }
    switch (layout.kind) {
    case ControlKind::Image: {
        auto* image = new TImage(client_);
        image->setGeometry(layout.bounds);
        if (!layout.picture.isEmpty())
            LoadPicture(image, layout.picture, place);
        control = image;
        break;
    }
    case ControlKind::Label: {
        auto* label = new TLabel(client_);
        // Measure once, with everything set: the stored size stands until then.
        label->SetAutoSize(false);
        label->setGeometry(layout.bounds);
        if (layout.font) {
            label->setFont(MakeFont(*layout.font));
            ApplyNamedColor(label, QPalette::WindowText, layout.font->color);
        }
        label->SetAlignment(layout.alignment);
        label->SetTransparent(layout.transparent);
        label->SetCaption(layout.caption);
        label->SetAutoSize(layout.autoSize);
        control = label;
        break;
    }
    case ControlKind::Button: {
        auto* button = new TButton(client_);
        button->setGeometry(layout.bounds);
        // Push buttons are drawn by the style in its own text colour, as native buttons are.
        if (layout.font)
            button->setFont(MakeFont(*layout.font));
        button->SetCaption(layout.caption);
        button->SetTabOrder(layout.tabOrder.value_or(1000));
        control = button;
        break;
    }
    }
    control->setObjectName(layout.name);
    control->installEventFilter(this);
    BindClick(control, layout, place);
    return control;
}

void TForm::LoadPicture(TImage* image, const QString& resource, const QString& place)
{
    const QString field = QStringLiteral("picture");
    try {
        image->Picture()->LoadFromResource(resource);
    } catch (const JpegError& error) {
        // Still a decoder error with its code, now saying where it lies.
        throw JpegError(error.Code(),
            QStringLiteral("%1: field \"%2\" names \"%3\", whose header cannot be read: %4")
                .arg(place, field, resource, QString::fromUtf8(error.what()))
                .toStdString());
    } catch (const PictureError& error) {
        Fail(place, field, QStringLiteral("cannot be loaded: %1").arg(QString::fromUtf8(error.what())));
    }
}

void TForm::BindClick(QWidget* control, const ControlLayout& layout, const QString& place)
{
    if (layout.onClick.isEmpty())
        return;
    const int signalIndex = control->metaObject()->indexOfSignal("Click(QObject*)");
    if (signalIndex < 0)
        Fail(place, QStringLiteral("onClick"), QStringLiteral("is set, but this kind of control takes no clicks"));
    const QByteArray signature
        = QMetaObject::normalizedSignature((layout.onClick + QStringLiteral("(QObject*)")).toUtf8());
    const int handlerIndex = metaObject()->indexOfMethod(signature.constData());
    // A handler is a slot of the window's own class: a signal or a slot of Qt's classes that
    // happens to take a QObject* (destroyed, say) must not be reachable from a document.
    const bool isHandler = handlerIndex >= TForm::staticMetaObject.methodCount()
        && metaObject()->method(handlerIndex).methodType() == QMetaMethod::Slot;
    if (!isHandler)
        Fail(place, QStringLiteral("onClick"),
            QStringLiteral("names \"%1\", which is no handler of %2")
                .arg(layout.onClick, ShortClassName(*metaObject())));
    connect(control, control->metaObject()->method(signalIndex), this, metaObject()->method(handlerIndex));
}

QWidget* TForm::FindControl(const QString& name, const QMetaObject& kind) const
{
    QWidget* control = client_->findChild<QWidget*>(name, Qt::FindDirectChildrenOnly);
    const QString place = QStringLiteral("Layout of window \"%1\": control \"%2\"").arg(windowName_, name);
    if (!control)
        throw LayoutError(QStringLiteral("%1 is missing").arg(place).toStdString());
    if (!control->metaObject()->inherits(&kind))
        Fail(place, QStringLiteral("kind"), QStringLiteral("must be %1").arg(QString::fromLatin1(kind.className())));
    return control;
}

void TForm::SetVisible(bool visible)
{
    if (!visible) {
        if (!isVisible() || hidePending_)
            return;
        // Hiding at once would leave the screen without a window of ours until the one that
        // replaces it has its first frame up: on Wayland the hidden window's surface is gone
        // at once, and the dock entry blinks.
        if (TForm* opening = OpeningForm()) {
            hidePending_ = true;
            opening->replaced_.push_back(this);
            QTimer::singleShot(LongestReplacement, opening, [opening] { opening->HideReplacedForms(); });
            return;
        }
        hide();
        return;
    }
    hidePending_ = false; // asked back before it was hidden: it stays
    if (!isVisible()) {
        QScreen* target = ScreenOfReplacedWindow();
        if (target)
            OpenOn(target);
        if (!sizedForScreen_ && !outerSizeApplied_) {
            sizedForScreen_ = true;
            const QMargins reported = windowHandle() ? Platform::ReportedFrame(*windowHandle()) : QMargins();
            const QMargins frame = reported.isNull() ? lastKnownFrame : reported;
            const QScreen* on = target ? target : screen();
            resize(ClientSizeFor(frame, on));
        }
        // The native window exists before it is shown, so that its first expose is not missed.
        create();
        windowHandle()->installEventFilter(this);
        firstFramePending_ = true;
    }
    showNormal();
    raise();
    activateWindow();
}

QSize TForm::ClientSizeFor(const QMargins& frame, const QScreen* on) const
{
    const QMargins around = frame.isNull() ? LayoutFrame : frame;
    QSize client = outerSize_.shrunkBy(around);
    // A window larger than its screen's work area would open with its caption or its bottom
    // out of reach; cut, it shows the scroll bars of any window too small for its controls.
    if (on) {
        QSize room = on->availableGeometry().size().shrunkBy(frame.isNull() ? UnknownFrameAllowance : frame);
        // At a fractional ratio the work area and the frame reach the program rounded to
        // logical pixels, each by up to a pixel: two spare keep the frame inside the work area.
        const qreal ratio = on->devicePixelRatio();
        if (!qFuzzyCompare(ratio, std::round(ratio)))
            room -= QSize(2, 2);
        client = client.boundedTo(room);
    }
    return client.expandedTo(QSize(1, 1));
}

QScreen* TForm::ScreenOfReplacedWindow() const
{
    // The window the player is using: the active one if it is ours, else the main window, else
    // any of ours on the screen. The active window alone is not enough: on Wayland activation
    // arrives late or not at all, and a click through a screen reader activates nothing.
    std::vector<const QWidget*> candidates { QApplication::activeWindow() };
    for (const TForm* form : CompanionForms())
        candidates.push_back(form);
    for (const QWidget* candidate : candidates) {
        const auto* form = qobject_cast<const TForm*>(candidate);
        if (form && form != this && form->isVisible() && form->screen())
            return form->screen();
    }
    return nullptr;
}

std::vector<TForm*> TForm::CompanionForms() const
{
    return companions_ ? companions_() : std::vector<TForm*>();
}

void TForm::OpenOn(QScreen* target)
{
    if (screen() == target)
        return;
    setScreen(target);
    // Screens of one desktop share one coordinate space, and a window keeps its place when it
    // changes screen: it opens where the window it replaces is, on that window's monitor, where
    // the window system would otherwise put it on another. Where the window system places every
    // window itself (Wayland), the screen is what the program can ask for.
    const QRect area = target->availableGeometry();
    QPoint place = area.topLeft();
    for (const TForm* form : CompanionForms())
        if (form != this && form->isVisible() && form->screen() == target
            && area.contains(form->frameGeometry().topLeft())) {
            place = form->frameGeometry().topLeft();
            break;
        }
    move(place);
}

TForm* TForm::OpeningForm() const
{
    for (TForm* form : CompanionForms())
        if (form != this && form->firstFramePending_ && form->Visible())
            return form;
    return nullptr;
}

void TForm::FirstFramePainted()
{
    if (!firstFramePending_)
        return;
    firstFramePending_ = false;
    const bool replacedAny = !replaced_.empty();
    HideReplacedForms();
    // The window being hidden may have held the activation: it stays with this one.
    if (replacedAny && isVisible() && !isActiveWindow())
        activateWindow();
}

void TForm::HideReplacedForms()
{
    for (const QPointer<TForm>& form : std::exchange(replaced_, {}))
        if (form && form->hidePending_) {
            form->hidePending_ = false;
            form->hide();
        }
}

bool TForm::event(QEvent* event)
{
    switch (event->type()) {
    case QEvent::WindowActivate:
        if (!qobject_cast<TButton*>(focusWidget()))
            FocusFirstButton();
        break;
    case QEvent::Show:
    case QEvent::Move:
    case QEvent::Resize:
        ApplyOuterSize();
        break;
    default:
        break;
    }
    return QScrollArea::event(event);
}

void TForm::ApplyOuterSize()
{
    if (outerSizeApplied_ || !windowHandle() || !isVisible())
        return;
    const QMargins frame = Platform::ReportedFrame(*windowHandle());
    if (frame.isNull())
        return; // not known yet, or unknowable: the client area keeps the layout frame's
    outerSizeApplied_ = true;
    lastKnownFrame = frame;
    resize(ClientSizeFor(frame, screen()));
}

void TForm::FocusFirstButton()
{
    TButton* first = nullptr;
    for (TButton* button : client_->findChildren<TButton*>(Qt::FindDirectChildrenOnly))
        if (button->isVisible() && button->isEnabled() && (!first || button->TabOrder() < first->TabOrder()))
            first = button;
    if (first)
        first->setFocus(Qt::ActiveWindowFocusReason);
}

void TForm::SetErrorSink(const ErrorSink& sink)
{
    // The window is made, controls and all, before its owner hands it the sink.
    for (TImage* image : client_->findChildren<TImage*>(Qt::FindDirectChildrenOnly))
        image->SetErrorSink(sink);
}

void TForm::hideEvent(QHideEvent* event)
{
    // Hidden before its first frame (the program ending, say): the windows it was to replace
    // need not wait for it any more.
    firstFramePending_ = false;
    HideReplacedForms();
    QScrollArea::hideEvent(event);
}

void TForm::closeEvent(QCloseEvent* event)
{
    // Nothing asks and nothing vetoes: closing always succeeds.
    event->accept();
    emit Closed(this);
}

bool TForm::eventFilter(QObject* watched, QEvent* event)
{
    if (watched == windowHandle() && event->type() == QEvent::Expose && windowHandle()->isExposed()) {
        // Qt paints and flushes an exposed window while it handles the expose, so once that
        // event is done the first frame is on its way to the screen.
        ApplyOuterSize();
        if (firstFramePending_)
            QMetaObject::invokeMethod(this, &TForm::FirstFramePainted, Qt::QueuedConnection);
    }
    if (watched->parent() == client_ && (event->type() == QEvent::Resize || event->type() == QEvent::Move))
        UpdateScrollRange();
    return QScrollArea::eventFilter(watched, event);
}

void TForm::UpdateScrollRange()
{
    // The scrolled content reaches from the window's origin to the farthest control edge.
    const QRect controls = client_->childrenRect();
    client_->resize(std::max(0, controls.right() + 1), std::max(0, controls.bottom() + 1));
}
