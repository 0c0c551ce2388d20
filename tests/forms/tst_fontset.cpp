// Checks that the program draws all its text with its embedded faces only, whatever fontconfig files the machine has.
#include "support/GameFixture.h"
#include "support/TestMain.h"

#include "TButton.h"
#include "TLabel.h"
#include "Unit1.h"
#include "Unit2.h"

#include <QFontDatabase>
#include <QFontInfo>
#include <QImage>
#include <QMenu>
#include <QMessageBox>
#include <QProcess>
#include <QRawFont>
#include <QTemporaryDir>

// Works at two levels. In this process it asks Qt which families it lists, which family each font
// resolves to and whether that face has the glyphs of the text. For the fontconfig settings it
// starts a separate program once with neutral settings and once with hostile ones, then compares
// the pictures and family lists that come back. Qt Test calls each "_data" slot first and runs its
// partner once per row.
class FontSetTest : public QObject {
    Q_OBJECT
private slots:
    void onlyEmbeddedFamilies();
    void everyTextInEmbeddedFace_data();
    void everyTextInEmbeddedFace();
    void sameGrabsWhateverTheConfiguration_data();
    void sameGrabsWhateverTheConfiguration();
};

namespace {

// Tests take the first entry as the family any font must resolve to, so the list is both the whole
// set and the expected answer.
const QStringList Embedded = { QStringLiteral("Tahoma") };
// Qt lists these names of its own whatever fontconfig holds; it resolves them through fontconfig.
const QStringList QtGenericNames
    = { QStringLiteral("Monospace"), QStringLiteral("Sans Serif"), QStringLiteral("Serif") };

// The characters of text that the face the font resolves to has no glyph for.
QString Missing(const QFont& font, const QString& text)
{
    // A raw font is one physical face without Qt's fallback merging, so a glyph that would be
    // borrowed from another font counts as missing here.
    const QRawFont raw = QRawFont::fromFont(font);
    QString missing;
    for (const QChar c : text)
        if (!c.isSpace() && !raw.supportsCharacter(c))
            missing += c;
    return missing;
}

// An empty error means the run succeeded; the other members are filled only then.
struct Grabs {
    QImage form2;
    QImage form1;
    QStringList families;
    QString error;
};

// Starts the windows in a process of their own, with only the environment given here.
Grabs GrabInProcess(const QMap<QString, QString>& extra)
{
    // Removed with its contents on return, so the pictures must be loaded into memory before that.
    Grabs grabs;
    QTemporaryDir directory;
    QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
    // Inherited settings would otherwise leak into the plain run and spoil the baseline.
    environment.remove(QStringLiteral("FONTCONFIG_FILE"));
    environment.remove(QStringLiteral("FONTCONFIG_PATH"));
    // A user configuration directory of its own, empty unless a row puts files there.
    environment.insert(QStringLiteral("XDG_CONFIG_HOME"), directory.filePath(QStringLiteral("config")));
    // Comes after the defaults so that a row's XDG_CONFIG_HOME replaces the empty directory set
    // above.
    for (auto it = extra.begin(); it != extra.end(); ++it)
        environment.insert(it.key(), it.value());
    QProcess process;
    process.setProcessEnvironment(environment);
    process.start(QStringLiteral(ROZDILY_GRAB_WINDOWS), { directory.path() });
    // The exit code means something only after a normal exit, hence the order. The wait also fails
    // if the program never started.
    if (!process.waitForFinished(60000) || process.exitStatus() != QProcess::NormalExit || process.exitCode() != 0) {
        grabs.error = QStringLiteral("grab_windows failed: ") + QString::fromLocal8Bit(process.readAllStandardError());
        return grabs;
    }
    grabs.form2 = QImage(directory.filePath(QStringLiteral("Form2.png")));
    grabs.form1 = QImage(directory.filePath(QStringLiteral("Form1.png")));
    grabs.families = QString::fromLocal8Bit(process.readAllStandardOutput()).split(u'\n', Qt::SkipEmptyParts);
    return grabs;
}

int DifferingPixels(const QImage& a, const QImage& b)
{
    // Minus one can never pass as "no difference". Two null images do have equal sizes and give 0,
    // so callers must rule them out.
    if (a.size() != b.size())
        return -1;
    int differing = 0;
    for (int y = 0; y < a.height(); ++y)
        for (int x = 0; x < a.width(); ++x)
            differing += a.pixel(x, y) != b.pixel(x, y);
    return differing;
}

} // namespace

void FontSetTest::onlyEmbeddedFamilies()
{
    QStringList families = QFontDatabase::families();
    for (const QString& generic : QtGenericNames) {
        // Taking the generic names out leaves a list that can be compared exactly, so one stray
        // system family fails the test.
        QVERIFY2(families.removeOne(generic), qPrintable(generic));
        QCOMPARE(QFontInfo(QFont(generic)).family(), Embedded.first());
    }
    QCOMPARE(families, Embedded);
    // A family the program never names, as a user's rule might bring in, resolves to the same face.
    QCOMPARE(QFontInfo(QFont(QStringLiteral("DejaVu Sans"))).family(), Embedded.first());
}

void FontSetTest::everyTextInEmbeddedFace_data()
{
    QTest::addColumn<QFont>("font");
    QTest::addColumn<QString>("text");
    // Needed only while the rows are built: they hold copies of the fonts and texts.
    GameFixture fixture;
    // Every caption of both windows, the evaluation's texts and numbers included.
    for (TForm* form : { static_cast<TForm*>(Unit2::Form2), static_cast<TForm*>(Unit1::Form1) }) {
        // Evaluates without a click, so that the result labels have their captions before these
        // are read.
        QMetaObject::invokeMethod(form, "Button1Click", Q_ARG(QObject*, nullptr));
        for (QWidget* control : form->Client()->findChildren<QWidget*>(Qt::FindDirectChildrenOnly)) {
            QString text;
            if (auto* label = qobject_cast<TLabel*>(control))
                text = label->Caption();
            else if (auto* button = qobject_cast<TButton*>(control))
                text = button->Caption();
            else
                continue;
            // An empty caption would check no glyph at all. An unmarked hot spot such as "Label8"
            // is therefore tested with "X", the mark it shows once hit.
            QTest::addRow("%s %s", qPrintable(form->objectName()), qPrintable(control->objectName()))
                << control->font() << (text.isEmpty() ? QStringLiteral("X") : text);
        }
        QTest::addRow("%s caption font", qPrintable(form->objectName())) << form->font() << form->windowTitle();
    }
    const QString errors
        = QStringLiteral("JPEG error #41 Unknown error Layout of window \"Form2\": control \"Label8\": "
                         "field \"picture\" cannot be loaded OK");
    QTest::newRow("error box") << QMessageBox().font() << errors;
    QTest::newRow("scroll bar menu") << QMenu().font()
                                     << QStringLiteral("Scroll here Left edge Right edge Top Bottom Page left Page "
                                                       "right Page up Page down Scroll left Scroll right Scroll up");
    QTest::newRow("application font") << QApplication::font() << QStringLiteral("Obrázek č. 1 Nalezené rozdíly:");
}

void FontSetTest::everyTextInEmbeddedFace()
{
    QFETCH(QFont, font);
    QFETCH(QString, text);
    // QFontInfo reports the family actually matched, not the one asked for.
    QCOMPARE(QFontInfo(font).family(), Embedded.first());
    // Comparing with an empty string makes a failure print the very characters that lack a glyph.
    QCOMPARE(Missing(font, text), QString());
}

void FontSetTest::sameGrabsWhateverTheConfiguration_data()
{
    QTest::addColumn<QString>("userConfiguration");
    QTest::addColumn<QString>("fontconfigFile");
    const QString hostile = QStringLiteral(ROZDILY_HOSTILE_FONTCONFIG);
    // An empty column means that variable is left out of the row's environment.
    QTest::newRow("user file: Tahoma as DejaVu Sans, full hinting, rgb, embolden")
        << hostile + QStringLiteral("/config") << QString();
    QTest::newRow("FONTCONFIG_FILE: DejaVu Sans first, no hinting, bgr")
        << QString() << hostile + QStringLiteral("/fonts.conf");
    QTest::newRow("both") << hostile + QStringLiteral("/config") << hostile + QStringLiteral("/fonts.conf");
}

void FontSetTest::sameGrabsWhateverTheConfiguration()
{
    QFETCH(QString, userConfiguration);
    QFETCH(QString, fontconfigFile);
    const Grabs plain = GrabInProcess({});
    QVERIFY2(plain.error.isEmpty(), qPrintable(plain.error));
    QMap<QString, QString> extra;
    // Inserting an empty value would overwrite the private configuration directory instead of
    // keeping it.
    if (!userConfiguration.isEmpty())
        extra.insert(QStringLiteral("XDG_CONFIG_HOME"), userConfiguration);
    if (!fontconfigFile.isEmpty())
        extra.insert(QStringLiteral("FONTCONFIG_FILE"), fontconfigFile);
    const Grabs hostile = GrabInProcess(extra);
    QVERIFY2(hostile.error.isEmpty(), qPrintable(hostile.error));
    QCOMPARE(hostile.families, plain.families);
    // Checking the plain pair is enough: a null hostile picture then differs in size and yields -1
    // below.
    QVERIFY(!plain.form2.isNull() && !plain.form1.isNull());
    QCOMPARE(DifferingPixels(hostile.form2, plain.form2), 0);
    QCOMPARE(DifferingPixels(hostile.form1, plain.form1), 0);
}

ROZDILY_TEST_MAIN(FontSetTest)
#include "tst_fontset.moc"
