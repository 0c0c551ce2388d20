// A push button that takes the keyboard focus and is pressed by the mouse, Enter or Space.
#pragma once

#include <QPushButton>

class TButton : public QPushButton {
    Q_OBJECT
public:
    explicit TButton(QWidget* parent);

    int TabOrder() const { return tabOrder_; }
    void SetTabOrder(int order) { tabOrder_ = order; }

    QString Caption() const { return text(); }
    void SetCaption(const QString& caption);

signals:
    void Click(QObject* Sender);

protected:
    void keyPressEvent(QKeyEvent* event) override;
    void initStyleOption(QStyleOptionButton* option) const override;

private:
    int tabOrder_ = 0;
};
