// Damaged picture data: a header that fails stops the start-up, data that fails at the first paint is reported once and
// play goes on.
#include "support/GameFixture.h"
#include "support/TestMain.h"

#include "JpegDecoder.h"
#include "StartUp.h"
#include "TButton.h"
#include "TImage.h"
#include "TLabel.h"
#include "Unit1.h"
#include "Unit2.h"

#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QMessageBox>
#include <QTimer>
#include <QWindow>
#include <optional>

#include <jerror.h>

namespace {

// Holds what one call of the error box handler received. The window pointer is only compared as an
// address, so the record does not own it.
struct Box {
    QWidget* window; // the window the box is to belong to
    QString caption;
    QString message;
    bool windowShown; // whether any window was on the screen when the box came up
};

// The stored layout of a window with another picture in one of its areas.
QByteArray WithPicture(const QByteArray& layout, const QString& area, const QString& picture)
{
    // The Qt JSON classes hand out values, not references, so a changed control has to be put back
    // into its array and the array back into the document. If no control bears the name in area,
    // the layout comes back with its content unchanged.
    QJsonObject document = QJsonDocument::fromJson(layout).object();
    QJsonArray controls = document.value(u"controls").toArray();
    for (qsizetype i = 0; i < controls.size(); ++i) {
        QJsonObject control = controls[i].toObject();
        if (control.value(u"name").toString() == area) {
            // An insert under an existing key replaces its value, so the control keeps its other
            // fields and only the picture differs.
            control.insert(QStringLiteral("picture"), picture);
            controls[i] = control;
        }
    }
    document.insert(QStringLiteral("controls"), controls);
    return QJsonDocument(document).toJson();
}

// The list of top-level widgets includes hidden ones, so each is asked whether it is visible. With
// no windows at all the answer is false.
bool AnyWindowShown()
{
    const QWidgetList windows = QApplication::topLevelWidgets();
    return std::any_of(windows.begin(), windows.end(), [](const QWidget* window) { return window->isVisible(); });
}

} // namespace

// The tests share the global Application with its forms and its error box handler. The hooks
// around each test reset both: the noted boxes are cleared before it, and the forms are destroyed
// and the recorder put back after it.
class PictureErrorsTest : public QObject {
    Q_OBJECT
private slots:
    void initTestCase() { RecordBoxes(); }
    void init() { boxes_.clear(); }
    void cleanup()
    {
        Application->DestroyForms();
        // One test swaps the recorder for the real box. Without this line a box in a later test
        // would not be noted.
        RecordBoxes();
    }

    void startUpFails_data();
    void startUpFails();
    void firstPaintFails();
    void errorBoxBelongsToItsWindow_data();
    void errorBoxBelongsToItsWindow();

private:
    // Error boxes are noted here instead of being shown.
    void RecordBoxes();
    QList<Box> boxes_;
};

void PictureErrorsTest::RecordBoxes()
{
    // The screen state is taken inside the handler, at the moment the box is raised. Looking after
    // StartUp has returned could not tell whether a window had been visible then.
    Application->SetErrorBox([this](QWidget* window, const QString& caption, const QString& message) {
        boxes_.push_back({ window, caption, message, AnyWindowShown() });
    });
}

// Each row damages one picture area and names the error text expected for it. The JPEG numbers
// come from the constants in jerror.h, so the texts follow the library header the test is built
// with.
void PictureErrorsTest::startUpFails_data()
{
    QTest::addColumn<QString>("window");
    QTest::addColumn<QString>("area");
    QTest::addColumn<QString>("picture");
    QTest::addColumn<QString>("error");

    QTest::newRow("first window, a stream without an image")
        << "Form2"
        << "Image1"
        << ":/fixtures/no-image.jpg" << QStringLiteral("JPEG error #%1").arg(JERR_NO_IMAGE);
    // This resource exists, so the lookup succeeds and the failure comes from the data: JSON text
    // does not begin with the JPEG start marker.
    QTest::newRow("first window, data that is not JPEG")
        << "Form2"
        << "Image2"
        << ":/layouts/Unit1.json" << QStringLiteral("JPEG error #%1").arg(JERR_NO_SOI);
    // Here the first window's layout is intact and the second one's is damaged. Since the test
    // expects both form pointers to be null, the first window must be gone again too.
    QTest::newRow("second window, a stream without an image")
        << "Form1"
        << "Image2"
        << ":/fixtures/no-image.jpg" << QStringLiteral("JPEG error #%1").arg(JERR_NO_IMAGE);
    QTest::newRow("second window, no such resource")
        << "Form1"
        << "Image1"
        << ":/pictures/form3-upper.jpg" << QStringLiteral("no embedded resource");
    // The path has no resource prefix, and the expected error is the one for a missing resource:
    // pictures come from embedded data only.
    QTest::newRow("first window, a file on disk") << "Form2"
                                                  << "Image1"
                                                  << "/etc/hostname" << QStringLiteral("no embedded resource");
}

void PictureErrorsTest::startUpFails()
{
    QFETCH(QString, window);
    QFETCH(QString, area);
    QFETCH(QString, picture);
    QFETCH(QString, error);

    GameLayouts layouts = GameLayouts::Embedded();
    // A reference, so that the assignment below replaces the bytes inside layouts. The other
    // window's layout stays as embedded.
    QByteArray& damaged = window == u"Form2" ? layouts.form2 : layouts.form1;
    damaged = WithPicture(damaged, area, picture);

    QCOMPARE(StartUp(*Application, layouts), 1);
    QCOMPARE(boxes_.size(), 1);
    const Box& box = boxes_.first();
    QCOMPARE(box.caption, Application->Title());
    // The parts are looked for one by one, which leaves the wording between them free. The first
    // row, for example, needs window "Form2", control "Image1", the field, the resource path and
    // the JPEG error.
    for (const QString& part : { QStringLiteral("window \"%1\"").arg(window),
             QStringLiteral("control \"%1\"").arg(area), QStringLiteral("field \"picture\""), picture, error })
        QVERIFY2(box.message.contains(part), qPrintable(box.message + QStringLiteral(" does not name ") + part));
    QVERIFY(!box.windowShown);
    QVERIFY(Application->Forms().empty());
    QVERIFY(!Unit2::Form2);
    QVERIFY(!Unit1::Form1);
}

void PictureErrorsTest::firstPaintFails()
{
    // The fixture's header is sound, its data is not: only decoding finds out.
    const QString picture = QStringLiteral(":/fixtures/no-quant-tables.jpg");
    QFile fixture(picture);
    QVERIFY(fixture.open(QIODevice::ReadOnly));
    const QByteArray stream = fixture.readAll();
    // A readable header is what lets the form be created below, while the full decode throws. Both
    // are proved here first, so that a changed fixture fails at this point and not in the checks
    // on painting.
    QCOMPARE(JpegDecoder::ReadHeader(stream).size, QSize(32, 16));
    QVERIFY_THROWS_EXCEPTION(JpegError, JpegDecoder::Decode(stream));

    // The count lives outside the form, so an earlier value would spoil the check for 1 at the
    // end.
    Unit2::FoundCount = 0;
    Application->CreateForm(Unit2::Form2, WithPicture(Unit2::TForm2::DefaultLayout(), "Image1", picture));
    Application->CreateForm(Unit1::Form1);
    TForm* form = Unit2::Form2;
    const TJPEGImage* graphic = Unit2::Form2->Image1->Picture()->Graphic();
    QVERIFY(graphic);
    // Creating the forms has read the damaged picture without any report, because the decoding
    // waits for a paint.
    QVERIFY(boxes_.isEmpty());

    // The failing paint queues its box: none is open while the paint runs.
    const QImage painted = form->Client()->grab().toImage().convertToFormat(QImage::Format_RGB32);
    // The failed attempt counts as a decode. This 1 is the base for the later check that no second
    // attempt is made.
    QCOMPARE(graphic->DecodeCount(), 1);
    QVERIFY(boxes_.isEmpty());
    QCoreApplication::processEvents();
    QCOMPARE(boxes_.size(), 1);
    QCOMPARE(boxes_.first().message, QStringLiteral("JPEG error #%1").arg(JERR_NO_QUANT_TABLE));
    QCOMPARE(boxes_.first().caption, Application->Title());
    QCOMPARE(boxes_.first().window, static_cast<QWidget*>(form));

    // The area keeps the window colour; the other drawing is there.
    const QRgb windowColour = form->palette().color(QPalette::Window).rgb();
    // This covers columns 0 to 480 and rows 0 to 359, the same 481 x 360 pixels that are compared
    // again after the later paints.
    for (int y = 0; y < 360; ++y)
        for (int x = 0; x <= 480; ++x)
            if (painted.pixel(x, y) != windowColour)
                QFAIL(qPrintable(QStringLiteral("(%1, %2) is not the window colour").arg(x).arg(y)));
    QVERIFY(Unit2::Form2->Image2->Picture()->Graphic()->Decoded());

    // Later paints neither decode nor report again.
    QVERIFY(GameFixture::ShowAndActivate(form));
    // A repaint runs at once instead of waiting in the event queue. The first covers the whole
    // area, the next only the strip of rows 350 to 360.
    Unit2::Form2->Image1->repaint();
    form->Client()->repaint(QRect(0, 350, 481, 11));
    const QImage again = form->Client()->grab().toImage().convertToFormat(QImage::Format_RGB32);
    QCoreApplication::processEvents();
    // The events were processed just before, so a second box queued by those paints would have
    // arrived by now.
    QCOMPARE(boxes_.size(), 1);
    QCOMPARE(graphic->DecodeCount(), 1);
    QCOMPARE(again.copy(0, 0, 481, 360), painted.copy(0, 0, 481, 360));

    // Play goes on.
    GameFixture::Click(form, Unit2::Form2->Label8->geometry().center());
    QCOMPARE(Unit2::Form2->Label8->Caption(), QStringLiteral("X"));
    GameFixture::Click(form, Unit2::Form2->Button1->geometry().center());
    QCOMPARE(Unit2::Form2->Label14->Caption(), QStringLiteral("1"));
    QCOMPARE(Unit2::FoundCount, 1);
    // The clicks and whatever they repainted have raised no further box.
    QCOMPARE(boxes_.size(), 1);
}

void PictureErrorsTest::errorBoxBelongsToItsWindow_data()
{
    QTest::addColumn<QString>("window");
    QTest::addColumn<QString>("area");
    QTest::newRow("first window, upper area") << "Form2"
                                              << "Image1";
    QTest::newRow("second window, lower area") << "Form1"
                                               << "Image2";
}

void PictureErrorsTest::errorBoxBelongsToItsWindow()
{
    QFETCH(QString, window);
    QFETCH(QString, area);
    const QString picture = QStringLiteral(":/fixtures/no-quant-tables.jpg");
    GameLayouts layouts = GameLayouts::Embedded();
    QByteArray& damaged = window == u"Form2" ? layouts.form2 : layouts.form1;
    damaged = WithPicture(damaged, area, picture);
    Application->CreateForm(Unit2::Form2, layouts.form2);
    Application->CreateForm(Unit1::Form1, layouts.form1);
    TForm* form = GameFixture::Window(window);

    // The real box, as the player meets it: looked at while it is open, then closed.
    Application->SetErrorBox({});
    // The values are copied while the box is open, because the box may no longer exist when they
    // are compared. The two pointers serve only for comparing addresses.
    struct Seen {
        QWidget* parent = nullptr;
        QWindow* transientParent = nullptr;
        Qt::WindowType type = Qt::Widget;
        bool modal = false;
        QString caption;
        QString text;
        QPoint centre;
        QPoint windowCentre;
    };
    std::optional<Seen> seen;
    QTimer poll;
    // The box is modal and the test's own statements may not get a turn while it is open, but
    // timers still fire, so the look at it and its closing happen here.
    connect(&poll, &QTimer::timeout, this, [&] {
        auto* box = qobject_cast<QMessageBox*>(QApplication::activeModalWidget());
        // Ticks before the box is visible are skipped, as are those after it has been recorded, so
        // seen is filled once.
        if (!box || !box->isVisible() || seen)
            return;
        // A widget without a native window has no handle, hence the test before asking for the
        // transient parent.
        seen = Seen { box->parentWidget(), box->windowHandle() ? box->windowHandle()->transientParent() : nullptr,
            box->windowType(), box->isModal(), box->windowTitle(), box->text(), box->mapToGlobal(box->rect().center()),
            form->mapToGlobal(form->rect().center()) };
        box->done(QMessageBox::Ok);
    });
    poll.start(10);

    // Its first paint fails and queues the box.
    form->SetVisible(true);
    // The wait keeps processing events, which lets the paint, the queued box and the timer run,
    // and ends as soon as seen is filled.
    QTRY_VERIFY_WITH_TIMEOUT(seen.has_value(), 10000);
    poll.stop();

    QCOMPARE(seen->parent, static_cast<QWidget*>(form));
    // Transient for the picture window and a dialog: window managers give it no taskbar
    // entry of its own and keep it above its window.
    QCOMPARE(seen->transientParent, form->windowHandle());
    QCOMPARE(seen->type, Qt::Dialog);
    QVERIFY(seen->modal);
    QCOMPARE(seen->caption, Application->Title());
    QCOMPARE(seen->text, QStringLiteral("JPEG error #%1").arg(JERR_NO_QUANT_TABLE));
    // Centred on the window whose drawing failed.
    const QString centres = QStringLiteral("box centred at %1,%2, window at %3,%4")
                                .arg(seen->centre.x())
                                .arg(seen->centre.y())
                                .arg(seen->windowCentre.x())
                                .arg(seen->windowCentre.y());
    // Two pixels in all are allowed for rounding: centres one pixel apart both ways add up to 2
    // and pass, three pixels apart in one direction fail.
    QVERIFY2((seen->centre - seen->windowCentre).manhattanLength() <= 2, qPrintable(centres));
}

ROZDILY_TEST_MAIN(PictureErrorsTest)
#include "tst_pictureerrors.moc"
