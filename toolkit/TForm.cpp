// A top-level window built from its layout document, whose content scrolls when the window is too small.
#include "TForm.h"

#include "ColorNames.h"
#include "TButton.h"
#include "TImage.h"
#include "TLabel.h"
#include "TPicture.h"
#include "WindowPlacement.h"

#include <QCloseEvent>
#include <QMetaMethod>
#include <algorithm>

namespace {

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
    , placement_(new WindowPlacement(this, [this] { create(); }))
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
    placement_->SetOuterSize(layout.outerSize);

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

bool TForm::Visible() const
{
    return placement_->Visible();
}

void TForm::SetVisible(bool visible)
{
    placement_->SetVisible(visible);
}

QSize TForm::OuterSize() const
{
    return placement_->OuterSize();
}

void TForm::SetCompanions(Companions companions)
{
    placement_->SetCompanions([companions = std::move(companions)] {
        std::vector<WindowPlacement*> placements;
        if (companions)
            for (const TForm* form : companions())
                placements.push_back(form->placement_);
        return placements;
    });
}

void TForm::ShareKnownFrame(std::shared_ptr<KnownFrame> frame)
{
    placement_->ShareKnownFrame(std::move(frame));
}

bool TForm::event(QEvent* event)
{
    switch (event->type()) {
    case QEvent::WindowActivate:
        if (!qobject_cast<TButton*>(focusWidget()))
            FocusFirstButton();
        break;
    default:
        break;
    }
    return QScrollArea::event(event);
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

void TForm::closeEvent(QCloseEvent* event)
{
    // Nothing asks and nothing vetoes: closing always succeeds.
    event->accept();
    emit Closed(this);
}

bool TForm::eventFilter(QObject* watched, QEvent* event)
{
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
