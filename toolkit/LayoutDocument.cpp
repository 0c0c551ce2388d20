// Reads and checks a window's layout document, so that a damaged one is reported before any control exists.
#include "LayoutDocument.h"

#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QJsonParseError>
#include <QSet>
#include <QStringList>
#include <cmath>

namespace {

// Reads the fields of one JSON object and reports every fault with its place in the document.
class FieldReader {
public:
    // The place opens each message this reader throws. The object is kept as a member, so a reader
    // may be built from a temporary, as ReadFont does with what Object returns.
    FieldReader(const QJsonObject& object, QString place)
        : object_(object)
        , place_(std::move(place))
    {
    }

    // Ends the whole reading with an exception, so the first fault found is the one reported. As
    // it never returns, ReadKind and ReadAlignment can end with a call to it and need no value
    // after it. A message reads: Layout of window "Main": control "Ok": field "left" is missing.
    [[noreturn]] void Fail(const QString& field, const QString& problem) const
    {
        throw LayoutError(QStringLiteral("%1: field \"%2\" %3").arg(place_, field, problem).toStdString());
    }

    // Missing means that the key is absent. A JSON null is a value here: it passes, and the type
    // check that follows refuses it.
    QJsonValue Required(const QString& field)
    {
        const QJsonValue value = Lookup(field);
        if (value.isUndefined())
            Fail(field, QStringLiteral("is missing"));
        return value;
    }

    // Empty for an absent key alone. An explicit null comes back as a value and then fails the
    // caller's type check instead of standing for the default.
    std::optional<QJsonValue> Optional(const QString& field)
    {
        const QJsonValue value = Lookup(field);
        if (value.isUndefined())
            return std::nullopt;
        return value;
    }

    QString String(const QString& field, const QJsonValue& value) const
    {
        if (!value.isString())
            Fail(field, QStringLiteral("must be a string"));
        return value.toString();
    }

    QString RequiredString(const QString& field) { return String(field, Required(field)); }
    // An absent field and an empty string give the same result, so callers cannot tell them apart.
    QString OptionalString(const QString& field)
    {
        const auto value = Optional(field);
        return value ? String(field, *value) : QString();
    }

    // Both bounds are accepted values. JSON has one kind of number, so 3.0 passes as 3, while 2.5
    // and "3" in quotes are refused.
    int Integer(const QString& field, const QJsonValue& value, int minimum, int maximum) const
    {
        // The -1.0 stands in for a value that is no number. It is whole itself and would pass the
        // floor comparison, so isDouble has to be asked as well.
        const double number = value.toDouble(-1.0);
        // std::floor, not a round trip through an integer type: converting a double beyond that
        // type's range is undefined, so a far-off whole number would not reliably count as whole.
        if (!value.isDouble() || number != std::floor(number))
            Fail(field, QStringLiteral("must be a whole number"));
        // Compared as doubles, before the conversion: 1e12 is whole and gets this far, but casting
        // it to int would be undefined.
        if (number < minimum || number > maximum)
            Fail(field, QStringLiteral("must lie between %1 and %2").arg(minimum).arg(maximum));
        return static_cast<int>(number);
    }

    int RequiredInteger(const QString& field, int minimum, int maximum)
    {
        return Integer(field, Required(field), minimum, maximum);
    }

    bool OptionalBool(const QString& field, bool fallback)
    {
        const auto value = Optional(field);
        if (!value)
            return fallback;
        if (!value->isBool())
            Fail(field, QStringLiteral("must be true or false"));
        return value->toBool();
    }

    QJsonObject Object(const QString& field, const QJsonValue& value) const
    {
        if (!value.isObject())
            Fail(field, QStringLiteral("must be an object"));
        return value.toObject();
    }

    // Unknown fields are typing errors in a hand-edited document; silently ignoring them
    // would hide the mistake until someone notices a control looking wrong.
    void RejectUnknownFields() const
    {
        // Every field of the object was asked for: none is unknown, and no key need be compared.
        if (found_ == object_.size())
            return;
        // Reached when some key was not asked for. With five keys of which four were looked up,
        // found_ is 4 and the search names the first key missing from used_.
        for (auto it = object_.begin(); it != object_.end(); ++it)
            if (!used_.contains(it.key()))
                Fail(it.key(), QStringLiteral("is not a known field"));
    }

    const QString& Place() const { return place_; }

private:
    // The reading methods above get their values here, which is what lets RejectUnknownFields
    // work: a field read past this method would count as unknown.
    QJsonValue Lookup(const QString& field)
    {
        const QJsonValue value = object_.value(field);
        if (!used_.contains(field)) {
            // An absent field is noted too but not counted, and a second request changes nothing,
            // so found_ is the number of the object's own keys asked for. A font with name, height
            // and color but no bold gets four lookups and a count of 3, equal to its size.
            used_.push_back(field);
            if (!value.isUndefined())
                ++found_;
        }
        return value;
    }

    QJsonObject object_;
    QString place_;
    // The fields asked for, and how many of them the object has: a document's objects have a
    // dozen fields at most, so a plain list beats a hash.
    QStringList used_;
    qsizetype found_ = 0;
};

// Coordinates beyond this are certainly a typing error, and keep all arithmetic far from overflow.
constexpr int MaxCoordinate = 100000;

// A value that is no object is reported in the owner's name; faults inside the font carry the
// owner's place followed by "font".
FontLayout ReadFont(FieldReader& owner, const QString& field, const QJsonValue& value)
{
    FieldReader font(owner.Object(field, value), owner.Place() + QStringLiteral(": font"));
    FontLayout result;
    result.family = font.RequiredString(QStringLiteral("name"));
    result.pixelHeight = font.RequiredInteger(QStringLiteral("height"), 1, 1000);
    result.color = font.RequiredString(QStringLiteral("color"));
    result.bold = font.OptionalBool(QStringLiteral("bold"), false);
    font.RejectUnknownFields();
    return result;
}

// The names are compared exactly, case included.
ControlKind ReadKind(FieldReader& control)
{
    const QString kind = control.RequiredString(QStringLiteral("kind"));
    if (kind == u"TImage")
        return ControlKind::Image;
    if (kind == u"TLabel")
        return ControlKind::Label;
    if (kind == u"TButton")
        return ControlKind::Button;
    control.Fail(QStringLiteral("kind"), QStringLiteral("names an unknown kind of control \"%1\"").arg(kind));
}

// An absent or empty alignment means left.
TextAlignment ReadAlignment(FieldReader& control)
{
    const QString alignment = control.OptionalString(QStringLiteral("alignment"));
    if (alignment.isEmpty() || alignment == u"taLeftJustify")
        return TextAlignment::Left;
    if (alignment == u"taCenter")
        return TextAlignment::Center;
    if (alignment == u"taRightJustify")
        return TextAlignment::Right;
    control.Fail(QStringLiteral("alignment"), QStringLiteral("names an unknown alignment \"%1\"").arg(alignment));
}

// The index counts from 0, the numbers in messages from 1.
ControlLayout ReadControl(const QString& windowPlace, int index, const QJsonValue& value)
{
    // Thrown directly, since a FieldReader needs an object to read from.
    if (!value.isObject())
        throw LayoutError(
            QStringLiteral("%1: control #%2 must be an object").arg(windowPlace).arg(index + 1).toStdString());
    const QJsonObject object = value.toObject();
    // A control is named by its name where it has one, and by its place in the list otherwise.
    const QString name = object.value(QStringLiteral("name")).toString();
    // The name was taken from the object without the reader and is empty if missing or no string.
    // Such a control goes by its number here, and RequiredString below then reports the fault
    // itself.
    const QString nameForErrors
        = name.isEmpty() ? QStringLiteral("control #%1").arg(index + 1) : QStringLiteral("control \"%1\"").arg(name);
    FieldReader control(object, windowPlace + QStringLiteral(": ") + nameForErrors);

    ControlLayout result;
    result.name = control.RequiredString(QStringLiteral("name"));
    if (result.name.isEmpty())
        control.Fail(QStringLiteral("name"), QStringLiteral("must not be empty"));
    // Read before the fields that depend on it: the kind decides which of them are asked for
    // below.
    result.kind = ReadKind(control);
    // A width or height of 0 is allowed. With these limits the far edge stays within about 200000,
    // well inside an int.
    result.bounds = QRect(control.RequiredInteger(QStringLiteral("left"), -MaxCoordinate, MaxCoordinate),
        control.RequiredInteger(QStringLiteral("top"), -MaxCoordinate, MaxCoordinate),
        control.RequiredInteger(QStringLiteral("width"), 0, MaxCoordinate),
        control.RequiredInteger(QStringLiteral("height"), 0, MaxCoordinate));
    result.caption = control.OptionalString(QStringLiteral("caption"));
    if (const auto font = control.Optional(QStringLiteral("font")))
        result.font = ReadFont(control, QStringLiteral("font"), *font);
    result.onClick = control.OptionalString(QStringLiteral("onClick"));

    // Fields of one kind are asked for on that kind alone, so autoSize on a button or tabOrder on
    // a label is later refused as unknown.
    if (result.kind == ControlKind::Label) {
        result.autoSize = control.OptionalBool(QStringLiteral("autoSize"), true);
        result.alignment = ReadAlignment(control);
        result.transparent = control.OptionalBool(QStringLiteral("transparent"), false);
    }
    if (result.kind == ControlKind::Button) {
        if (const auto order = control.Optional(QStringLiteral("tabOrder")))
            result.tabOrder = control.Integer(QStringLiteral("tabOrder"), *order, 0, 1000);
    }
    if (result.kind == ControlKind::Image)
        result.picture = control.OptionalString(QStringLiteral("picture"));
    // Has to follow the last lookup: a field asked for after it would already have been refused as
    // unknown.
    control.RejectUnknownFields();
    return result;
}

} // namespace

FormLayout ReadLayout(const QByteArray& document, const QString& windowName)
{
    const QString windowPlace = QStringLiteral("Layout of window \"%1\"").arg(windowName);
    QJsonParseError parseError;
    const QJsonDocument json = QJsonDocument::fromJson(document, &parseError);
    if (parseError.error != QJsonParseError::NoError) {
        const QString message = QStringLiteral("%1: not a valid JSON document (%2 at byte %3)")
                                    .arg(windowPlace, parseError.errorString())
                                    .arg(parseError.offset);
        throw LayoutError(message.toStdString());
    }
    if (!json.isObject())
        throw LayoutError(QStringLiteral("%1: the document must be a JSON object").arg(windowPlace).toStdString());

    FieldReader window(json.object(), windowPlace);
    FormLayout result;
    result.name = window.RequiredString(QStringLiteral("name"));
    // A document stored under another window's name is refused here, before the rest of it is
    // read.
    if (result.name != windowName)
        window.Fail(QStringLiteral("name"), QStringLiteral("is \"%1\", expected \"%2\"").arg(result.name, windowName));
    result.className = window.RequiredString(QStringLiteral("class"));
    result.caption = window.RequiredString(QStringLiteral("caption"));
    // Unlike a control, a window must measure at least 1 each way.
    result.outerSize = QSize(window.RequiredInteger(QStringLiteral("width"), 1, MaxCoordinate),
        window.RequiredInteger(QStringLiteral("height"), 1, MaxCoordinate));
    result.color = window.RequiredString(QStringLiteral("color"));
    // Required here, because a control without a font of its own falls back on this one.
    result.font = ReadFont(window, QStringLiteral("font"), window.Required(QStringLiteral("font")));

    const QJsonValue controls = window.Required(QStringLiteral("controls"));
    if (!controls.isArray())
        window.Fail(QStringLiteral("controls"), QStringLiteral("must be an array"));
    // Names seen so far, compared with case: "Ok" and "ok" may stand side by side, a second "Ok"
    // ends the reading.
    QSet<QString> names;
    const QJsonArray array = controls.toArray();
    for (qsizetype index = 0; index < array.size(); ++index) {
        ControlLayout control = ReadControl(windowPlace, static_cast<int>(index), array.at(index));
        if (names.contains(control.name)) {
            const QString message = QStringLiteral("%1: control \"%2\": field \"name\" is used by another control")
                                        .arg(windowPlace, control.name);
            throw LayoutError(message.toStdString());
        }
        // The name is copied into the set before the control is moved from, as the move may leave
        // it empty.
        names.insert(control.name);
        result.controls.push_back(std::move(control));
    }
    window.RejectUnknownFields();
    return result;
}
