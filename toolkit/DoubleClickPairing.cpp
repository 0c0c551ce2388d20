// Tells a double click on one control from two quick presses that Qt pairs across controls or far apart.
#include "DoubleClickPairing.h"

#include <QGuiApplication>
#include <QMouseEvent>
#include <QPointingDevice>
#include <QStyleHints>

void DoubleClickPairing::RememberPress(const QMouseEvent* press)
{
    pressed_ = true;
    timestamp_ = press->timestamp();
    globalPosition_ = press->globalPosition();
}

bool DoubleClickPairing::Completes(const QMouseEvent* doubleClick) const
{
    if (!pressed_ || doubleClick->timestamp() < timestamp_)
        return false;
    const QStyleHints* hints = QGuiApplication::styleHints();
    // A finger is less exact than a mouse: Qt allows taps a wider distance apart.
    const QPointingDevice* device = doubleClick->pointingDevice();
    const bool finger = device && device->type() == QInputDevice::DeviceType::TouchScreen;
    const qreal distance = finger ? hints->touchDoubleTapDistance() : hints->mouseDoubleClickDistance();
    const QPointF moved = doubleClick->globalPosition() - globalPosition_;
    return doubleClick->timestamp() - timestamp_ <= quint64(hints->mouseDoubleClickInterval())
        && qAbs(moved.x()) <= distance && qAbs(moved.y()) <= distance;
}
