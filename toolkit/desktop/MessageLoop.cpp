// The desktops' message loop: Qt's own, which returns when asked to end, and Qt's modal message box.
#include "MessageLoop.h"

#include <QCoreApplication>
#include <QMessageBox>

int MessageLoop::Run(std::function<int()> ended)
{
    QCoreApplication::exec();
    return ended();
}

void MessageLoop::Quit()
{
    QCoreApplication::exit(0);
}

void MessageLoop::ShowCriticalBox(QWidget* window, const QString& caption, const QString& message)
{
    // With a parent the box is a dialog of that window: transient for it, centred on it, and
    // without a taskbar entry of its own.
    QMessageBox::critical(window, caption, message);
}
