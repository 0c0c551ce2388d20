// What screen readers learn of a label: its text as static text, and nothing while it has none.
#pragma once

#include <QAccessibleWidget>

class TLabel;

class TLabelAccessible : public QAccessibleWidget {
public:
    explicit TLabelAccessible(TLabel* label);

    // An empty label (an unfound hot spot, an evaluation label before the first evaluation)
    // draws nothing, so it is reported invisible and nameless: assistive tools skip it.
    QAccessible::State state() const override;
    QString text(QAccessible::Text kind) const override;

    // Sent by the label whenever its text changes, so that cached names and states follow.
    static void NotifyCaptionChanged(TLabel* label, bool wasEmpty);

private:
    TLabel* Label() const;
};
