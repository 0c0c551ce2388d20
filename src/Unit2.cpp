// The first picture window, "Obrázek č. 1": its controls, its handlers and its count of differences found.
#include "Unit2.h"

#include "PictureWindowPlay.h"
#include "Resources.h"
#include "TButton.h"
#include "TImage.h"
#include "TLabel.h"
#include "Unit1.h"

namespace Unit2 {

TForm2* Form2 = nullptr;
std::int32_t FoundCount = 0;

QByteArray TForm2::DefaultLayout()
{
    return ReadResource(QStringLiteral(":/layouts/Unit2.json"));
}

TForm2::TForm2(const QByteArray& layout)
{
    LoadLayout(layout, QStringLiteral("Form2"));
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

void TForm2::Label8Click(QObject*)
{
    MarkFound(Label8, FoundCount);
}
void TForm2::Label9Click(QObject*)
{
    MarkFound(Label9, FoundCount);
}
void TForm2::Label10Click(QObject*)
{
    MarkFound(Label10, FoundCount);
}
void TForm2::Label11Click(QObject*)
{
    MarkFound(Label11, FoundCount);
}
void TForm2::Label12Click(QObject*)
{
    MarkFound(Label12, FoundCount);
}

void TForm2::Button1Click(QObject*)
{
    ShowEvaluation(Label13, Label14, Label15, Label16, FoundCount);
}

// "Další obrázek": the second window is shown before this one hides, so the program never
// has no window on the screen.
void TForm2::Button2Click(QObject*)
{
    Unit1::Form1->SetVisible(true);
    SetVisible(false);
}

} // namespace Unit2
