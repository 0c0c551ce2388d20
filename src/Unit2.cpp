// The first picture window, "Obrázek č. 1": its layout, its second button and its count of differences found.
#include "Unit2.h"

#include "Resources.h"
#include "Unit1.h"

namespace Unit2 {

TForm2* Form2 = nullptr;
std::int32_t FoundCount = 0;

QByteArray TForm2::DefaultLayout()
{
    return ReadResource(QStringLiteral(":/layouts/Unit2.json"));
}

TForm2::TForm2(const QByteArray& layout)
    : TPictureWindow(FoundCount)
{
    LoadPictureWindow(layout, QStringLiteral("Form2"));
}

// "Další obrázek": the second window is shown before this one hides, so the program never
// has no window on the screen.
void TForm2::Button2Click(QObject*)
{
    Unit1::Form1->SetVisible(true);
    SetVisible(false);
}

} // namespace Unit2
