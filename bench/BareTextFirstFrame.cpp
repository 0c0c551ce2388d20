// Benchmark yardstick: the bare window plus the game's embedded fonts and one line of text, to tell the cost of text
// apart.
#include "EndAfterFirstFrame.h"
#include "GameIdentity.h"
#include "TApplication.h"

#include <QPainter>
#include <QWidget>

namespace {

// Any window with text pays for the font database (fontconfig) and a font engine: this one
// pays that and nothing else, so the rest of the game's start-up shows against it.
class TextWindow : public QWidget {
protected:
    void paintEvent(QPaintEvent*) override
    {
        QPainter painter(this);
        QFont font(QStringLiteral("Tahoma"));
        font.setPixelSize(35);
        painter.setFont(font);
        painter.drawText(512, 147, QStringLiteral("Hledej"));
        EndAfterThisFrame();
    }
};

} // namespace

int main(int argc, char** argv)
{
    TApplication application(argc, argv, GameIdentity());
    application.Initialize(); // registers the embedded fonts, as the game's start-up does
    TextWindow window;
    window.resize(662, 764);
    window.show();
    return application.exec();
}
