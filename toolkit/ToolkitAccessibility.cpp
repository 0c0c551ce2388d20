// Hooks the toolkit's own controls into Qt's accessibility, so that screen readers read the program's texts.
#include "ToolkitAccessibility.h"

#include "TImage.h"
#include "TImageAccessible.h"
#include "TLabel.h"
#include "TLabelAccessible.h"

namespace {

QAccessibleInterface* ToolkitInterface(const QString& className, QObject* object)
{
    // Qt asks with each class name up the hierarchy; answering only for our exact classes
    // leaves every other widget to Qt's own interfaces.
    if (className == QLatin1String(TLabel::staticMetaObject.className()))
        if (auto* label = qobject_cast<TLabel*>(object))
            return new TLabelAccessible(label);
    if (className == QLatin1String(TImage::staticMetaObject.className()))
        if (auto* image = qobject_cast<TImage*>(object))
            return new TImageAccessible(image);
    return nullptr;
}

bool installed = false;

} // namespace

void InstallToolkitAccessibility()
{
    if (installed)
        return;
    installed = true;
    QAccessible::installFactory(ToolkitInterface);
}
