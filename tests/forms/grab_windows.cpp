// Test helper: plays both picture windows as far as every text shows, and saves a grab of each window.
#include "support/GameFixture.h"

#include "GameIdentity.h"
#include "TApplication.h"
#include "Unit1.h"
#include "Unit2.h"

#include <QFontDatabase>
#include <QTest>
#include <cstdio>

namespace {

// Evaluated once with one difference found, so that every label of the window shows text.
bool ShowWithAllTexts(TForm* form, QPoint hotSpot, const QString& file)
{
    if (!GameFixture::ShowAndActivate(form))
        return false;
    GameFixture::Click(form, hotSpot);
    GameFixture::Click(form, { 564, 404 }); // Hodnocení
    QCoreApplication::processEvents();
    return form->grab().toImage().save(file);
}

} // namespace

// Usage: grab_windows DIRECTORY   writes Form2.png and Form1.png there, and the font families Qt
//                                 lists on standard output, one a line.
int main(int argc, char** argv)
{
    if (argc != 2) {
        std::fprintf(stderr, "usage: %s DIRECTORY\n", argv[0]);
        return 2;
    }
    const QString directory = QString::fromLocal8Bit(argv[1]);
    static char name[] = "rozdily";
    int qtArgc = 1;
    char* qtArgv[] = { name, nullptr };
    TApplication application(qtArgc, qtArgv, GameIdentity());
    application.Initialize();
    GameFixture fixture;
    if (!ShowWithAllTexts(Unit2::Form2, { 68, 452 }, directory + QStringLiteral("/Form2.png")))
        return 1;
    GameFixture::Click(Unit2::Form2, { 564, 664 }); // Další obrázek
    if (!ShowWithAllTexts(Unit1::Form1, { 180, 552 }, directory + QStringLiteral("/Form1.png")))
        return 1;
    for (const QString& family : QFontDatabase::families())
        std::printf("%s\n", qPrintable(family));
    return 0;
}
