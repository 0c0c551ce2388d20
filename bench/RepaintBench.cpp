// Benchmark: one full repaint of a picture window after decoding, or of a bare window drawing the same two bitmaps.
#include "src/Unit1.h"
#include "src/Unit2.h"
#include "toolkit/JpegDecoder.h"
#include "toolkit/TApplication.h"
#include "toolkit/TImage.h"

#include <QElapsedTimer>
#include <QFile>
#include <QPainter>
#include <cstdio>
#include <cstring>
#include <functional>
#include <vector>

// What callgrind costs: the whole window painted once, every control's paint event included,
// into an image of the backing store's format made beforehand. (A repaint() straight after the
// window's own first paint is dropped by Qt on the offscreen platform, so render is used; both
// sides of the comparison go the same way.) Outside any namespace, so that its name is plain
// for --toggle-collect.
[[gnu::noinline]] void BenchRepaintOnce(QWidget* window, QImage* target);
void BenchRepaintOnce(QWidget* window, QImage* target)
{
    window->render(target);
}

// What callgrind costs for the drawings alone: only the picture areas (ours) or the bare
// window's two drawImage calls painted, without any background, at their places in the window.
[[gnu::noinline]] void BenchPaintAreas(const std::vector<QWidget*>& areas, QImage* target);
void BenchPaintAreas(const std::vector<QWidget*>& areas, QImage* target)
{
    for (QWidget* area : areas)
        area->render(target, area->mapTo(area->window(), QPoint()), QRegion(), {});
}

// The same paint, not costed: the first one after showing fills glyph and style caches.
[[gnu::noinline]] void WarmUp(QWidget* window, QImage* target);
void WarmUp(QWidget* window, QImage* target)
{
    window->render(target);
}

QImage Target(const QWidget* window)
{
    QImage target(window->size(), QImage::Format_RGB32);
    target.fill(Qt::white);
    return target;
}

namespace {

// The yardstick: the two bitmaps, copied with QPainter::drawImage to where the areas show
// them and cut as the areas cut them, and nothing else.
class BareWindow : public QWidget {
public:
    BareWindow(QImage upper, QImage lower) : upper_(std::move(upper)), lower_(std::move(lower)) {}
    bool painted = false;

protected:
    void paintEvent(QPaintEvent*) override
    {
        QPainter painter(this);
        painter.drawImage(QPoint(0, 0), upper_, QRect(0, 0, 481, 361));
        painter.drawImage(QPoint(0, 360), lower_, QRect(0, 0, 481, 361));
        painted = true;
    }

private:
    QImage upper_;
    QImage lower_;
};

bool WaitFor(const std::function<bool()>& condition)
{
    QElapsedTimer timer;
    timer.start();
    while (!condition()) {
        if (timer.elapsed() > 10000)
            return false;
        QCoreApplication::processEvents(QEventLoop::AllEvents, 20);
    }
    return true;
}

QImage Decoded(const char* resource)
{
    QFile file(QString::fromLatin1(resource));
    file.open(QIODevice::ReadOnly);
    return JpegDecoder::Decode(file.readAll());
}

} // namespace

// Usage: rozdily-bench-repaint ours|bare Form2|Form1 [areas]
int main(int argc, char** argv)
{
    if (argc < 3) {
        std::fprintf(stderr, "usage: %s ours|bare Form2|Form1 [areas]\n", argv[0]);
        return 2;
    }
    const bool areasOnly = argc > 3 && std::strcmp(argv[3], "areas") == 0;
    const bool ours = std::strcmp(argv[1], "ours") == 0;
    const bool first = std::strcmp(argv[2], "Form2") == 0;
    static char name[] = "rozdily-bench-repaint";
    int qtArgc = 1;
    char* qtArgv[] = {name, nullptr};
    TApplication application(qtArgc, qtArgv);
    application.Initialize();

    if (ours) {
        application.CreateForm(Unit2::Form2);
        application.CreateForm(Unit1::Form1);
        TForm* form = first ? static_cast<TForm*>(Unit2::Form2) : static_cast<TForm*>(Unit1::Form1);
        TImage* upper = form->findChild<TImage*>(QStringLiteral("Image1"));
        TImage* lower = form->findChild<TImage*>(QStringLiteral("Image2"));
        form->SetVisible(true);
        if (!WaitFor([&] { return upper->Picture()->Graphic()->Decoded() && lower->Picture()->Graphic()->Decoded(); }))
            return 1;
        QImage target = Target(form);
        WarmUp(form, &target);
        if (areasOnly)
            BenchPaintAreas({upper, lower}, &target);
        else
            BenchRepaintOnce(form, &target);
        std::printf("decodes %d %d\n", upper->Picture()->Graphic()->DecodeCount(),
                    lower->Picture()->Graphic()->DecodeCount());
    } else {
        BareWindow window(Decoded(first ? ":/pictures/form2-upper.jpg" : ":/pictures/form1-upper.jpg"),
                          Decoded(first ? ":/pictures/form2-lower.jpg" : ":/pictures/form1-lower.jpg"));
        window.resize(662, 764);
        window.show();
        if (!WaitFor([&] { return window.painted; }))
            return 1;
        QImage target = Target(&window);
        WarmUp(&window, &target);
        if (areasOnly)
            BenchPaintAreas({&window}, &target);
        else
            BenchRepaintOnce(&window, &target);
    }
    return 0;
}
