// Tells a double click on one control from two quick presses that Qt pairs across controls or far apart.
#pragma once

#include <QPointF>
#include <QtGlobal>

class QMouseEvent;

// Qt makes the second of two quick presses a double click by their times alone when nothing moved
// between them, which is what a finger does: it lifts at one place and comes down at another. Two
// quick taps on two hot spots would then lose the second. As on Windows, a double click is only
// one when this control took the first press and the second lands near it.
class DoubleClickPairing {
public:
    // Called with every left press the control takes.
    void RememberPress(const QMouseEvent* press);
    // Whether a double-click event completes a double click begun on this control; if not, the
    // control takes it as a new press.
    bool Completes(const QMouseEvent* doubleClick) const;

private:
    bool pressed_ = false;
    quint64 timestamp_ = 0;
    QPointF globalPosition_;
};
