// A picture area of a window: it draws its picture at 1:1 from its top left, and takes mouse events without acting on
// them.
#include "TImage.h"

#include <QEvent>
#include <QMouseEvent>
#include <QPainter>
#include <exception>

TImage::TImage(QWidget* parent)
    : QWidget(parent)
{
    setFocusPolicy(Qt::NoFocus);
    // No background of its own: where the drawing does not reach, the window colour below
    // shows through, and the drawing never covers an area created after this one.
    setAutoFillBackground(false);
}

void TImage::paintEvent(QPaintEvent*)
{
    if (picture_.Empty())
        return;
    // The painter is clipped to this area: whatever lies beyond it is not shown.
    QPainter painter(this);
    try {
        picture_.Draw(painter, QRect(0, 0, picture_.Width(), picture_.Height()));
    } catch (const std::exception& error) {
        // The picture fails only once and then draws nothing; the sink must not open a box
        // inside this paint.
        if (errorSink_)
            errorSink_(window(), QString::fromUtf8(error.what()));
    }
}

// Accepting the press makes this area the grabber until the release, so a press here
// followed by a release over a label above it is no click on that label.
void TImage::mousePressEvent(QMouseEvent* event)
{
    event->accept();
}

void TImage::mouseReleaseEvent(QMouseEvent* event)
{
    event->accept();
}

void TImage::mouseDoubleClickEvent(QMouseEvent* event)
{
    event->accept();
}

void TImage::changeEvent(QEvent* event)
{
    if (event->type() == QEvent::EnabledChange)
        setAttribute(Qt::WA_TransparentForMouseEvents, !isEnabled());
    QWidget::changeEvent(event);
}
