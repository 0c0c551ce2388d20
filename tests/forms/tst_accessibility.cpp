// Checks what Qt's accessibility reports of both picture windows' controls before and after play.
// Whether the changes reach a screen reader is the end-to-end test's part: offscreen has no bridge.
#include "support/GameFixture.h"
#include "support/GoldenHotSpots.h"
#include "support/TestMain.h"

#include "TLabel.h"
#include "Unit1.h"
#include "Unit2.h"

#include <QAccessible>
#include <QAccessibleInterface>

// Checks run row by row: a _data slot fills the table, then its test slot fetches one row, shows
// the named window and questions Qt's accessible interface of the named control. Window and
// control are looked up by object name, so the rows must use those exactly. Each row gets its own
// fixture from init(), so marks and texts from one row cannot reach the next.
class AccessibilityTest : public QObject {
    Q_OBJECT
private slots:
    void init();
    void cleanup();

    void atStart_data();
    void atStart();
    void afterPlay_data();
    void afterPlay();
    void windowHoldsTheControls();

private:
    std::unique_ptr<GameFixture> fixture_;
};

namespace {

// Null when the window has no such control or Qt offers no interface for it, so callers check
// before use. Qt's accessibility cache owns the result; do not delete it.
QAccessibleInterface* Interface(const QString& window, const QString& control)
{
    QWidget* widget = GameFixture::Control(GameFixture::Window(window), control);
    return widget ? QAccessible::queryAccessibleInterface(widget) : nullptr;
}

// The centre of each window's first hot spot, in client coordinates.
QPoint FirstHotSpot(const QString& window)
{
    // The first entry must be the spot under Label8: afterPlay expects the X there and nothing in
    // Label9.
    return GoldenHotSpots(window).first().rect.center();
}

} // namespace

void AccessibilityTest::init()
{
    fixture_ = std::make_unique<GameFixture>();
}

// Assigning in init() alone would build the new fixture while the old one still lived; resetting
// here keeps the two from overlapping.
void AccessibilityTest::cleanup()
{
    fixture_.reset();
}

void AccessibilityTest::atStart_data()
{
    QTest::addColumn<QString>("window");
    QTest::addColumn<QString>("control");
    QTest::addColumn<int>("role");
    QTest::addColumn<QString>("name");
    QTest::addColumn<bool>("invisible");

    struct Row {
        const char* control;
        QAccessible::Role role;
        const char* name;
        bool invisible;
    };
    // Visibility has its own column because it does not follow from the name: the images are
    // nameless yet visible, while the empty labels are nameless and invisible.
    const Row shared[] = {
        { "Image1", QAccessible::Graphic, "", false },
        { "Image2", QAccessible::Graphic, "", false },
        { "Label1", QAccessible::StaticText, "Hledej", false },
        { "Label2", QAccessible::StaticText, "rozdíly", false },
        { "Label3", QAccessible::StaticText, "(ve druhém", false },
        { "Label4", QAccessible::StaticText, "obrázku", false },
        { "Label5", QAccessible::StaticText, "klikej na místa,", false },
        { "Label6", QAccessible::StaticText, "která se liší", false },
        { "Label7", QAccessible::StaticText, "od prvního)", false },
        { "Label8", QAccessible::StaticText, "", true },
        { "Label10", QAccessible::StaticText, "", true },
        { "Label12", QAccessible::StaticText, "", true },
        { "Label13", QAccessible::StaticText, "", true },
        { "Label14", QAccessible::StaticText, "", true },
        { "Label16", QAccessible::StaticText, "", true },
        { "Button1", QAccessible::Button, "Hodnocení", false },
    };
    for (const char* window : { "Form2", "Form1" }) {
        // Sixteen shared rows for two windows, plus the two for Button2, make 34. Names are
        // decoded as UTF-8 because of the Czech letters: "rozdíly" is seven letters in eight
        // bytes, which Latin-1 would read as eight characters.
        for (const Row& row : shared)
            QTest::addRow("%s %s", window, row.control)
                << QString::fromLatin1(window) << QString::fromLatin1(row.control) << int(row.role)
                << QString::fromUtf8(row.name) << row.invisible;
    }
    // Button2 stays out of the shared table because its caption differs between the windows.
    QTest::newRow("Form2 Button2") << "Form2"
                                   << "Button2" << int(QAccessible::Button) << QStringLiteral("Další obrázek") << false;
    QTest::newRow("Form1 Button2") << "Form1"
                                   << "Button2" << int(QAccessible::Button) << QStringLiteral("Konec") << false;
}

void AccessibilityTest::atStart()
{
    QFETCH(QString, window);
    QFETCH(QString, control);
    QFETCH(int, role);
    QFETCH(QString, name);
    QFETCH(bool, invisible);

    // Qt counts the children of an unshown window as not visible, so the invisible column means
    // something only after this.
    QVERIFY(GameFixture::ShowAndActivate(GameFixture::Window(window)));
    QAccessibleInterface* iface = Interface(window, control);
    QVERIFY2(iface && iface->isValid(), "no accessible interface");
    QCOMPARE(int(iface->role()), role);
    QCOMPARE(iface->text(QAccessible::Name), name);
    // The state is a one-bit field; the cast gives QCOMPARE two values of the same type.
    QCOMPARE(bool(iface->state().invisible), invisible);
    QVERIFY(iface->text(QAccessible::Description).isEmpty());
}

void AccessibilityTest::afterPlay_data()
{
    QTest::addColumn<QString>("window");
    QTest::addColumn<QString>("control");
    QTest::addColumn<QString>("name");

    // One hot spot marked, then the evaluation: captions and numbers appear, the other
    // hot spots stay silent.
    for (const char* window : { "Form2", "Form1" }) {
        const QString w = QString::fromLatin1(window);
        QTest::addRow("%s marked hot spot", window) << w << "Label8"
                                                    << "X";
        QTest::addRow("%s unmarked hot spot", window) << w << "Label9"
                                                      << "";
        // The window has five hot spots, Label8 to Label12. One hit gives 1 found here and 5 - 1 =
        // 4 not found below.
        QTest::addRow("%s found caption", window) << w << "Label13" << QStringLiteral("Nalezené rozdíly:");
        QTest::addRow("%s found number", window) << w << "Label14"
                                                 << "1";
        QTest::addRow("%s not found caption", window) << w << "Label15" << QStringLiteral("Nenalezené rozdíly:");
        QTest::addRow("%s not found number", window) << w << "Label16"
                                                     << "4";
    }
}

void AccessibilityTest::afterPlay()
{
    QFETCH(QString, window);
    QFETCH(QString, control);
    QFETCH(QString, name);

    TForm* form = GameFixture::Window(window);
    QVERIFY(GameFixture::ShowAndActivate(form));
    // Ask before playing, so that an interface cached with the empty text has to follow.
    QAccessibleInterface* iface = Interface(window, control);
    QVERIFY(iface);
    QVERIFY(iface->text(QAccessible::Name).isEmpty());

    // The hit has to come before Return starts the evaluation, as the rows expect one spot already
    // found.
    GameFixture::Click(form, FirstHotSpot(window));
    GameFixture::Key(form, Qt::Key_Return);

    // Compares pointers: a client that kept the interface from before play must see the new text
    // without asking for another one.
    QCOMPARE(Interface(window, control), iface);
    QCOMPARE(iface->text(QAccessible::Name), name);
    // Of these rows only Label9 keeps an empty name, so only it must still be invisible.
    QCOMPARE(bool(iface->state().invisible), name.isEmpty());
}

void AccessibilityTest::windowHoldsTheControls()
{
    // A screen reader walks down from the window: every control must be reachable from it.
    QVERIFY(GameFixture::ShowAndActivate(Unit2::Form2));
    QAccessibleInterface* window = QAccessible::queryAccessibleInterface(Unit2::Form2);
    QVERIFY(window);
    QCOMPARE(window->text(QAccessible::Name), QStringLiteral("Obrázek č. 1"));

    QStringList names;
    // A std::function rather than auto, because the lambda calls itself through the captured
    // variable.
    std::function<void(QAccessibleInterface*)> walk = [&](QAccessibleInterface* node) {
        for (int i = 0; i < node->childCount(); ++i) {
            QAccessibleInterface* child = node->child(i);
            if (!child)
                continue;
            if (!child->state().invisible && !child->text(QAccessible::Name).isEmpty())
                names << child->text(QAccessible::Name);
            // Runs for unlisted nodes too: a nameless container is left out of the names, but the
            // controls inside it still have to be found.
            walk(child);
        }
    };
    walk(window);
    // Compares the order as well as the content, so a control reached twice or out of turn fails
    // too. Images and empty labels are absent because they have no name.
    QCOMPARE(names,
        (QStringList { "Hledej", "rozdíly", "(ve druhém", "obrázku", "klikej na místa,", "která se liší", "od prvního)",
            QStringLiteral("Hodnocení"), QStringLiteral("Další obrázek") }));
}

ROZDILY_TEST_MAIN(AccessibilityTest)
#include "tst_accessibility.moc"
