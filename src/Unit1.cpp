// The second picture window, "Obrázek č. 2": its controls, its handlers and its count of differences found.
#include "Unit1.h"

#include "PictureWindowPlay.h"
#include "Resources.h"
#include "TApplication.h"
#include "TButton.h"
#include "TImage.h"
#include "TLabel.h"

namespace Unit1 {

TForm1* Form1 = nullptr;
std::int32_t FoundCount = 0;

QByteArray TForm1::DefaultLayout()
{
    return ReadResource(QStringLiteral(":/layouts/Unit1.json"));
}

TForm1::TForm1(const QByteArray& layout)
{
    LoadLayout(layout, QStringLiteral("Form1"));
    Bind(Image1, "Image1");
    Bind(Image2, "Image2");
    Bind(Label1, "Label1");
    Bind(Label2, "Label2");
    Bind(Label3, "Label3");
    Bind(Label4, "Label4");
    Bind(Label5, "Label5");
    Bind(Label6, "Label6");
    Bind(Label7, "Label7");
    Bind(Label13, "Label13");
    Bind(Label14, "Label14");
    Bind(Label15, "Label15");
    Bind(Label16, "Label16");
    Bind(Button1, "Button1");
    Bind(Button2, "Button2");
    Bind(Label8, "Label8");
    Bind(Label9, "Label9");
    Bind(Label10, "Label10");
    Bind(Label11, "Label11");
    Bind(Label12, "Label12");
}

void TForm1::Label8Click(QObject*)
{
    MarkFound(Label8, FoundCount);
}
void TForm1::Label9Click(QObject*)
{
    MarkFound(Label9, FoundCount);
}
void TForm1::Label10Click(QObject*)
{
    MarkFound(Label10, FoundCount);
}
void TForm1::Label11Click(QObject*)
{
    MarkFound(Label11, FoundCount);
}
void TForm1::Label12Click(QObject*)
{
    MarkFound(Label12, FoundCount);
}

void TForm1::Button1Click(QObject*)
{
    ShowEvaluation(Label13, Label14, Label15, Label16, FoundCount);
}

// "Konec" ends the program.
void TForm1::Button2Click(QObject*)
{
    Application->Terminate();
}

} // namespace Unit1
