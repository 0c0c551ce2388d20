// The second picture window, "Obrázek č. 2": its layout, its second button and its count of differences found.
#include "Unit1.h"

#include "Resources.h"
#include "TApplication.h"

namespace Unit1 {

TForm1* Form1 = nullptr;
std::int32_t FoundCount = 0;

QByteArray TForm1::DefaultLayout()
{
    return ReadResource(QStringLiteral(":/layouts/Unit1.json"));
}

TForm1::TForm1(const QByteArray& layout)
    : TPictureWindow(FoundCount)
{
    LoadPictureWindow(layout, QStringLiteral("Form1"));
}

// "Konec" ends the program.
void TForm1::Button2Click(QObject*)
{
    Application->Terminate();
}

} // namespace Unit1
