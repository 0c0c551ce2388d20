// Benchmark: one repaint of a picture window's picture areas after decoding, or of a bare window drawing the same two
// bitmaps.
#include "GameIdentity.h"
#include "JpegDecoder.h"
#include "TApplication.h"
#include "TImage.h"
#include "Unit1.h"
#include "Unit2.h"

#include <QElapsedTimer>
#include <QFile>
#include <QPainter>
#include <cstdio>
#include <cstring>
#include <functional>
#include <memory>

// What callgrind costs: a synchronous repaint through the window's backing store, every
// control on it included. Outside any namespace, so that its name is plain for --toggle-collect.
struct Repaint {
    QWidget* widget;
    QRegion region;
};
[[gnu::noinline]] void BenchRepaintOnce(const Repaint& repaint);
void BenchRepaintOnce(const Repaint& repaint)
{
    repaint.widget->repaint(repaint.region);
}

// The same repaint, not costed: the first ones after showing fill glyph and style caches.
[[gnu::noinline]] void WarmUp(const Repaint& repaint);
void WarmUp(const Repaint& repaint)
{
    repaint.widget->repaint(repaint.region);
}

namespace {

// The yardstick: the two bitmaps, copied with QPainter::drawImage to where the areas show
// them and cut as the areas cut them, and nothing else.
class BareWindow : public QWidget {
public:
    BareWindow(QImage upper, QImage lower)
        : upper_(std::move(upper))
        , lower_(std::move(lower))
    {
    }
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

// Counts paint events, so that a repaint Qt drops (it skips a widget wholly covered by
// opaque children) cannot pass for a cheap one.
class PaintCount : public QObject {
public:
    int paints = 0;

protected:
    bool eventFilter(QObject*, QEvent* event) override
    {
        paints += event->type() == QEvent::Paint;
        return false;
    }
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
    if (!file.open(QIODevice::ReadOnly))
        return {};
    return JpegDecoder::Decode(file.readAll());
}

} // namespace

// Usage: rozdily-bench-repaint ours|bare Form2|Form1 areas|none
//   areas            the picture areas (or the bare window) repainted once more after warming up
//   none             nothing more: the warm-up alone, for subtracting
int main(int argc, char** argv)
{
    if (argc < 4) {
        std::fprintf(stderr, "usage: %s ours|bare Form2|Form1 areas|none\n", argv[0]);
        return 2;
    }
    const bool ours = std::strcmp(argv[1], "ours") == 0;
    const bool first = std::strcmp(argv[2], "Form2") == 0;
    const std::string what = argv[3];
    static char name[] = "rozdily-bench-repaint";
    int qtArgc = 1;
    char* qtArgv[] = { name, nullptr };
    TApplication application(qtArgc, qtArgv, GameIdentity());
    application.Initialize();
    PaintCount count;
    application.installEventFilter(&count);

    Repaint window;
    Repaint areas;
    TImage* upper = nullptr;
    TImage* lower = nullptr;
    std::unique_ptr<BareWindow> bare;
    if (ours) {
        application.CreateForm(Unit2::Form2);
        application.CreateForm(Unit1::Form1);
        TForm* form = first ? static_cast<TForm*>(Unit2::Form2) : static_cast<TForm*>(Unit1::Form1);
        upper = form->findChild<TImage*>(QStringLiteral("Image1"));
        lower = form->findChild<TImage*>(QStringLiteral("Image2"));
        form->SetVisible(true);
        if (!WaitFor([&] { return upper->Picture()->Graphic()->Decoded() && lower->Picture()->Graphic()->Decoded(); }))
            return 1;
        // The client holds every control and covers the window; the window itself is never
        // repainted by Qt while it is covered so.
        // Both areas in one repaint, as an uncovering would have it: each paints once.
        window = { form->Client(), form->Client()->rect() };
        areas = { form->Client(), QRegion(upper->geometry()) + lower->geometry() };
    } else {
        bare
            = std::make_unique<BareWindow>(Decoded(first ? ":/pictures/form2-upper.jpg" : ":/pictures/form1-upper.jpg"),
                Decoded(first ? ":/pictures/form2-lower.jpg" : ":/pictures/form1-lower.jpg"));
        bare->resize(662, 764);
        bare->show();
        if (!WaitFor([&] { return bare->painted; }))
            return 1;
        window = { bare.get(), bare->rect() };
        areas = window;
    }
    WarmUp(window);
    const int before = count.paints;
    if (what == "areas")
        BenchRepaintOnce(areas);
    if (what != "none" && count.paints == before) {
        std::fprintf(stderr, "the repaint painted nothing\n");
        return 1;
    }
    if (ours)
        std::printf(
            "decodes %d %d\n", upper->Picture()->Graphic()->DecodeCount(), lower->Picture()->Graphic()->DecodeCount());
    return 0;
}
