// Benchmark yardstick: a bare program that moves on from one window to another of the same size on a button's release.
#include "ReferenceDecode.h"

#include <QApplication>
#include <QElapsedTimer>
#include <QFile>
#include <QMouseEvent>
#include <QPainter>
#include <QPushButton>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <functional>

namespace {

QElapsedTimer releaseClock;

// A window of the game's size; when drawings are given, it decodes them on its first paint with
// the plainest libjpeg decode, as a picture area must, and copies them where the areas show them.
class BareWindow : public QWidget {
public:
    explicit BareWindow(bool drawings)
        : drawings_(drawings)
    {
        resize(662, 764);
    }
    std::function<void()> onFirstFrame;

protected:
    void paintEvent(QPaintEvent*) override
    {
        if (drawings_) {
            if (upper_.isNull()) {
                upper_ = Decoded(":/pictures/form1-upper.jpg", upperBitmap_);
                lower_ = Decoded(":/pictures/form1-lower.jpg", lowerBitmap_);
            }
            QPainter painter(this);
            painter.drawImage(QPoint(0, 0), upper_, QRect(0, 0, 481, 361));
            painter.drawImage(QPoint(0, 360), lower_, QRect(0, 0, 481, 361));
        }
        if (onFirstFrame) {
            // Queued from inside the paint: it runs right after this frame's flush.
            QMetaObject::invokeMethod(this, onFirstFrame, Qt::QueuedConnection);
            onFirstFrame = nullptr;
        }
    }

private:
    static QImage Decoded(const char* resource, ReferenceBitmap& bitmap)
    {
        QFile file(QString::fromLatin1(resource));
        if (!file.open(QIODevice::ReadOnly))
            std::exit(1);
        const QByteArray stream = file.readAll();
        bitmap = ReferenceDecode(reinterpret_cast<const unsigned char*>(stream.constData()), std::size_t(stream.size()),
            ReferenceLayout::Bgra);
        return QImage(
            bitmap.rgb.get(), int(bitmap.width), int(bitmap.height), int(bitmap.width) * 4, QImage::Format_RGB32);
    }

    bool drawings_;
    ReferenceBitmap upperBitmap_;
    ReferenceBitmap lowerBitmap_;
    QImage upper_;
    QImage lower_;
};

} // namespace

// Usage: bare-switch empty|drawings
//   prints the microseconds from the button's release in the first window to the second
//   window's first frame, and ends there
int main(int argc, char** argv)
{
    const bool drawings = argc > 1 && std::strcmp(argv[1], "drawings") == 0;
    static char name[] = "bare-switch";
    int qtArgc = 1;
    char* qtArgv[] = { name, nullptr };
    QApplication application(qtArgc, qtArgv);
    BareWindow first(false);
    BareWindow second(drawings);
    auto* button = new QPushButton(&first);
    button->setGeometry(512, 648, 105, 33);
    QObject::connect(button, &QPushButton::clicked, [&] {
        second.onFirstFrame = [&] {
            const qint64 elapsed = releaseClock.nsecsElapsed();
            first.hide();
            std::printf("%lld\n", elapsed / 1000);
            std::fflush(stdout);
            std::_Exit(0);
        };
        second.show();
    });
    first.onFirstFrame = [button] {
        const QPointF centre = QRectF(button->rect()).center();
        QMouseEvent press(QEvent::MouseButtonPress, centre, button->mapToGlobal(centre), Qt::LeftButton, Qt::LeftButton,
            Qt::NoModifier);
        QMouseEvent release(QEvent::MouseButtonRelease, centre, button->mapToGlobal(centre), Qt::LeftButton,
            Qt::NoButton, Qt::NoModifier);
        QApplication::sendEvent(button, &press);
        releaseClock.start();
        QApplication::sendEvent(button, &release);
    };
    first.show();
    return application.exec();
}
