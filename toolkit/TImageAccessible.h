// What screen readers learn of a picture area: a graphic without a name, which they pass over.
#pragma once

#include <QAccessibleWidget>

class TImage;

class TImageAccessible : public QAccessibleWidget {
public:
    explicit TImageAccessible(TImage* image);

    QString text(QAccessible::Text kind) const override;
};
