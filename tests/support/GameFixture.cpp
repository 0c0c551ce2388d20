// Makes both picture windows as the start-up routine does, and plays them with real mouse and key events.
#include "support/GameFixture.h"

#include "TApplication.h"
#include "TLabel.h"
#include "Unit1.h"
#include "Unit2.h"

#include <QTest>
#include <QWindow>
#include <vector>

// Sets both found counts to 0 and creates the two forms through the global Application, which must
// exist before the fixture does; the destructor has Application destroy its forms. The input
// helpers turn client-area points into window points and send events to the form's native window,
// so a form is shown with ShowAndActivate() before it is played. The lookup helpers find forms and
// their controls by name.
GameFixture::GameFixture()
{
    Unit2::FoundCount = 0;
    Unit1::FoundCount = 0;
    Application->CreateForm(Unit2::Form2);
    Application->CreateForm(Unit1::Form1);
}

GameFixture::~GameFixture()
{
    Application->DestroyForms();
}

bool GameFixture::ShowAndActivate(TForm* form)
{
    form->SetVisible(true);
    // False if either wait times out; activation is not waited for when exposure has failed.
    return QTest::qWaitForWindowExposed(form) && QTest::qWaitForWindowActive(form);
}

namespace {

QPoint InWindow(TForm* form, QPoint point)
{
    // Adds the client area's offset inside the form: with the client at (0, 20), point (5, 5)
    // becomes (5, 25).
    return form->Client()->mapTo(form, point);
}

Qt::MouseButton Button(int button)
{
    // 2 is right and 3 is middle; every other number, 0 included, gives left.
    return button == 2 ? Qt::RightButton : button == 3 ? Qt::MiddleButton : Qt::LeftButton;
}

} // namespace

void GameFixture::Press(TForm* form, QPoint point, int button)
{
    QTest::mousePress(form->windowHandle(), Button(button), {}, InWindow(form, point));
}

void GameFixture::Release(TForm* form, QPoint point, int button)
{
    QTest::mouseRelease(form->windowHandle(), Button(button), {}, InWindow(form, point));
}

void GameFixture::Click(TForm* form, QPoint point)
{
    QTest::mouseClick(form->windowHandle(), Qt::LeftButton, {}, InWindow(form, point));
}

void GameFixture::DoubleClick(TForm* form, QPoint point)
{
    // Press, release, a second press at once, which Qt turns into a double-click event, and
    // its release.
    QTest::mouseDClick(form->windowHandle(), Qt::LeftButton, {}, InWindow(form, point));
}

void GameFixture::Key(TForm* form, int key, int modifiers)
{
    QTest::keyClick(form->windowHandle(), static_cast<Qt::Key>(key), Qt::KeyboardModifiers(modifiers));
}

void GameFixture::MinimizeAndRestore(int times)
{
    // Noted before anything is minimised, so that hidden forms are left out and showNormal() below
    // does not bring them up.
    std::vector<TForm*> shown;
    for (TForm* form : Application->Forms())
        if (form->Visible())
            shown.push_back(form);
    for (int i = 0; i < times; ++i)
        for (TForm* form : shown)
            form->showMinimized();
    // Lets the pending minimise events be handled before the restore begins.
    QCoreApplication::processEvents();
    for (TForm* form : shown) {
        form->showNormal();
        form->activateWindow();
    }
}

TForm* GameFixture::Window(const QString& name)
{
    if (name == u"Form2")
        return Unit2::Form2;
    if (name == u"Form1")
        return Unit1::Form1;
    return nullptr;
}

QWidget* GameFixture::Control(TForm* form, const QString& name)
{
    // Searches direct children only, so a control nested in another one is not found; null when
    // there is no match.
    return form->Client()->findChild<QWidget*>(name, Qt::FindDirectChildrenOnly);
}

TLabel* GameFixture::Label(TForm* form, const QString& name)
{
    // Null both for a missing control and for one that is not a TLabel.
    return qobject_cast<TLabel*>(Control(form, name));
}
