// What both picture windows are: their controls, the five hot-spot handlers and the evaluation.
#include "PictureWindow.h"

#include "TButton.h"
#include "TImage.h"
#include "TLabel.h"

namespace {

// The number of differences in each picture pair, and of hot spots in each window.
constexpr std::int32_t DifferenceCount = 5;

// A hot spot's text is its state: empty is not yet found, the mark is found.
const QString HotSpotMark = QStringLiteral("X");

} // namespace

TPictureWindow::TPictureWindow(std::int32_t& foundCount)
    : foundCount_(foundCount)
{
    foundCount_ = 0;
}

void TPictureWindow::LoadPictureWindow(const QByteArray& layout, const QString& windowName)
{
    LoadLayout(layout, windowName);
    Bind(Image1, "Image1");
    Bind(Image2, "Image2");
    Bind(Label1, "Label1");
    Bind(Label2, "Label2");
    Bind(Label3, "Label3");
    Bind(Label4, "Label4");
    Bind(Label5, "Label5");
    Bind(Label6, "Label6");
    Bind(Label7, "Label7");
    Bind(Label8, "Label8");
    Bind(Label9, "Label9");
    Bind(Label10, "Label10");
    Bind(Label11, "Label11");
    Bind(Label12, "Label12");
    Bind(Button1, "Button1");
    Bind(Label13, "Label13");
    Bind(Label14, "Label14");
    Bind(Label15, "Label15");
    Bind(Label16, "Label16");
    Bind(Button2, "Button2");
}

void TPictureWindow::MarkFound(TLabel* hotSpot)
{
    if (hotSpot->Caption() == HotSpotMark)
        return;
    hotSpot->SetCaption(HotSpotMark);
    ++foundCount_;
}

void TPictureWindow::Label8Click(QObject*)
{
    MarkFound(Label8);
}
void TPictureWindow::Label9Click(QObject*)
{
    MarkFound(Label9);
}
void TPictureWindow::Label10Click(QObject*)
{
    MarkFound(Label10);
}
void TPictureWindow::Label11Click(QObject*)
{
    MarkFound(Label11);
}
void TPictureWindow::Label12Click(QObject*)
{
    MarkFound(Label12);
}

void TPictureWindow::Button1Click(QObject*)
{
    Label13->SetCaption(QStringLiteral("Nalezené rozdíly:"));
    Label14->SetCaption(QString::number(foundCount_));
    Label15->SetCaption(QStringLiteral("Nenalezené rozdíly:"));
    Label16->SetCaption(QString::number(DifferenceCount - foundCount_));
}
