// What screen readers learn of a label: its text as static text, and nothing while it has none.
#pragma once

#include <QAccessibleWidget>

class TLabel;

class TLabelAccessible : public QAccessibleWidget {
public:
    explicit TLabelAccessible(TLabel* label);

    // An empty label draws nothing, so it is reported invisible and nameless: assistive tools
    // skip it until it has a text.
    QAccessible::State state() const override;
    QString text(QAccessible::Text kind) const override;

private:
    TLabel* Label() const;
};
