// Benchmark yardstick: the bare window plus the game's embedded fonts and one line of text, to tell the cost of text
// apart.
#include "EndAfterFirstFrame.h"
#include "PrivateFontSet.h"

#include <QApplication>
#include <QPainter>
#include <QWidget>

namespace {

// Any window with text pays for a font database and a font engine: this one pays that and
// nothing else, so the rest of the game's start-up shows against it.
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
    QApplication application(argc, argv);
    // The embedded faces as the only fonts, the way the game has them: a program that draws in
    // its own faces alone needs no system font, so the cheapest way to have them is the fair one.
    PrivateFontSet::Install({ QStringLiteral(":/fonts/tahoma.ttf"), QStringLiteral(":/fonts/tahomabd.ttf") });
    TextWindow window;
    window.resize(662, 764);
    window.show();
    return application.exec();
}
