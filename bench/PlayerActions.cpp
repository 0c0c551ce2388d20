// The player's actions as the benchmarks make them, the same in the game's programs and in plain Qt's.
#include "PlayerActions.h"

#include <QApplication>
#include <QElapsedTimer>
#include <QMouseEvent>
#include <QWidget>

void Click(QWidget* button, QElapsedTimer* clock)
{
    const QPointF centre = QRectF(button->rect()).center();
    QMouseEvent press(
        QEvent::MouseButtonPress, centre, button->mapToGlobal(centre), Qt::LeftButton, Qt::LeftButton, Qt::NoModifier);
    QMouseEvent release(
        QEvent::MouseButtonRelease, centre, button->mapToGlobal(centre), Qt::LeftButton, Qt::NoButton, Qt::NoModifier);
    QApplication::sendEvent(button, &press);
    if (clock)
        clock->start();
    QApplication::sendEvent(button, &release);
}

void BenchEvaluationClick(QWidget* button)
{
    Click(button);
    // The repaints the click asked for wait as posted update requests.
    QCoreApplication::sendPostedEvents();
}

void BenchWholeRepaint(QWidget* client)
{
    client->repaint();
}
