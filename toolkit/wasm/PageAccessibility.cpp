// The shown windows' controls as Qt's accessibility reads them, for the page's mirror of them, and the buttons' press.
//
// Qt 6.4 for the page has no accessibility bridge. The page therefore asks here, as a screen reader
// asks over AT-SPI on Linux, for the accessible objects of each shown window (the toolkit's own
// interfaces for its labels and drawings, Qt's for the buttons) and builds the same controls in its
// document with their roles, names and visibility; a button pressed there is pressed here through
// its accessible action.
#include "PageAccessibility.h"

#include <QAccessible>
#include <QAccessibleActionInterface>
#include <QApplication>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QWidget>
#include <string>
#include <vector>

namespace {

// The role a page gives each kind of control the windows hold; controls of any other role are
// containers (the scroll area, its content), whose children are read in their place.
QString PageRole(QAccessible::Role role)
{
    switch (role) {
    case QAccessible::Graphic:
        return QStringLiteral("image");
    case QAccessible::StaticText:
        return QStringLiteral("label");
    case QAccessible::Button:
        return QStringLiteral("button");
    default:
        return {};
    }
}

// The windows as a screen reader finds them: the visible top-level widgets, in Qt's order.
std::vector<QWidget*> ShownWindows()
{
    std::vector<QWidget*> shown;
    for (QWidget* window : QApplication::topLevelWidgets())
        if (window->isVisible())
            shown.push_back(window);
    return shown;
}

// Every control of a window in the order the accessibility tree lists them, the layout's.
void CollectControls(QAccessibleInterface* node, std::vector<QAccessibleInterface*>& controls)
{
    for (int i = 0; i < node->childCount(); ++i) {
        QAccessibleInterface* child = node->child(i);
        if (!child || !child->isValid())
            continue;
        if (!PageRole(child->role()).isEmpty())
            controls.push_back(child);
        else
            CollectControls(child, controls);
    }
}

std::vector<QAccessibleInterface*> Controls(QWidget* window)
{
    std::vector<QAccessibleInterface*> controls;
    if (QAccessibleInterface* root = QAccessible::queryAccessibleInterface(window))
        CollectControls(root, controls);
    return controls;
}

} // namespace

std::string PageAccessibility::Windows()
{
    QJsonArray windows;
    for (QWidget* window : ShownWindows()) {
        QJsonArray controls;
        for (QAccessibleInterface* control : Controls(window)) {
            const QRect rect = control->rect().translated(-window->mapToGlobal(QPoint(0, 0)));
            controls.append(QJsonObject {
                { QStringLiteral("name"), control->object() ? control->object()->objectName() : QString() },
                { QStringLiteral("role"), PageRole(control->role()) },
                { QStringLiteral("text"), control->text(QAccessible::Name) },
                { QStringLiteral("shown"), !control->state().invisible },
                { QStringLiteral("rect"), QJsonArray { rect.x(), rect.y(), rect.width(), rect.height() } },
            });
        }
        windows.append(QJsonObject {
            { QStringLiteral("caption"), window->windowTitle() },
            { QStringLiteral("controls"), controls },
        });
    }
    return QJsonDocument(windows).toJson(QJsonDocument::Compact).toStdString();
}

bool PageAccessibility::Press(const std::string& caption, int controlIndex)
{
    for (QWidget* window : ShownWindows()) {
        if (window->windowTitle() != QString::fromStdString(caption))
            continue;
        const std::vector<QAccessibleInterface*> controls = Controls(window);
        if (controlIndex < 0 || controlIndex >= static_cast<int>(controls.size()))
            return false;
        QAccessibleActionInterface* actions = controls[controlIndex]->actionInterface();
        if (!actions || !actions->actionNames().contains(QAccessibleActionInterface::pressAction()))
            return false;
        actions->doAction(QAccessibleActionInterface::pressAction());
        return true;
    }
    return false;
}
