// The desktops' message loop: Qt's own, which returns when asked to end, and Qt's modal message box.
#include "MessageLoop.h"

#include "WindowSystem.h"

#include <QCoreApplication>
#include <QMessageBox>

namespace {

// Qt's critical message box, taken down as the program's own windows are.
class CriticalBox final : public QMessageBox {
public:
    CriticalBox(QWidget* parent, const QString& caption, const QString& message)
        : QMessageBox(QMessageBox::Critical, caption, message, QMessageBox::Ok, parent)
    {
    }

    void setVisible(bool visible) override
    {
        if (!visible && isVisible())
            WindowSystem::BeforeHidden(*this);
        QMessageBox::setVisible(visible);
    }
};

} // namespace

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
    CriticalBox box(window, caption, message);
    box.exec();
}
