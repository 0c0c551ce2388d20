// The stored layout of a window, read from its JSON document into plain structs.
#pragma once

#include <QByteArray>
#include <QRect>
#include <QSize>
#include <QString>
#include <optional>
#include <stdexcept>
#include <vector>

// A layout that cannot be read, naming the window, the control and the field at fault.
class LayoutError : public std::runtime_error {
public:
    using std::runtime_error::runtime_error;
};

struct FontLayout {
    QString family;
    int pixelHeight = 0; // character height without internal leading
    QString color; // a colour name, see ColorNames.h
    bool bold = false;
};

enum class ControlKind { Image, Label, Button };
enum class TextAlignment { Left, Center, Right };

struct ControlLayout {
    QString name;
    ControlKind kind = ControlKind::Label;
    QRect bounds;
    QString caption;
    std::optional<FontLayout> font; // absent: the window font
    bool autoSize = true;
    TextAlignment alignment = TextAlignment::Left;
    bool transparent = false;
    std::optional<int> tabOrder;
    QString onClick; // handler name, empty when the control has none
    QString picture; // resource path of a picture area's stream, may be empty
};

struct FormLayout {
    QString name;
    QString className;
    QString caption;
    QSize outerSize;
    QString color;
    FontLayout font;
    std::vector<ControlLayout> controls; // in creation order, which is also stacking order
};

// Reads a layout document. windowName names the window in error messages until the
// document's own name has been read. Throws LayoutError.
FormLayout ReadLayout(const QByteArray& document, const QString& windowName);
