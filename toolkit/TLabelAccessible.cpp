// What screen readers learn of a label: its text as static text, and nothing while it has none.
#include "TLabelAccessible.h"

#include "TLabel.h"

TLabelAccessible::TLabelAccessible(TLabel* label)
    : QAccessibleWidget(label, QAccessible::StaticText)
{
}

TLabel* TLabelAccessible::Label() const
{
    return static_cast<TLabel*>(widget());
}

QAccessible::State TLabelAccessible::state() const
{
    QAccessible::State state = QAccessibleWidget::state();
    if (Label()->Caption().isEmpty())
        state.invisible = true;
    // A label never takes the focus, and its click is a mouse rule, not an action.
    state.focusable = false;
    return state;
}

QString TLabelAccessible::text(QAccessible::Text kind) const
{
    switch (kind) {
    case QAccessible::Name:
        return Label()->Caption();
    case QAccessible::Description:
    case QAccessible::Help:
    case QAccessible::Value:
        return {};
    default:
        return QAccessibleWidget::text(kind);
    }
}
