// Checks every control of both picture windows against the stored layout, and how auto-size labels follow their text.
#include "support/GameFixture.h"
#include "support/GoldenHotSpots.h"
#include "support/TestMain.h"

#include "TButton.h"
#include "TImage.h"
#include "TLabel.h"
#include "Unit1.h"
#include "Unit2.h"

#include <QFontInfo>
#include <QIcon>
#include <QImage>
#include <QScrollBar>
#include <QWindow>

// Compares the built windows with a table of expected values, written down independently of the
// forms: place, font, colour, text and stacking of each control. controls() reads them before the
// window is shown, windows() checks the frame, the client area and the focus order once it is, and
// autoSizeFollowsText() runs an evaluation to see labels grow. applicationIcon() stands apart and
// compares pixels. A fresh fixture surrounds each data row, so sizes changed by an evaluation do
// not reach another row.
class LayoutTest : public QObject {
    Q_OBJECT
private slots:
    void init() { fixture_ = std::make_unique<GameFixture>(); }
    void cleanup() { fixture_.reset(); }

    void controls_data();
    void controls();
    void windows_data();
    void windows();
    void autoSizeFollowsText_data();
    void autoSizeFollowsText();
    void applicationIcon();

private:
    std::unique_ptr<GameFixture> fixture_;
};

namespace {

// Selects the checks in controls(). A HotSpot is a TLabel as well, but with a fixed size,
// transparent and centred, where a Label sizes itself, is opaque and left-aligned.
enum Kind { Image, Label, HotSpot, Button };

} // namespace

// Puts together one row per control and window from the rows alike in both, the hot spots, and the
// second button, which differs.
void LayoutTest::controls_data()
{
    QTest::addColumn<QString>("window");
    QTest::addColumn<QString>("name");
    QTest::addColumn<int>("kind");
    QTest::addColumn<QRect>("stored");
    QTest::addColumn<int>("fontHeight");
    QTest::addColumn<bool>("bold");
    QTest::addColumn<bool>("red");
    QTest::addColumn<QString>("text");
    QTest::addColumn<int>("stackingIndex");

    // The text is UTF-8 and is decoded with fromUtf8 when the row is added. The stacking index is
    // not kept here, because the same row can have another index in the other window.
    struct Row {
        QString name;
        Kind kind;
        QRect stored;
        int fontHeight;
        bool bold;
        bool red;
        const char* text;
    };
    // Image1 ends at y = 360, the row where Image2 begins, so the pictures share one line and the
    // later one covers it. Label13 to Label16 have no text yet still keep a size: 5 by 19 at font
    // height 16, and 8 by 33 at 27.
    const Row shared[] = {
        { "Image1", Image, { 0, 0, 481, 361 }, 11, false, false, "" },
        { "Image2", Image, { 0, 360, 481, 361 }, 11, false, false, "" },
        { "Label1", Label, { 512, 112, 97, 42 }, 35, false, false, "Hledej" },
        { "Label2", Label, { 512, 160, 100, 42 }, 35, false, false, "rozdíly" },
        { "Label3", Label, { 520, 216, 82, 19 }, 16, false, false, "(ve druhém" },
        { "Label4", Label, { 536, 240, 56, 19 }, 16, false, false, "obrázku" },
        { "Label5", Label, { 512, 264, 107, 19 }, 16, false, false, "klikej na místa," },
        { "Label6", Label, { 520, 288, 79, 19 }, 16, false, false, "která se liší" },
        { "Label7", Label, { 528, 312, 83, 19 }, 16, false, false, "od prvního)" },
        { "Label13", Label, { 504, 456, 5, 19 }, 16, false, false, "" },
        { "Label14", Label, { 552, 480, 8, 33 }, 27, true, true, "" },
        { "Label15", Label, { 501, 528, 5, 19 }, 16, false, false, "" },
        { "Label16", Label, { 552, 560, 8, 33 }, 27, true, true, "" },
        { "Button1", Button, { 512, 384, 105, 41 }, 16, true, false, "Hodnocení" },
    };
    // Button2 has the same size in both windows, but its place, font height and text differ.
    const Row first[] = {
        { "Button2", Button, { 512, 648, 105, 33 }, 11, false, false, "Další obrázek" },
    };
    const Row second[] = {
        { "Button2", Button, { 512, 656, 105, 33 }, 16, false, false, "Konec" },
    };
    // The hot spots: their rectangles from the golden table, the rest alike in both windows.
    auto hotSpot = [](const GoldenHotSpot& spot) { return Row { spot.name, HotSpot, spot.rect, 24, true, true, "" }; };
    // Creation order, which is also the stacking order of labels and pictures.
    const QStringList order2 = { "Image1", "Image2", "Label1", "Label2", "Label3", "Label4", "Label5", "Label6",
        "Label7", "Label8", "Label9", "Label10", "Label11", "Label12", "Label13", "Label14", "Label15", "Label16",
        "Button1", "Button2" };
    // In this window the evaluation labels come before the hot spots. Label13 therefore has index
    // 9 here and 14 in the first window.
    const QStringList order1 = { "Image1", "Image2", "Label1", "Label2", "Label3", "Label4", "Label5", "Label6",
        "Label7", "Label13", "Label14", "Label15", "Label16", "Label8", "Label9", "Label10", "Label11", "Label12",
        "Button1", "Button2" };

    // The index is the name's place in the given order. A name missing there would give -1, which
    // no existing child can match, so the row would fail.
    auto add = [](const QString& window, const Row& row, const QStringList& order) {
        QTest::addRow("%s %s", qPrintable(window), qPrintable(row.name))
            << window << row.name << int(row.kind) << row.stored << row.fontHeight << row.bold << row.red
            << QString::fromUtf8(row.text) << int(order.indexOf(row.name));
    };
    for (const Row& row : shared)
        add("Form2", row, order2);
    for (const GoldenHotSpot& spot : GoldenHotSpots("Form2"))
        add("Form2", hotSpot(spot), order2);
    for (const Row& row : first)
        add("Form2", row, order2);
    for (const Row& row : shared)
        add("Form1", row, order1);
    for (const GoldenHotSpot& spot : GoldenHotSpots("Form1"))
        add("Form1", hotSpot(spot), order1);
    for (const Row& row : second)
        add("Form1", row, order1);
}

// Runs the checks common to all controls first, then those of the kind.
void LayoutTest::controls()
{
    QFETCH(QString, window);
    QFETCH(QString, name);
    QFETCH(int, kind);
    QFETCH(QRect, stored);
    QFETCH(int, fontHeight);
    QFETCH(bool, bold);
    QFETCH(bool, red);
    QFETCH(QString, text);
    QFETCH(int, stackingIndex);

    TForm* form = GameFixture::Window(window);
    QWidget* control = GameFixture::Control(form, name);
    QVERIFY2(control, "control is missing");
    // The form has not been shown, so isVisible() would be false for each control. isVisibleTo()
    // asks whether the control would appear together with the form.
    QVERIFY(control->isVisibleTo(form));
    QVERIFY(control->isEnabled());
    // Counts all child objects of the client widget, so an extra child created in between would
    // shift the index and fail the row.
    QCOMPARE(form->Client()->children().indexOf(control), stackingIndex);

    // Fonts: the stored family, pixel height and weight, and really resolved to Tahoma.
    QCOMPARE(control->font().family(), QStringLiteral("Tahoma"));
    QCOMPARE(control->font().pixelSize(), fontHeight);
    QCOMPARE(control->font().bold(), bold);
    // font() returns the family that was asked for, even when it is not installed. QFontInfo names
    // the font in use, so a substitute, which would spoil the measured widths, is caught here.
    QCOMPARE(QFontInfo(control->font()).family(), QStringLiteral("Tahoma"));
    QCOMPARE(QFontInfo(control->font()).bold(), bold);
    QCOMPARE(control->cursor().shape(), Qt::ArrowCursor);
    QVERIFY(control->toolTip().isEmpty());

    switch (kind) {
    case Image:
        QVERIFY(qobject_cast<TImage*>(control));
        QCOMPARE(control->geometry(), stored);
        QCOMPARE(control->focusPolicy(), Qt::NoFocus);
        break;
    // The two kinds of label share the caption, focus and colour checks and part ways after them.
    case Label:
    case HotSpot: {
        auto* label = qobject_cast<TLabel*>(control);
        QVERIFY(label);
        QCOMPARE(label->Caption(), text);
        QCOMPARE(label->focusPolicy(), Qt::NoFocus);
        QCOMPARE(label->palette().color(QPalette::WindowText),
            red ? QColor(Qt::red) : QApplication::palette().color(QPalette::WindowText));
        if (kind == HotSpot) {
            QCOMPARE(label->geometry(), stored);
            QVERIFY(!label->AutoSize());
            QVERIFY(label->Transparent());
            QCOMPARE(label->Alignment(), TextAlignment::Center);
        } else {
            // Auto-size: measured with the embedded Tahoma, within 2 px of the stored width
            // and exactly the stored height, with the top-left corner where it is stored.
            QVERIFY(label->AutoSize());
            QVERIFY(!label->Transparent());
            QCOMPARE(label->Alignment(), TextAlignment::Left);
            QCOMPARE(label->pos(), stored.topLeft());
            QCOMPARE(label->height(), stored.height());
            // Label5, for example, is stored 107 wide and may measure 105 to 109.
            QVERIFY2(qAbs(label->width() - stored.width()) <= 2,
                qPrintable(QStringLiteral("width %1, stored %2").arg(label->width()).arg(stored.width())));
        }
        break;
    }
    case Button: {
        auto* button = qobject_cast<TButton*>(control);
        QVERIFY(button);
        QCOMPARE(button->geometry(), stored);
        QCOMPARE(button->text(), text);
        QCOMPARE(button->focusPolicy(), Qt::StrongFocus);
        // Button1 comes first in the tab order, which is why it has the focus when the window
        // opens.
        QCOMPARE(button->TabOrder(), name == u"Button1" ? 0 : 1);
        break;
    }
    }
}

void LayoutTest::windows_data()
{
    QTest::addColumn<QString>("window");
    QTest::addColumn<QString>("caption");
    QTest::newRow("first") << "Form2" << QStringLiteral("Obrázek č. 1");
    QTest::newRow("second") << "Form1" << QStringLiteral("Obrázek č. 2");
}

// Reads the stored properties while the window is still hidden, then shows it for the sizes that
// exist only on screen.
void LayoutTest::windows()
{
    QFETCH(QString, window);
    QFETCH(QString, caption);
    TForm* form = GameFixture::Window(window);
    QCOMPARE(form->Caption(), caption);
    // This outer size includes the frame; the 652 by 735 further down is what is left after 10
    // pixels of frame in width and 29 in height.
    QCOMPARE(form->OuterSize(), QSize(662, 764));
    QVERIFY(!form->isVisible());
    QCOMPARE(form->objectName(), window);
    QCOMPARE(form->font().family(), QStringLiteral("Tahoma"));
    QCOMPARE(form->font().pixelSize(), 11);
    QCOMPARE(WindowsFontMetrics::Of(form->font()).lineHeight, 13);
    QCOMPARE(form->palette().color(QPalette::Window), QApplication::palette().color(QPalette::Window));

    // The tests' screen reports no frame, as a compositor drawing its own does not: then the
    // window is as large as the client area inside the frame the layout was made in. It holds
    // every control, so there are no scroll bars.
    QVERIFY(GameFixture::ShowAndActivate(form));
    QCOMPARE(form->windowHandle()->frameMargins(), QMargins());
    QCOMPARE(form->size(), QSize(652, 735));
    QCOMPARE(form->frameGeometry().size(), QSize(652, 735));
    // The area the controls span: Label5 ends at 512 + 107 = 619 and Image2 at 360 + 361 = 721.
    // Both fit into 652 by 735.
    QCOMPARE(form->Client()->size(), QSize(619, 721));
    QVERIFY(!form->horizontalScrollBar()->isVisible());
    QVERIFY(!form->verticalScrollBar()->isVisible());

    // Only the buttons take the focus, in tab order.
    const QWidget* button1 = GameFixture::Control(form, "Button1");
    const QWidget* button2 = GameFixture::Control(form, "Button2");
    QCOMPARE(form->focusWidget(), button1);
    // Qt's focus chain also holds widgets that refuse the focus. If one of them followed Button1,
    // the expression would give a null pointer and the comparison would fail.
    QCOMPARE(
        button1->nextInFocusChain()->focusPolicy() == Qt::NoFocus ? nullptr : button1->nextInFocusChain(), button2);
}

void LayoutTest::autoSizeFollowsText_data()
{
    QTest::addColumn<QString>("window");
    QTest::newRow("first") << "Form2";
    QTest::newRow("second") << "Form1";
}

// Evaluates once, so that empty labels receive text, and checks that they grow without moving.
void LayoutTest::autoSizeFollowsText()
{
    QFETCH(QString, window);
    TForm* form = GameFixture::Window(window);
    QVERIFY(GameFixture::ShowAndActivate(form));
    TLabel* label13 = GameFixture::Label(form, "Label13");
    TLabel* label15 = GameFixture::Label(form, "Label15");
    TLabel* label14 = GameFixture::Label(form, "Label14");
    // The sizes before any text, so that the growth below is known to come from the evaluation.
    QCOMPARE(label15->geometry(), QRect(501, 528, 5, 19));
    QCOMPARE(label14->geometry(), QRect(552, 480, 8, 33));

    // The focus is on Button1 after activation, so Enter presses it and fills the labels.
    GameFixture::Key(form, Qt::Key_Return);

    // The captions grow to the right from their stored left edges, one line high.
    QCOMPARE(label15->Caption(), QStringLiteral("Nenalezené rozdíly:"));
    QCOMPARE(label15->pos(), QPoint(501, 528));
    // The label has to be exactly as large as it measures its new text; the bounds in the next
    // check guard against a measurement that is itself far off.
    QCOMPARE(label15->size(), label15->MeasuredSize());
    QVERIFY2(label15->width() > 100 && label15->width() < 160, qPrintable(QString::number(label15->width())));
    QCOMPARE(label15->height(), 19);
    QCOMPARE(label13->pos(), QPoint(504, 456));
    // The caption of Label13 is the same phrase without the leading "Ne", so it must come out
    // narrower.
    QVERIFY(label13->width() < label15->width());
    QCOMPARE(label14->pos(), QPoint(552, 480));
    // The number takes one line, the same height the label had while empty; only its width may
    // follow the text.
    QCOMPARE(label14->height(), 33);
    QCOMPARE(label14->size(), label14->MeasuredSize());
}

void LayoutTest::applicationIcon()
{
    // The program sets the icon from pixels made at build time; they must be MAINICON's, as Qt
    // reads the icon file itself, transparency included.
    const QImage expected = QImage(QStringLiteral(":/pictures/MAINICON.ico")).convertToFormat(QImage::Format_ARGB32);
    // An icon that could not be read would give an empty image; the size check stops the test
    // there.
    QCOMPARE(expected.size(), QSize(32, 32));
    const QIcon icon = QApplication::windowIcon();
    // Exactly one size is present, so pixmap() below returns those pixels without scaling.
    QCOMPARE(icon.availableSizes(), QList<QSize>({ QSize(32, 32) }));
    const QImage actual = icon.pixmap(QSize(32, 32)).toImage().convertToFormat(QImage::Format_ARGB32);
    QCOMPARE(actual, expected);
    // Equal keys mean both share the same icon data: the window takes over the application's icon
    // and has none of its own.
    QVERIFY(Unit2::Form2->windowIcon().cacheKey() == icon.cacheKey());
}

ROZDILY_TEST_MAIN(LayoutTest)
#include "tst_layout.moc"
