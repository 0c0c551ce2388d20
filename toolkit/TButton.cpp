// A push button that takes the keyboard focus and is pressed by the mouse, Enter or Space.
#include "TButton.h"

#include <QKeyEvent>
#include <QStyleOptionButton>

TButton::TButton(QWidget* parent)
    : QPushButton(parent)
{
    setFocusPolicy(Qt::StrongFocus);
    setAutoDefault(false);
    connect(this, &QAbstractButton::clicked, this, [this] { emit Click(this); });
}

void TButton::SetCaption(const QString& caption)
{
    // No text holds an access key: an ampersand is shown as it is.
    QString shown = caption;
    setText(shown.replace(u'&', QStringLiteral("&&")));
}

void TButton::keyPressEvent(QKeyEvent* event)
{
    const Qt::KeyboardModifiers modifiers = event->modifiers() & ~Qt::KeypadModifier;
    switch (event->key()) {
    case Qt::Key_Return:
    case Qt::Key_Enter:
        if (modifiers == Qt::NoModifier) {
            click();
            return;
        }
        event->ignore();
        return;
    case Qt::Key_Left:
    case Qt::Key_Up:
        focusNextPrevChild(false);
        return;
    case Qt::Key_Right:
    case Qt::Key_Down:
        focusNextPrevChild(true);
        return;
    case Qt::Key_Escape:
        event->ignore();
        return;
    default:
        QPushButton::keyPressEvent(event); // Space presses the button on its release
    }
}

void TButton::initStyleOption(QStyleOptionButton* option) const
{
    QPushButton::initStyleOption(option);
    // The focused button is the one Enter presses, so it is drawn as the default button.
    if (hasFocus())
        option->features |= QStyleOptionButton::DefaultButton;
}
