// Makes a window's controls from its layout document and binds their click events to the window's handlers.
#pragma once

#include "LayoutDocument.h"

#include <QFont>
#include <QString>
#include <vector>

class QMetaObject;
class QWidget;
class TImage;

class ControlFactory {
public:
    // Controls go into client, a widget of window. Their click events bind to slots that
    // window's class declares below base, the toolkit's window class, whose own slots and Qt's a
    // document cannot reach.
    ControlFactory(QWidget* window, const QMetaObject& base, QWidget* client);

    // Checks the document's window class and sets the window's caption, colours and font.
    // Throws LayoutError.
    void ApplyWindowProperties(const FormLayout& layout, const QString& place) const;
    // Makes the document's controls in its order, each bound to its handler. Throws LayoutError,
    // or JpegError for a picture whose header cannot be read.
    std::vector<QWidget*> MakeControls(const FormLayout& layout, const QString& place) const;

    // A LayoutError that names where in a document a field is wrong and how.
    [[noreturn]] static void Fail(const QString& place, const QString& field, const QString& problem);

private:
    static QFont Font(const FontLayout& layout);
    static QString ShortClassName(const QMetaObject& meta);
    static void CheckColor(const QString& place, const QString& field, const QString& color);
    QWidget* MakeControl(const ControlLayout& layout, const QString& place) const;
    static void LoadPicture(TImage* image, const QString& resource, const QString& place);
    void BindClick(QWidget* control, const ControlLayout& layout, const QString& place) const;

    QWidget* window_;
    const QMetaObject& base_;
    QWidget* client_;
};
