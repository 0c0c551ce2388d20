// Damaged layout documents: each is refused with a message that names the window, the control and the field at fault.
#include "LayoutEdits.h"
#include "support/TestMain.h"

#include "LayoutDocument.h"
#include "Unit1.h"
#include "Unit2.h"

using namespace LayoutEdits;

// Feeds broken layout documents to the reader and to the windows, and compares the complete error
// text with the expected one. malformed_data() starts from the default layouts of both windows,
// breaks them through the LayoutEdits helpers and stores the result with the expected message and
// the stage that should find the fault. malformed() runs such a row twice, through ReadLayout()
// alone and through the window's constructor. realDocumentsRead() proves the starting documents
// are good, since otherwise a row could fail for a reason it did not plant.
class LayoutReaderTest : public QObject {
    Q_OBJECT
private slots:
    void realDocumentsRead();
    void malformed_data();
    void malformed();
};

namespace {

// Where a fault is found: by the reader alone, or only when the window binds the document
// to its class (handlers, colours, the controls it needs).
enum Stage { Reader, Window };

// Turns the outcome of an attempt into text that QCOMPARE can check: the error's message, or a
// null string when nothing was thrown. Other exception types are not caught here and travel on to
// the caller.
QString Message(const std::function<void()>& attempt)
{
    try {
        attempt();
    } catch (const LayoutError& error) {
        // fromStdString() reads the bytes as UTF-8, so accented letters in a message would survive
        // the conversion.
        return QString::fromStdString(error.what());
    }
    return QString();
}

} // namespace

// The table below damages these documents; untouched they must pass.
void LayoutReaderTest::realDocumentsRead()
{
    // The second argument is the window name the document has to carry; the row "another window's
    // name" shows what a mismatch gives.
    const FormLayout first = ReadLayout(Unit2::TForm2::DefaultLayout(), "Form2");
    QCOMPARE(first.className, QStringLiteral("TForm2"));
    QCOMPARE(first.controls.size(), std::size_t(20));
    const FormLayout second = ReadLayout(Unit1::TForm1::DefaultLayout(), "Form1");
    QCOMPARE(second.className, QStringLiteral("TForm1"));
    QCOMPARE(second.controls.size(), std::size_t(20));
    // The form is built and destroyed inside the lambda, so what counts here is whether its
    // constructor throws.
    QCOMPARE(Message([] { Unit2::TForm2 form; }), QString());
    QCOMPARE(Message([] { Unit1::TForm1 form; }), QString());
}

void LayoutReaderTest::malformed_data()
{
    QTest::addColumn<QString>("window");
    QTest::addColumn<QByteArray>("document");
    // The stage travels as an int: row() converts it on the way in, and malformed() compares it
    // with the enum again.
    QTest::addColumn<int>("stage");
    QTest::addColumn<QString>("message");

    // Both documents are const and the edits below start from them afresh, so the damage of one
    // row never adds to that of another.
    const QByteArray first = Unit2::TForm2::DefaultLayout();
    const QByteArray second = Unit1::TForm1::DefaultLayout();
    // Raw strings spare the escaping of the quotes. These prefixes open the expected messages, so
    // a fault reported for the wrong window fails the comparison.
    const QString w2 = QStringLiteral(R"(Layout of window "Form2")");
    const QString w1 = QStringLiteral(R"(Layout of window "Form1")");
    auto row = [](const char* name, const QString& window, const QByteArray& document, Stage stage,
                   const QString& message) { QTest::newRow(name) << window << document << int(stage) << message; };

    // Not a document at all.
    row("not JSON: a comma missing", "Form2", R"({"name": "Form2" "class": "TForm2"})", Reader,
        w2 + ": not a valid JSON document (unterminated object at byte 18)");
    // No bytes at all count as a syntax error, also for the constructor; they do not stand for
    // "use the default layout".
    row("not JSON: empty", "Form2", "", Reader, w2 + ": not a valid JSON document (illegal value at byte 0)");
    // This text parses, so it gets past the syntax check and is refused for its top-level type.
    row("not an object: an array", "Form2", "[1, 2]", Reader, w2 + ": the document must be a JSON object");

    // Missing fields.
    row("missing window caption", "Form2", Edited(first, RemoveWindowField("caption")), Reader,
        w2 + R"(: field "caption" is missing)");
    row("missing window font", "Form1", Edited(second, RemoveWindowField("font")), Reader,
        w1 + R"(: field "font" is missing)");
    row("missing controls", "Form2", Edited(first, RemoveWindowField("controls")), Reader,
        w2 + R"(: field "controls" is missing)");
    row("missing control top", "Form2", Edited(first, RemoveControlField("Label9", "top")), Reader,
        w2 + R"(: control "Label9": field "top" is missing)");
    // Without a kind the reader cannot tell which fields belong to the control, yet its name is
    // known and has to appear in the message.
    row("missing control kind", "Form1", Edited(second, RemoveControlField("Button2", "kind")), Reader,
        w1 + R"(: control "Button2": field "kind" is missing)");
    row("missing font height", "Form2",
        Edited(first,
            OnControl("Label14",
                [](QJsonObject& c) {
                    // value() hands out a copy. The shortened font must be inserted again below,
                    // or the document would stay whole and the row would expect an error that
                    // never comes.
                    QJsonObject font = c.value("font").toObject();
                    font.remove("height");
                    c.insert("font", font);
                })),
        Reader, w2 + R"(: control "Label14": font: field "height" is missing)");

    // Wrong types.
    row("top as a string", "Form2", Edited(first, SetControlField("Label9", "top", "464")), Reader,
        w2 + R"(: control "Label9": field "top" must be a whole number)");
    // JSON has one number type, so 464.5 is a number like 464; the reader must refuse the fraction
    // instead of rounding it.
    row("top as a fraction", "Form2", Edited(first, SetControlField("Label9", "top", 464.5)), Reader,
        w2 + R"(: control "Label9": field "top" must be a whole number)");
    row("caption as a number", "Form2", Edited(first, SetControlField("Label1", "caption", 5)), Reader,
        w2 + R"(: control "Label1": field "caption" must be a string)");
    row("autoSize as a string", "Form1", Edited(second, SetControlField("Label8", "autoSize", "no")), Reader,
        w1 + R"(: control "Label8": field "autoSize" must be true or false)");
    row("font as a string", "Form2", Edited(first, SetControlField("Label8", "font", "Tahoma")), Reader,
        w2 + R"(: control "Label8": field "font" must be an object)");
    // The number 1 does not pass for true: values are not converted between JSON types.
    row("bold as a number", "Form2", Edited(first, SetFontField("Label8", "bold", 1)), Reader,
        w2 + R"(: control "Label8": font: field "bold" must be true or false)");
    row("controls as an object", "Form2", Edited(first, SetWindowField("controls", QJsonObject())), Reader,
        w2 + R"(: field "controls" must be an array)");
    row("a control that is no object", "Form2",
        Edited(first,
            [](QJsonObject& w) {
                QJsonArray controls = w.value("controls").toArray();
                // Index 3 counts from zero while the message counts from one, hence "control #4".
                // The number 5 put there has no name to report, so the position stands in for it.
                controls.replace(3, 5);
                w.insert("controls", controls);
            }),
        Reader, w2 + ": control #4 must be an object");
    // With no usable name the message falls back on the position. Label3 is the fifth control of
    // this layout, so moving it in the document changes the expected "#5" here and in the next
    // row.
    row("control name as a number", "Form2", Edited(first, SetControlField("Label3", "name", 3)), Reader,
        w2 + R"(: control #5: field "name" must be a string)");
    row("control name empty", "Form2", Edited(first, SetControlField("Label3", "name", "")), Reader,
        w2 + R"(: control #5: field "name" must not be empty)");

    // Out of range.
    row("negative width", "Form2", Edited(first, SetControlField("Label9", "width", -1)), Reader,
        w2 + R"(: control "Label9": field "width" must lie between 0 and 100000)");
    // 1e20 is a whole number but too large even for a 64-bit integer. The row expects the range
    // message, so the limit has to be judged before the value is narrowed.
    row("left far out of range", "Form1", Edited(second, SetControlField("Image2", "left", 1e20)), Reader,
        w1 + R"(: control "Image2": field "left" must lie between -100000 and 100000)");
    row("top far below range", "Form1", Edited(second, SetControlField("Image2", "top", -1e20)), Reader,
        w1 + R"(: control "Image2": field "top" must lie between -100000 and 100000)");
    // A window needs a width of at least 1, whereas a control may have 0, as the limits in
    // "negative width" show.
    row("window width zero", "Form2", Edited(first, SetWindowField("width", 0)), Reader,
        w2 + R"(: field "width" must lie between 1 and 100000)");
    row("font height zero", "Form2", Edited(first, SetFontField("Label14", "height", 0)), Reader,
        w2 + R"(: control "Label14": font: field "height" must lie between 1 and 1000)");
    // One past the upper limit of 1000.
    row("tab order too large", "Form2", Edited(first, SetControlField("Button1", "tabOrder", 1001)), Reader,
        w2 + R"(: control "Button1": field "tabOrder" must lie between 0 and 1000)");

    // Unknown fields, also those of another kind of control.
    row("unknown window field", "Form2", Edited(first, SetWindowField("Caption", "Obrázek")), Reader,
        w2 + R"(: field "Caption" is not a known field)");
    row("unknown control field", "Form2", Edited(first, SetControlField("Label9", "colour", "clRed")), Reader,
        w2 + R"(: control "Label9": field "colour" is not a known field)");
    // Known fields depend on the kind of control: tabOrder is accepted on a button and refused on
    // a label. The next row tests the reverse with autoSize.
    row("a button's field on a label", "Form2", Edited(first, SetControlField("Label1", "tabOrder", 2)), Reader,
        w2 + R"(: control "Label1": field "tabOrder" is not a known field)");
    row("a label's field on a button", "Form1", Edited(second, SetControlField("Button1", "autoSize", false)), Reader,
        w1 + R"(: control "Button1": field "autoSize" is not a known field)");
    row("unknown font field", "Form2", Edited(first, SetFontField("Label1", "size", 35)), Reader,
        w2 + R"(: control "Label1": font: field "size" is not a known field)");

    // Unknown names.
    row("unknown control kind", "Form2", Edited(first, SetControlField("Label9", "kind", "TEdit")), Reader,
        w2 + R"(: control "Label9": field "kind" names an unknown kind of control "TEdit")");
    row("unknown alignment", "Form2", Edited(first, SetControlField("Label9", "alignment", "taMiddle")), Reader,
        w2 + R"(: control "Label9": field "alignment" names an unknown alignment "taMiddle")");
    // "Form1" is the name of a real window, but not of the one being read.
    row("another window's name", "Form2", Edited(first, SetWindowField("name", "Form1")), Reader,
        w2 + R"(: field "name" is "Form1", expected "Form2")");
    // Renaming Label10 leaves two controls called "Label9", so the message gives the shared name
    // and not the one that was replaced.
    row("duplicate control name", "Form2", Edited(first, SetControlField("Label10", "name", "Label9")), Reader,
        w2 + R"(: control "Label9": field "name" is used by another control)");

    // Found when the window binds the document to its class.
    row("unknown handler name", "Form2", Edited(first, SetControlField("Label9", "onClick", "Label99Click")), Window,
        w2 + R"(: control "Label9": field "onClick" names "Label99Click", which is no handler of TForm2)");
    // Differs from a name in the usual spelling by its small first letter alone, so handler names
    // must match in case.
    row("the other window's handler spelled wrong", "Form1",
        Edited(second, SetControlField("Button2", "onClick", "button2Click")), Window,
        w1 + R"(: control "Button2": field "onClick" names "button2Click", which is no handler of TForm1)");
    // destroyed is a signal that QObject gives to its descendants. A lookup by name alone would
    // find it, so the window must also check that the method is a handler.
    row("a signal as the handler", "Form2", Edited(first, SetControlField("Label9", "onClick", "destroyed")), Window,
        w2 + R"(: control "Label9": field "onClick" names "destroyed", which is no handler of TForm2)");
    // The message blames the kind of control, not the handler's name.
    row("a handler on a picture", "Form2", Edited(first, SetControlField("Image2", "onClick", "Label8Click")), Window,
        w2 + R"(: control "Image2": field "onClick" is set, but this kind of control takes no clicks)");
    // To the reader the class is just a string; the window is what knows its own class and can
    // object.
    row("wrong class", "Form2", Edited(first, SetWindowField("class", "TForm1")), Window,
        w2 + R"(: field "class" is "TForm1", but the window is a TForm2)");
    row("unknown window colour", "Form2", Edited(first, SetWindowField("color", "clPurple")), Window,
        w2 + R"(: field "color" names an unknown colour "clPurple")");
    row("unknown window font colour", "Form1",
        Edited(second,
            [](QJsonObject& w) {
                // The font is a copy here too and goes back into the window after the change.
                QJsonObject font = w.value("font").toObject();
                font.insert("color", "clGrey");
                w.insert("font", font);
            }),
        Window, w1 + R"(: font: field "color" names an unknown colour "clGrey")");
    row("unknown control font colour", "Form1", Edited(second, SetFontField("Label14", "color", "clRose")), Window,
        w1 + R"(: control "Label14": font: field "color" names an unknown colour "clRose")");
    // A document with fewer controls is still well formed, so the reader lets it pass; the window
    // misses the label.
    row("a needed control missing", "Form2", Edited(first, RemoveControl("Label12")), Window,
        w2 + R"(: control "Label12" is missing)");
    row("a needed button missing", "Form1", Edited(second, RemoveControl("Button1")), Window,
        w1 + R"(: control "Button1" is missing)");
    // Finding a control by name is not enough: it must also be of the kind the window needs.
    row("a needed label of another kind", "Form2", Edited(first, SetControlField("Label1", "kind", "TImage")), Window,
        w2 + R"(: control "Label1": field "kind" must be TLabel)");
}

// Checks both where a fault is found and what is said about it.
void LayoutReaderTest::malformed()
{
    QFETCH(QString, window);
    QFETCH(QByteArray, document);
    QFETCH(int, stage);
    QFETCH(QString, message);

    const QString read = Message([&] { ReadLayout(document, window); });
    // A Reader row must fail here with its message. A Window row must read without complaint:
    // "wrong class" gives an empty string here and its message from the constructor below.
    QCOMPARE(read, stage == Reader ? message : QString());
    // The constructor must report the same text at either stage, so a fault found by the reader
    // has to reach the window's creator unaltered.
    const QString made = Message([&] {
        if (window == u"Form2")
            Unit2::TForm2 form(document);
        else
            Unit1::TForm1 form(document);
    });
    QCOMPARE(made, message);
}

ROZDILY_TEST_MAIN(LayoutReaderTest)
#include "tst_layout_reader.moc"
