// A picture area of a window: it takes the mouse events that land on it and does nothing with them.
#include "toolkit/TImage.h"

#include <QEvent>
#include <QMouseEvent>

TImage::TImage(QWidget* parent) : QWidget(parent)
{
    setFocusPolicy(Qt::NoFocus);
}

// Accepting the press makes this area the grabber until the release, so a press here
// followed by a release over a hot spot is no click on the hot spot.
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
