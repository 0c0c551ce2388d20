// What the repaint benchmarks cost with callgrind, the same in the game's program and in plain Qt's.
#include "CostedActions.h"

#include <QApplication>
#include <QMouseEvent>
#include <QWidget>

void BenchEvaluationClick(QWidget* button)
{
    const QPointF centre = QRectF(button->rect()).center();
    QMouseEvent press(
        QEvent::MouseButtonPress, centre, button->mapToGlobal(centre), Qt::LeftButton, Qt::LeftButton, Qt::NoModifier);
    QMouseEvent release(
        QEvent::MouseButtonRelease, centre, button->mapToGlobal(centre), Qt::LeftButton, Qt::NoButton, Qt::NoModifier);
    QApplication::sendEvent(button, &press);
    QApplication::sendEvent(button, &release);
    // The repaints the click asked for wait as posted update requests.
    QCoreApplication::sendPostedEvents();
}

void BenchWholeRepaint(QWidget* client)
{
    client->repaint();
}
