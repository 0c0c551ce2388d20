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
    window.resize(662, 764);
    window.show();
    return application.exec();
}
