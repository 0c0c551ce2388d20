// What screen readers learn of a picture area: a graphic without a name, which they pass over.
#include "TImageAccessible.h"

#include "TImage.h"

TImageAccessible::TImageAccessible(TImage* image)
    : QAccessibleWidget(image, QAccessible::Graphic)
{
}

QString TImageAccessible::text(QAccessible::Text kind) const
{
    // The drawings carry no text of their own; naming them would only add noise between the
    // instructions and the buttons.
    if (kind == QAccessible::Name || kind == QAccessible::Description)
        return {};
    return QAccessibleWidget::text(kind);
}
