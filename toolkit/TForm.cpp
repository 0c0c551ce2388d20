// A top-level window built from its layout document, whose content scrolls when the window is too small.
#include "TForm.h"

#include "ControlFactory.h"
#include "TButton.h"
#include "TImage.h"
#include "WindowPlacement.h"
#include "WindowSystem.h"

#include <QCloseEvent>
#include <algorithm>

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
    // The controls stand where the layout puts them, whatever the client's size: when a label's
    // new text widens the content, only the strip it gains needs painting, not every control.
    client_->setAttribute(Qt::WA_StaticContents);
    setWidget(client_);
}

void TForm::LoadLayout(const QByteArray& document, const QString& windowName)
{
    windowName_ = windowName;
    setObjectName(windowName);
    const FormLayout layout = ReadLayout(document, windowName);
    const QString place = QStringLiteral("Layout of window \"%1\"").arg(windowName);
    const ControlFactory factory(this, TForm::staticMetaObject, client_);
    factory.ApplyWindowProperties(layout, place);

    std::vector<TButton*> buttons;
    for (QWidget* control : factory.MakeControls(layout, place)) {
        control->installEventFilter(this);
        if (auto* button = qobject_cast<TButton*>(control))
            buttons.push_back(button);
    }
    // Tab order follows the stored order numbers; buttons without one follow in creation order.
    std::stable_sort(buttons.begin(), buttons.end(),
        [](const TButton* a, const TButton* b) { return a->TabOrder() < b->TabOrder(); });
    for (std::size_t i = 1; i < buttons.size(); ++i)
        setTabOrder(buttons[i - 1], buttons[i]);
    UpdateScrollRange();
    // Once the content's extent is known: a window lower than its content is sized for its scroll bar.
    placement_->SetOuterSize(layout.outerSize);
}

QWidget* TForm::FindControl(const QString& name, const QMetaObject& kind) const
{
    QWidget* control = client_->findChild<QWidget*>(name, Qt::FindDirectChildrenOnly);
    const QString place = QStringLiteral("Layout of window \"%1\": control \"%2\"").arg(windowName_, name);
    if (!control)
        throw LayoutError(QStringLiteral("%1 is missing").arg(place).toStdString());
    if (!control->metaObject()->inherits(&kind))
        ControlFactory::Fail(
            place, QStringLiteral("kind"), QStringLiteral("must be %1").arg(QString::fromLatin1(kind.className())));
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

void TForm::setVisible(bool visible)
{
    // Every way a window goes (hidden, closed, the program ending) passes here.
    if (!visible && isVisible())
        WindowSystem::BeforeHidden(*this);
    QScrollArea::setVisible(visible);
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
