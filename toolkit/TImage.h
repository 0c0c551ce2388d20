// A picture area of a window: it draws its picture at 1:1 from its top left, and takes mouse events without acting on
// them.
#pragma once

#include "ErrorSink.h"
#include "TPicture.h"

#include <QWidget>

class TImage : public QWidget {
    Q_OBJECT
public:
    explicit TImage(QWidget* parent);

    TPicture* Picture() { return &picture_; }
    const TPicture* Picture() const { return &picture_; }

    // Where a drawing that fails at its first paint is reported, with this area's window.
    // Without one the failure is only remembered: the area shows the window colour.
    void SetErrorSink(ErrorSink sink) { errorSink_ = std::move(sink); }

protected:
    void paintEvent(QPaintEvent* event) override;
    void mousePressEvent(QMouseEvent* event) override;
    void mouseReleaseEvent(QMouseEvent* event) override;
    void mouseDoubleClickEvent(QMouseEvent* event) override;
    void changeEvent(QEvent* event) override;

private:
    TPicture picture_;
    ErrorSink errorSink_;
};
