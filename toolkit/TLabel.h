// A one-line text label that paints and sizes itself as the layouts expect, and reports clicks.
#pragma once

#include "DoubleClickPairing.h"
#include "LayoutDocument.h"
#include "WindowsFontMetrics.h"

#include <QWidget>
#include <optional>

class TLabel : public QWidget {
    Q_OBJECT
public:
    explicit TLabel(QWidget* parent);

    QString Caption() const { return caption_; }
    // Setting the same text again changes nothing: no repaint, no new size.
    void SetCaption(const QString& caption);

    bool AutoSize() const { return autoSize_; }
    void SetAutoSize(bool autoSize);

    TextAlignment Alignment() const { return alignment_; }
    void SetAlignment(TextAlignment alignment);

    // A transparent label never fills its rectangle: whatever lies below shows between its strokes.
    bool Transparent() const { return transparent_; }
    void SetTransparent(bool transparent);

    // The size the label takes when auto-sized: its text (or one space) by the font's line height.
    QSize MeasuredSize() const;

signals:
    void Click(QObject* Sender);

protected:
    void paintEvent(QPaintEvent* event) override;
    void mousePressEvent(QMouseEvent* event) override;
    void mouseReleaseEvent(QMouseEvent* event) override;
    void mouseDoubleClickEvent(QMouseEvent* event) override;
    void changeEvent(QEvent* event) override;

private:
    void AdjustSize();
    const WindowsFontMetrics& Metrics() const;

    QString caption_;
    bool autoSize_ = true;
    TextAlignment alignment_ = TextAlignment::Left;
    bool transparent_ = false;
    bool leftPressed_ = false;
    DoubleClickPairing lastPress_;
    // Read when first needed: a label that never shows a text (a hot spot not yet found, a
    // label whose font is replaced before it is measured) never loads a font engine for it.
    mutable std::optional<WindowsFontMetrics> metrics_;
};
