// Benchmark yardstick: a bare Qt window of the game window's size, ended as soon as its first frame is out.
#include <QApplication>
#include <QWidget>
#include <cstdio>
#include <cstdlib>

namespace {

class BareWindow : public QWidget {
protected:
    void paintEvent(QPaintEvent*) override
    {
        // As in rozdily-first-frame: the call queued here runs after this paint's flush.
        if (!ending_) {
            ending_ = true;
            QMetaObject::invokeMethod(qApp, [] { std::fflush(stdout); std::_Exit(0); }, Qt::QueuedConnection);
        }
    }

private:
    bool ending_ = false;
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
