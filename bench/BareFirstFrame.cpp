// Benchmark yardstick: a bare Qt window of the game window's size, ended as soon as its first frame is out.
#include "EndAfterFirstFrame.h"

#include <QApplication>
#include <QWidget>

namespace {

class BareWindow : public QWidget {
protected:
    void paintEvent(QPaintEvent*) override { EndAfterThisFrame(); }
};

} // namespace

int main(int argc, char** argv)
{
    QApplication application(argc, argv);
    BareWindow window;
#ifdef __EMSCRIPTEN__
    // In a page, as the game's windows there: no frame (else Qt draws one of its own in the
    // canvas), the client area at the game's size.
    window.setWindowFlags(Qt::Window | Qt::FramelessWindowHint);
    window.resize(652, 735);
    // QWidget::show() takes the page's default, full screen: shown normal instead, its window made
    // first, as the game's windows are.
    window.winId();
    window.showNormal();
#else
    window.resize(662, 764);
    window.show();
#endif
    return application.exec();
}
