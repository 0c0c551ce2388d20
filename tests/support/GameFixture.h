// Makes both picture windows as the start-up routine does, and plays them with real mouse and key events.
#pragma once

#include <QPoint>
#include <QString>

class QWidget;
class TForm;
class TLabel;

// Makes Form2 and then Form1, hidden, with both found counts at 0; destroys them again.
class GameFixture {
public:
    GameFixture();
    ~GameFixture();
    GameFixture(const GameFixture&) = delete;
    GameFixture& operator=(const GameFixture&) = delete;

    // Shows a window as the player meets it, and waits until it is exposed and active.
    static bool ShowAndActivate(TForm* form);

    // Mouse input at a point of the window's client area (layout coordinates), delivered
    // through the window as the window system would: with grabs and double-click synthesis.
    static void Press(TForm* form, QPoint point, int button = 1);
    static void Release(TForm* form, QPoint point, int button = 1);
    static void Click(TForm* form, QPoint point);
    static void DoubleClick(TForm* form, QPoint point);

    // A key press and release sent to the window that has the keyboard focus.
    static void Key(TForm* form, int key, int modifiers = 0);

    // Minimises the program's windows that are on the screen, as often as given, and brings them
    // back once, active, as the taskbar does.
    static void MinimizeAndRestore(int times = 1);

    // A picture window by its name, "Form2" or "Form1": null before it is made, and for any
    // other name.
    static TForm* Window(const QString& name);

    // The controls of a form by name, in creation (stacking) order.
    static QWidget* Control(TForm* form, const QString& name);
    static TLabel* Label(TForm* form, const QString& name);
};
