// Benchmark: the game's real start-up to the first complete frame of "Obrázek č. 1", and what may follow it: moving
// on, the evaluation, a whole repaint.
#include "GameIdentity.h"
#include "PlayerActions.h"
#include "StartUp.h"
#include "TApplication.h"
#include "TButton.h"
#include "TImage.h"
#include "TLabel.h"
#include "Unit1.h"
#include "Unit2.h"

#include <QElapsedTimer>
#include <QEvent>
#include <QSet>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <functional>
#include <map>

namespace {

// Sees every paint of a picture area. Once both areas of a window have painted, the paint
// pass that holds them ends with the flush to the screen; a call queued from inside it runs
// right after that flush: the window's first complete frame is out.
class FrameWatch : public QObject {
public:
    std::function<void(TForm*)> onFirstFrame;
    int imagePaints = 0; // of every picture area, first frames and all

protected:
    bool eventFilter(QObject* watched, QEvent* event) override
    {
        if (event->type() != QEvent::Paint)
            return false;
        auto* image = qobject_cast<TImage*>(watched);
        imagePaints += image != nullptr;
        auto* form = image ? qobject_cast<TForm*>(image->window()) : nullptr;
        if (!form || done_.contains(form))
            return false;
        QSet<TImage*>& painted = painted_[form];
        painted.insert(image);
        if (painted.size() == 2) {
            done_.insert(form);
            const auto report = [this, form] { onFirstFrame(form); };
            QMetaObject::invokeMethod(this, report, Qt::QueuedConnection);
        }
        return false;
    }

private:
    std::map<TForm*, QSet<TImage*>> painted_;
    QSet<TForm*> done_;
};

int Decodes(TImage* image)
{
    const TJPEGImage* graphic = image->Picture()->Graphic();
    return graphic ? graphic->DecodeCount() : -1;
}

void PrintDecodes(const char* when)
{
    std::printf("decodes %s: form2-upper %d form2-lower %d form1-upper %d form1-lower %d\n", when,
        Decodes(Unit2::Form2->Image1), Decodes(Unit2::Form2->Image2), Decodes(Unit1::Form1->Image1),
        Decodes(Unit1::Form1->Image2));
    std::fflush(stdout);
}

} // namespace

// Usage: rozdily-first-frame            ends at once after the first frame (for timing)
//        rozdily-first-frame --decodes  also plays on to the second window and counts decodes
//        rozdily-first-frame --move-on  releases "Další obrázek" after the first frame, prints the
//                                       microseconds to the second window's first frame, and ends
//        rozdily-first-frame --evaluate after the first frame, clicks "Hodnocení" (BenchEvaluationClick)
//        rozdily-first-frame --repaint  after the first frame and one more repaint, repaints the
//                                       window whole once more (BenchWholeRepaint)
int main(int argc, char** argv)
{
    const bool countDecodes = argc > 1 && std::strcmp(argv[1], "--decodes") == 0;
    const bool moveOn = argc > 1 && std::strcmp(argv[1], "--move-on") == 0;
    const bool evaluate = argc > 1 && std::strcmp(argv[1], "--evaluate") == 0;
    const bool repaint = argc > 1 && std::strcmp(argv[1], "--repaint") == 0;
    // The same application object as the game's, seeing only its own name.
    static char name[] = "rozdily-first-frame";
    int qtArgc = 1;
    char* qtArgv[] = { name, nullptr };
    TApplication application(qtArgc, qtArgv, GameIdentity());

    FrameWatch watch;
    application.installEventFilter(&watch);
    QElapsedTimer clock;
    watch.onFirstFrame = [countDecodes, moveOn, evaluate, repaint, &clock, &watch](TForm* form) {
        if (evaluate) {
            BenchEvaluationClick(Unit2::Form2->Button1);
            // A click that changed nothing measured nothing.
            std::_Exit(Unit2::Form2->Label16->Caption() == u"5" ? 0 : 1);
        }
        if (repaint) {
            // The client covers the window: Qt drops a repaint of the window itself.
            form->Client()->repaint();
            const int before = watch.imagePaints;
            BenchWholeRepaint(form->Client());
            std::_Exit(watch.imagePaints == before + 2 ? 0 : 1);
        }
        if (moveOn) {
            if (form == Unit2::Form2) {
                Click(Unit2::Form2->Button2, &clock);
                return;
            }
            std::printf("%lld\n", clock.nsecsElapsed() / 1000);
            std::fflush(stdout);
            std::_Exit(0);
        }
        if (!countDecodes) {
            // Nothing after the frame is part of the measurement, the bare window ends alike.
            std::fflush(stdout);
            std::_Exit(0);
        }
        if (form == Unit2::Form2) {
            PrintDecodes("at the first frame of the first window");
            for (int i = 0; i < 3; ++i)
                form->repaint();
            PrintDecodes("after three more repaints");
            Unit2::Form2->Button2Click(nullptr);
        } else {
            for (int i = 0; i < 3; ++i)
                form->repaint();
            PrintDecodes("after the second window's first frame and three repaints");
            Application->Terminate();
        }
    };
    return StartUp(application);
}
