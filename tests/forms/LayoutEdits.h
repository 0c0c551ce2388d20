// Damaged layout documents for tests, each made from a window's real document by one small edit.
#pragma once

#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QJsonValue>
#include <functional>

namespace LayoutEdits {

using Edit = std::function<void(QJsonObject& window)>;

// The document with one edit applied, written back as JSON text.
inline QByteArray Edited(const QByteArray& document, const Edit& edit)
{
    // Text that does not parse to a JSON object gives an empty window here, without an error.
    QJsonObject window = QJsonDocument::fromJson(document).object();
    edit(window);
    return QJsonDocument(window).toJson();
}

// Applies change to the control called name.
inline Edit OnControl(const QString& name, std::function<void(QJsonObject& control)> change)
{
    // Both are captured by value, since the edit runs after this function has returned.
    return [name, change](QJsonObject& window) {
        QJsonArray controls = window.value("controls").toArray();
        for (qsizetype i = 0; i < controls.size(); ++i) {
            QJsonObject control = controls.at(i).toObject();
            if (control.value("name").toString() == name) {
                change(control);
                // control is a copy, so the change reaches the array only through replace. The
                // loop goes on afterwards: every control of that name is changed.
                controls.replace(i, control);
            }
        }
        // The array is a copy too; without this the window would keep its old controls.
        window.insert("controls", controls);
    };
}

inline Edit SetControlField(const QString& name, const QString& field, const QJsonValue& value)
{
    // insert overwrites a field that exists and adds one that does not.
    return OnControl(name, [field, value](QJsonObject& control) { control.insert(field, value); });
}

inline Edit RemoveControlField(const QString& name, const QString& field)
{
    return OnControl(name, [field](QJsonObject& control) { control.remove(field); });
}

inline Edit SetFontField(const QString& name, const QString& field, const QJsonValue& value)
{
    return OnControl(name, [field, value](QJsonObject& control) {
        // A control without a font object gets one holding this field alone.
        QJsonObject font = control.value("font").toObject();
        font.insert(field, value);
        control.insert("font", font);
    });
}

inline Edit RemoveControl(const QString& name)
{
    return [name](QJsonObject& window) {
        QJsonArray controls = window.value("controls").toArray();
        // Runs backwards because removeAt moves later controls down: going up, with matches at 2
        // and 3, the second would slip to 2 and be skipped.
        for (qsizetype i = controls.size() - 1; i >= 0; --i)
            if (controls.at(i).toObject().value("name").toString() == name)
                controls.removeAt(i);
        window.insert("controls", controls);
    };
}

inline Edit SetWindowField(const QString& field, const QJsonValue& value)
{
    return [field, value](QJsonObject& window) { window.insert(field, value); };
}

inline Edit RemoveWindowField(const QString& field)
{
    // Removing a field the window lacks changes nothing.
    return [field](QJsonObject& window) { window.remove(field); };
}

} // namespace LayoutEdits
