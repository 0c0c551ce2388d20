// The program's start-up routine: makes both picture windows and runs the game.
#include "StartUp.h"

#include "ProgramEnd.h"
#include "TApplication.h"
#include "Unit1.h"
#include "Unit2.h"

#include <exception>
#include <new>

GameLayouts GameLayouts::Embedded()
{
    return { Unit2::TForm2::DefaultLayout(), Unit1::TForm1::DefaultLayout() };
}

int StartUp(TApplication& application, const GameLayouts& layouts)
{
    try {
        application.Initialize();
        application.CreateForm(Unit2::Form2, layouts.form2);
        application.CreateForm(Unit1::Form1, layouts.form1);
    } catch (const std::bad_alloc&) {
        ProgramEnd::OutOfMemory();
    } catch (const std::exception& error) {
        // Telling it needs memory in turn: without, the fixed line tells instead of the box.
        try {
            application.DestroyForms();
            application.ShowException(QString::fromUtf8(error.what()));
        } catch (const std::bad_alloc&) {
            ProgramEnd::OutOfMemory();
        }
        return 1;
    }
    return application.Run();
}
