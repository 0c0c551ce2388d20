// A one-line text label that paints and sizes itself as the layouts expect, and reports clicks.
#include "TLabel.h"

#include <QAccessible>
#include <QFontMetrics>
#include <QMouseEvent>
#include <QPainter>

namespace {

constexpr int TextFlags = Qt::TextSingleLine | Qt::TextExpandTabs;

Qt::Alignment HorizontalFlag(TextAlignment alignment)
{
    switch (alignment) {
    case TextAlignment::Center:
        return Qt::AlignHCenter;
    case TextAlignment::Right:
        return Qt::AlignRight;
    case TextAlignment::Left:
        break;
    }
    return Qt::AlignLeft;
}

// Tells assistive tools of a new text, so that the names and states they cache follow.
void NotifyCaptionChanged(TLabel* label, bool wasEmpty)
{
    if (!QAccessible::isActive())
        return;
    QAccessibleEvent nameChanged(label, QAccessible::NameChanged);
    QAccessible::updateAccessibility(&nameChanged);
    // A label that gains its first text appears to assistive tools, as a shown widget would
    // (AT-SPI: showing), and one that loses it disappears again.
    if (wasEmpty != label->Caption().isEmpty()) {
        QAccessibleEvent shown(label, wasEmpty ? QAccessible::ObjectShow : QAccessible::ObjectHide);
        QAccessible::updateAccessibility(&shown);
    }
}

} // namespace

TLabel::TLabel(QWidget* parent)
    : QWidget(parent)
{
    setFocusPolicy(Qt::NoFocus);
    setAutoFillBackground(true);
    setBackgroundRole(QPalette::Window);
}

void TLabel::SetCaption(const QString& caption)
{
    if (caption == caption_)
        return;
    const bool wasEmpty = caption_.isEmpty();
    caption_ = caption;
    AdjustSize();
    update();
    NotifyCaptionChanged(this, wasEmpty);
}

void TLabel::SetAutoSize(bool autoSize)
{
    autoSize_ = autoSize;
    AdjustSize();
}

void TLabel::SetAlignment(TextAlignment alignment)
{
    alignment_ = alignment;
    update();
}

void TLabel::SetTransparent(bool transparent)
{
    transparent_ = transparent;
    setAutoFillBackground(!transparent);
    update();
}

QSize TLabel::MeasuredSize() const
{
    const QString measured = caption_.isEmpty() ? QStringLiteral(" ") : caption_;
    return { QFontMetrics(font()).size(TextFlags, measured).width(), Metrics().lineHeight };
}

const WindowsFontMetrics& TLabel::Metrics() const
{
    if (!metrics_)
        metrics_ = WindowsFontMetrics::Of(font());
    return *metrics_;
}

void TLabel::AdjustSize()
{
    // Left-aligned labels grow to the right: resize keeps the top-left corner where it is.
    if (autoSize_)
        resize(MeasuredSize());
}

void TLabel::paintEvent(QPaintEvent*)
{
    if (caption_.isEmpty())
        return;
    QPainter painter(this);
    painter.setFont(font());
    painter.setPen(palette().color(QPalette::WindowText));
    // Qt puts the first baseline at its own ascent below the rectangle's top; shift the
    // rectangle so that the baseline lands at the Windows ascent instead.
    const QFontMetrics qtMetrics(font());
    const QRect textRect(0, Metrics().ascent - qtMetrics.ascent(), width(), qtMetrics.height());
    painter.drawText(textRect, TextFlags | Qt::AlignTop | HorizontalFlag(alignment_), caption_);
}

void TLabel::mousePressEvent(QMouseEvent* event)
{
    if (event->button() == Qt::LeftButton) {
        leftPressed_ = true;
        lastPress_.RememberPress(event);
    }
    event->accept();
}

void TLabel::mouseReleaseEvent(QMouseEvent* event)
{
    event->accept();
    if (event->button() != Qt::LeftButton || !leftPressed_)
        return;
    leftPressed_ = false;
    if (rect().contains(event->position().toPoint()))
        emit Click(this);
}

void TLabel::mouseDoubleClickEvent(QMouseEvent* event)
{
    // The second press of a double click is not a press: its release must give no click. Qt's
    // pairing of two quick presses elsewhere is no double click of this label: a press.
    if (event->button() == Qt::LeftButton && !lastPress_.Completes(event)) {
        mousePressEvent(event);
        return;
    }
    event->accept();
}

void TLabel::changeEvent(QEvent* event)
{
    if (event->type() == QEvent::FontChange) {
        metrics_.reset();
        AdjustSize();
    } else if (event->type() == QEvent::EnabledChange) {
        // A disabled control is not hit: the mouse reaches whatever lies below it.
        setAttribute(Qt::WA_TransparentForMouseEvents, !isEnabled());
    }
    QWidget::changeEvent(event);
}
