// Benchmark yardstick: the game's start-up, moving on, evaluation and repaint, written in plain Qt Widgets with no
// toolkit of ours.
#include "PlayerActions.h"
#include "ReferenceDecode.h"

#include <QApplication>
#include <QElapsedTimer>
#include <QFontDatabase>
#include <QIcon>
#include <QLabel>
#include <QMouseEvent>
#include <QPainter>
#include <QPushButton>
#include <QResource>
#include <QScrollArea>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fontconfig/fontconfig.h>
#include <functional>
#include <span>
#include <utility>
#include <vector>

namespace {

// The controls of both windows as a plain program would write them down: the same kinds,
// places, fonts and texts, in the same creation (and so stacking) order as the game's.
enum class Kind { Drawing, Text, HotSpot, Button };

struct Control {
    Kind kind;
    QRect bounds;
    const char16_t* text; // a caption, or the drawing's resource
    int pixelHeight; // 0: the window's font
    bool bold;
    bool red;
};

constexpr Control FirstWindow[] = {
    { Kind::Drawing, { 0, 0, 481, 361 }, u":/pictures/form2-upper.jpg", 0, false, false },
    { Kind::Drawing, { 0, 360, 481, 361 }, u":/pictures/form2-lower.jpg", 0, false, false },
    { Kind::Text, { 512, 112, 97, 42 }, u"Hledej", 35, false, false },
    { Kind::Text, { 512, 160, 100, 42 }, u"rozdíly", 35, false, false },
    { Kind::Text, { 520, 216, 82, 19 }, u"(ve druhém", 16, false, false },
    { Kind::Text, { 536, 240, 56, 19 }, u"obrázku", 16, false, false },
    { Kind::Text, { 512, 264, 107, 19 }, u"klikej na místa,", 16, false, false },
    { Kind::Text, { 520, 288, 79, 19 }, u"která se liší", 16, false, false },
    { Kind::Text, { 528, 312, 83, 19 }, u"od prvního)", 16, false, false },
    { Kind::HotSpot, { 56, 440, 25, 25 }, u"", 24, true, true },
    { Kind::HotSpot, { 80, 464, 25, 25 }, u"", 24, true, true },
    { Kind::HotSpot, { 216, 504, 25, 25 }, u"", 24, true, true },
    { Kind::HotSpot, { 328, 528, 25, 25 }, u"", 24, true, true },
    { Kind::HotSpot, { 352, 456, 25, 25 }, u"", 24, true, true },
    { Kind::Text, { 504, 456, 5, 19 }, u"", 16, false, false },
    { Kind::Text, { 552, 480, 8, 33 }, u"", 27, true, true },
    { Kind::Text, { 501, 528, 5, 19 }, u"", 16, false, false },
    { Kind::Text, { 552, 560, 8, 33 }, u"", 27, true, true },
    { Kind::Button, { 512, 384, 105, 41 }, u"Hodnocení", 16, true, false },
    { Kind::Button, { 512, 648, 105, 33 }, u"Další obrázek", 0, false, false },
};

constexpr Control SecondWindow[] = {
    { Kind::Drawing, { 0, 0, 481, 361 }, u":/pictures/form1-upper.jpg", 0, false, false },
    { Kind::Drawing, { 0, 360, 481, 361 }, u":/pictures/form1-lower.jpg", 0, false, false },
    { Kind::Text, { 512, 112, 97, 42 }, u"Hledej", 35, false, false },
    { Kind::Text, { 512, 160, 100, 42 }, u"rozdíly", 35, false, false },
    { Kind::Text, { 520, 216, 82, 19 }, u"(ve druhém", 16, false, false },
    { Kind::Text, { 536, 240, 56, 19 }, u"obrázku", 16, false, false },
    { Kind::Text, { 512, 264, 107, 19 }, u"klikej na místa,", 16, false, false },
    { Kind::Text, { 520, 288, 79, 19 }, u"která se liší", 16, false, false },
    { Kind::Text, { 528, 312, 83, 19 }, u"od prvního)", 16, false, false },
    { Kind::Text, { 504, 456, 5, 19 }, u"", 16, false, false },
    { Kind::Text, { 552, 480, 8, 33 }, u"", 27, true, true },
    { Kind::Text, { 501, 528, 5, 19 }, u"", 16, false, false },
    { Kind::Text, { 552, 560, 8, 33 }, u"", 27, true, true },
    { Kind::HotSpot, { 168, 536, 25, 33 }, u"", 24, true, true },
    { Kind::HotSpot, { 120, 472, 25, 33 }, u"", 24, true, true },
    { Kind::HotSpot, { 216, 672, 49, 33 }, u"", 24, true, true },
    { Kind::HotSpot, { 320, 384, 49, 33 }, u"", 24, true, true },
    { Kind::HotSpot, { 72, 520, 25, 33 }, u"", 24, true, true },
    { Kind::Button, { 512, 384, 105, 41 }, u"Hodnocení", 16, true, false },
    { Kind::Button, { 512, 656, 105, 33 }, u"Konec", 16, false, false },
};

// The same faces as the only fonts, the way the game has them: a fontconfig configuration with
// no directory and no system file, and the one rendering rule the layouts were measured with.
void RegisterEmbeddedFaces()
{
    static const char rules[] = R"(<?xml version="1.0"?>
<fontconfig>
  <match target="pattern">
    <edit name="hintstyle" mode="assign"><const>hintslight</const></edit>
  </match>
</fontconfig>
)";
    FcConfig* own = FcConfigCreate();
    FcConfigParseAndLoadFromMemory(own, reinterpret_cast<const FcChar8*>(rules), FcTrue);
    FcConfigSetCurrent(own);
    FcConfigDestroy(own);
    for (const char* face : { ":/fonts/tahoma.ttf", ":/fonts/tahomabd.ttf" }) {
        const QResource resource(QString::fromLatin1(face));
        QFontDatabase::addApplicationFontFromData(
            QByteArray::fromRawData(reinterpret_cast<const char*>(resource.data()), resource.size()));
    }
}

QFont FontOf(int pixelHeight, bool bold)
{
    QFont font(QStringLiteral("Tahoma"));
    font.setStyleHint(QFont::SansSerif);
    font.setPixelSize(pixelHeight);
    font.setBold(bold);
    return font;
}

// A drawing decoded with libjpeg on its first paint and copied 1:1 from then on.
class Drawing : public QWidget {
public:
    Drawing(const char16_t* resource, QWidget* parent)
        : QWidget(parent)
        , resource_(QString::fromUtf16(resource))
    {
    }

protected:
    void paintEvent(QPaintEvent*) override;

private:
    QString resource_;
    ReferenceBitmap bitmap_;
    QImage image_;
};

// A hot spot: an empty label that shows its mark once clicked.
class HotSpot : public QLabel {
public:
    using QLabel::QLabel;
    std::function<void()> onFound;

protected:
    void mouseReleaseEvent(QMouseEvent* event) override
    {
        if (event->button() == Qt::LeftButton && rect().contains(event->position().toPoint()) && text().isEmpty()) {
            setText(QStringLiteral("X"));
            onFound();
        }
    }
};

// One picture window: its twenty controls on a scrolled client, as the game's windows have them.
class Window : public QScrollArea {
public:
    Window(const QString& caption, std::span<const Control> controls)
    {
        setWindowTitle(caption);
#ifdef __EMSCRIPTEN__
        // As the game's windows are in a page: frameless, the browser's tab their frame (Qt's page
        // would otherwise draw a frame of its own, and show a framed widget across the whole page).
        setWindowFlags(Qt::Window | Qt::FramelessWindowHint);
#endif
        setFrameShape(QFrame::NoFrame);
        viewport()->setBackgroundRole(QPalette::Window);
        setFont(FontOf(11, false));
        // Handed to the scroll area while it is still empty: a client handed over at its full size
        // makes the area lay out scroll bars for its default size and paint them in the first frame.
        auto* client = new QWidget;
        setWidget(client);
        QPalette red = palette();
        red.setColor(QPalette::WindowText, Qt::red);
        for (const Control& control : controls) {
            QWidget* made = nullptr;
            const QString text = QString::fromUtf16(control.text);
            switch (control.kind) {
            case Kind::Drawing:
                made = new Drawing(control.text, client);
                break;
            case Kind::Text:
                made = new QLabel(text, client);
                labels_.push_back(static_cast<QLabel*>(made));
                break;
            case Kind::HotSpot: {
                auto* spot = new HotSpot(client);
                spot->setAlignment(Qt::AlignCenter);
                spot->onFound = [this] { ++found_; };
                made = spot;
                break;
            }
            case Kind::Button:
                made = new QPushButton(text, client);
                buttons_.push_back(static_cast<QPushButton*>(made));
                break;
            }
            made->setGeometry(control.bounds);
            if (control.pixelHeight)
                made->setFont(FontOf(control.pixelHeight, control.bold));
            if (control.red)
                made->setPalette(red);
            if (control.kind == Kind::Text && !text.isEmpty())
                made->adjustSize();
        }
        client->resize(client->childrenRect().bottomRight().x() + 1, client->childrenRect().bottomRight().y() + 1);
        // Qt gives the first button the focus when the window is first activated, as the game does.
        QObject::connect(buttons_[0], &QPushButton::clicked, this, [this] { Evaluate(); });
        // The client area that the stored outer size leaves inside the frame the layout was made in.
        resize(652, 735);
    }

    QPushButton* EvaluationButton() const;
    QPushButton* NextButton() const;
    // The not-found number, empty until the evaluation.
    QString NotFound() const;
    int DrawingPaints() const;

#ifdef __EMSCRIPTEN__
    // A page's Qt shows a widget maximised across the page when asked to show it; the game's
    // windows there are shown at their own size, as this hides QWidget::show for main's calls.
    void show();
#endif

    std::function<void()> onFirstFrame;

    void DrawingPainted()
    {
        if (++drawingsPainted_ == 2 && onFirstFrame)
            // Queued from inside the paint: it runs right after this frame's flush.
            QMetaObject::invokeMethod(this, std::exchange(onFirstFrame, nullptr), Qt::QueuedConnection);
    }

private:
    void Evaluate()
    {
        const QString texts[] = { QStringLiteral("Nalezené rozdíly:"), QString::number(found_),
            QStringLiteral("Nenalezené rozdíly:"), QString::number(5 - found_) };
        for (int i = 0; i < 4; ++i) {
            labels_[7 + i]->setText(texts[i]);
            labels_[7 + i]->adjustSize();
        }
    }

    std::vector<QLabel*> labels_;
    std::vector<QPushButton*> buttons_;
    int drawingsPainted_ = 0;
    int found_ = 0;
};

// Defined outside the class, where every clang-format lays a short function out alike.
QPushButton* Window::EvaluationButton() const
{
    return buttons_[0];
}

QPushButton* Window::NextButton() const
{
    return buttons_[1];
}

QString Window::NotFound() const
{
    return labels_[10]->text();
}

int Window::DrawingPaints() const
{
    return drawingsPainted_;
}

#ifdef __EMSCRIPTEN__
void Window::show()
{
    setVisible(true);
}
#endif

void Drawing::paintEvent(QPaintEvent*)
{
    if (image_.isNull()) {
        const QResource resource(resource_);
        bitmap_ = ReferenceDecode(resource.data(), std::size_t(resource.size()), ReferenceLayout::Bgra);
        image_ = QImage(
            bitmap_.rgb.get(), int(bitmap_.width), int(bitmap_.height), int(bitmap_.width) * 4, QImage::Format_RGB32);
    }
    QPainter painter(this);
    painter.drawImage(QPoint(0, 0), image_);
    static_cast<Window*>(window())->DrawingPainted();
}

[[noreturn]] void End()
{
    std::fflush(stdout);
    std::_Exit(0);
}

} // namespace

// Usage: plain-qt            ends at once after the first window's first frame (for timing)
//        plain-qt --move-on  releases "Další obrázek" after that frame, prints the microseconds to
//                            the second window's first frame, and ends
//        plain-qt --no-icon  as the first, without reading the window icon: what the icon costs
//        plain-qt --evaluate after the first frame, clicks "Hodnocení" (BenchEvaluationClick)
//        plain-qt --repaint  after the first frame and one more repaint, repaints the window whole
//                            once more (BenchWholeRepaint)
int main(int argc, char** argv)
{
    const bool moveOn = argc > 1 && std::strcmp(argv[1], "--move-on") == 0;
    const bool evaluate = argc > 1 && std::strcmp(argv[1], "--evaluate") == 0;
    const bool repaint = argc > 1 && std::strcmp(argv[1], "--repaint") == 0;
    const bool icon = !(argc > 1 && std::strcmp(argv[1], "--no-icon") == 0);
    static char name[] = "plain-qt";
    int qtArgc = 1;
    char* qtArgv[] = { name, nullptr };
    QApplication application(qtArgc, qtArgv);
    QApplication::setDesktopFileName(QStringLiteral("cz.rozdily.Rozdily"));
    if (icon)
        QApplication::setWindowIcon(QIcon(QStringLiteral(":/pictures/MAINICON.png")));
    RegisterEmbeddedFaces();

    Window first(QStringLiteral("Obrázek č. 1"), FirstWindow);
    Window second(QStringLiteral("Obrázek č. 2"), SecondWindow);
    QElapsedTimer clock;
    // "Další obrázek" shows the second window and hides the first once the second has painted,
    // so that the screen is never without a window of the program.
    QObject::connect(first.NextButton(), &QPushButton::clicked, &first, [&] {
        second.onFirstFrame = [&] {
            // Hidden before the clock is read, as the game hides its first window before the
            // call that reads its clock: the first window's hiding is part of moving on in both.
            first.hide();
            const qint64 elapsed = clock.nsecsElapsed();
            if (moveOn) {
                std::printf("%lld\n", elapsed / 1000);
                End();
            }
        };
        // Opened where the first stands and activated, as the game opens the window that replaces
        // another: the picture changes in place, and the keyboard goes with the player.
        second.move(first.pos());
        second.show();
        second.activateWindow();
    });
    QObject::connect(second.NextButton(), &QPushButton::clicked, &application, &QApplication::quit);
    first.onFirstFrame = [&] {
        if (evaluate) {
            BenchEvaluationClick(first.EvaluationButton());
            // A click that changed nothing measured nothing.
            std::fflush(stdout);
            std::_Exit(first.NotFound() == u"5" ? 0 : 1);
        }
        if (repaint) {
            // The client covers the window: Qt drops a repaint of the window itself.
            first.widget()->repaint();
            const int before = first.DrawingPaints();
            BenchWholeRepaint(first.widget());
            std::fflush(stdout);
            std::_Exit(first.DrawingPaints() == before + 2 ? 0 : 1);
        }
        if (!moveOn)
            End();
        Click(first.NextButton(), &clock);
    };
    first.show();
    first.activateWindow();
    return application.exec();
}
