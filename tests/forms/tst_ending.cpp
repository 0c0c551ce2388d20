// Every way the game ends: in process through its start-up routine, by signals to the real game, by a damaged layout.
#include "LayoutEdits.h"
#include "WindowProbes.h"
#include "support/GameFixture.h"
#include "support/TestMain.h"

#include "StartUp.h"

#include <QDeadlineTimer>
#include <QFile>
#include <QFileInfo>
#include <QProcess>
#include <QThread>
#include <QTimer>
#include <csignal>
#include <cstdint>
#include <functional>

using namespace Probes;
using namespace LayoutEdits;

class EndingTest : public QObject {
    Q_OBJECT
private slots:
    void initTestCase();
    void endings_data();
    void endings();
    void everyRoundStartsAfresh();
    void damagedLayout_data();
    void damagedLayout();
#ifdef Q_OS_UNIX
    void terminationSignals_data();
    void terminationSignals();
#endif

private:
    // No box may open during play; one that did would be a fault, noted here.
    void CollectErrors();
    QStringList errors_;
};

namespace {

// Plays inside the running message loop. The first check that fails is noted and ends both
// the play and the loop: playing on would reach for what the failed check did not find (a
// window that is not there), and a fault must not leave the test hanging either.
class Driver : public QObject {
public:
    QString failed; // the first check that failed; empty while all hold
    bool played = false;
    bool timedOut = false;

    // Runs play with the two picture windows once the message loop is running, and ends the
    // loop if it is still running after a time no ending takes.
    void Start(std::function<void(TForm* first, TForm* second)> play)
    {
        QTimer::singleShot(0, this, [this, play] {
            played = true;
            try {
                Check(Unit2::Form2 && Unit1::Form1, "both windows made");
                play(Unit2::Form2, Unit1::Form1);
            } catch (const Stop&) {
                Application->Terminate();
            }
        });
        safety_.setSingleShot(true);
        connect(&safety_, &QTimer::timeout, this, [this] {
            timedOut = true;
            Application->Terminate();
        });
        safety_.start(30000);
    }

    // Call once the loop has ended.
    void Finish() { safety_.stop(); }

    void Check(bool condition, const char* what)
    {
        if (condition)
            return;
        failed = QString::fromLatin1(what);
        throw Stop {};
    }

private:
    struct Stop { };
    QTimer safety_;
};

void PressButton2(TForm* form)
{
    GameFixture::Click(form, GameFixture::Control(form, "Button2")->geometry().center());
}

} // namespace

void EndingTest::initTestCase()
{
    CollectErrors();
}

void EndingTest::CollectErrors()
{
    Application->SetErrorBox([this](QWidget*, const QString&, const QString& message) { errors_ << message; });
}

void EndingTest::endings_data()
{
    QTest::addColumn<QString>("how");
    QTest::newRow("Konec by mouse") << "konec";
    QTest::newRow("Konec by keyboard") << "konec-keys";
    QTest::newRow("closing the first window") << "close-first";
    QTest::newRow("closing the first window after play") << "close-first-played";
    QTest::newRow("closing the second window while the first is hidden") << "close-second";
    QTest::newRow("closing the hidden first window while the second shows") << "close-hidden-first";
    QTest::newRow("end of the desktop session") << "quit";
    QTest::newRow("Konec once more, the application reused") << "konec";
}

void EndingTest::endings()
{
    QFETCH(QString, how);
    errors_.clear();
    QVERIFY(Application->Forms().empty());
    QVERIFY(!Application->Terminated());

    Driver driver;
    QStringList destroyed;
    driver.Start([&](TForm* first, TForm* second) {
        QObject::connect(first, &QObject::destroyed, &driver, [&] { destroyed << "Form2"; });
        QObject::connect(second, &QObject::destroyed, &driver, [&] { destroyed << "Form1"; });
        // Right after start only the first window shows, active, focus on "Hodnocení".
        driver.Check(QTest::qWaitForWindowActive(first), "first window active");
        driver.Check(!second->isVisible(), "second window hidden at start");
        driver.Check(Application->MainForm() == first, "first window is the main window");
        driver.Check(QApplication::focusWidget() == GameFixture::Control(first, "Button1"), "focus on Hodnocení");

        auto moveOn = [&] {
            PressButton2(first);
            driver.Check(QTest::qWaitForWindowActive(second), "second window active");
            // The first hides once the second has painted its first frame.
            driver.Check(QTest::qWaitFor([first] { return !first->isVisible(); }), "first window hidden");
        };
        if (how == u"konec") {
            moveOn();
            PressButton2(second);
        } else if (how == u"konec-keys") {
            GameFixture::Key(first, Qt::Key_Tab);
            GameFixture::Key(first, Qt::Key_Return);
            driver.Check(QTest::qWaitForWindowActive(second), "second window active");
            GameFixture::Key(second, Qt::Key_Tab);
            GameFixture::Key(second, Qt::Key_Space);
        } else if (how == u"close-first") {
            first->Close();
        } else if (how == u"close-first-played") {
            GameFixture::Click(first, GameFixture::Control(first, "Label10")->geometry().center());
            GameFixture::Key(first, Qt::Key_Return);
            first->Close();
        } else if (how == u"close-second") {
            moveOn();
            second->Close();
        } else if (how == u"close-hidden-first") {
            moveOn();
            first->Close();
        } else if (how == u"quit") {
            QCoreApplication::quit();
        }
        // Ending only posts the end: the handler that asked runs to its end first.
        driver.Check(Unit2::Form2 == first && Unit1::Form1 == second, "windows alive until the loop stops");
    });

    const int code = StartUp(*Application, GameLayouts::Embedded());
    driver.Finish();

    QVERIFY(driver.played);
    QVERIFY2(!driver.timedOut, "the message loop did not end");
    QCOMPARE(driver.failed, QString());
    QCOMPARE(code, 0);
    QCOMPARE(destroyed, (QStringList { "Form1", "Form2" }));
    QCOMPARE(Unit2::Form2, nullptr);
    QCOMPARE(Unit1::Form1, nullptr);
    QCOMPARE(Application->MainForm(), nullptr);
    QVERIFY(Application->Forms().empty());
    QVERIFY(!Application->Terminated());
    QCOMPARE(errors_, QStringList());
}

void EndingTest::everyRoundStartsAfresh()
{
    // The start-up routine twice on one application object: what the first round found must
    // not carry over into the second, neither on the screen nor in the counts.
    for (int round = 1; round <= 2; ++round) {
        Driver driver;
        std::int32_t firstCountAtStart = -1;
        std::int32_t secondCountAtStart = -1;
        QStringList marksAtStart;
        QStringList evaluations;
        driver.Start([&](TForm* first, TForm* second) {
            driver.Check(QTest::qWaitForWindowActive(first), "first window active");
            firstCountAtStart = Unit2::FoundCount;
            secondCountAtStart = Unit1::FoundCount;
            marksAtStart = Marked(first) + Marked(second);
            // One difference found in each window and evaluated, then "Konec".
            GameFixture::Click(first, GameFixture::Control(first, "Label10")->geometry().center());
            GameFixture::Key(first, Qt::Key_Return);
            evaluations << Captions(first, { "Label14", "Label16" });
            PressButton2(first);
            driver.Check(QTest::qWaitForWindowActive(second), "second window active");
            GameFixture::Click(second, GameFixture::Control(second, "Label8")->geometry().center());
            GameFixture::Key(second, Qt::Key_Return);
            evaluations << Captions(second, { "Label14", "Label16" });
            PressButton2(second);
        });
        const int code = StartUp(*Application, GameLayouts::Embedded());
        driver.Finish();

        const QByteArray context = "round " + QByteArray::number(round);
        QVERIFY2(driver.played, context);
        QVERIFY2(!driver.timedOut, context);
        QCOMPARE(driver.failed, QString());
        QCOMPARE(code, 0);
        QCOMPARE(firstCountAtStart, 0);
        QCOMPARE(secondCountAtStart, 0);
        QCOMPARE(marksAtStart, QStringList());
        QCOMPARE(evaluations, (QStringList { "1", "4", "1", "4" }));
    }
}

void EndingTest::damagedLayout_data()
{
    QTest::addColumn<QByteArray>("form2");
    QTest::addColumn<QByteArray>("form1");
    QTest::addColumn<QString>("message");

    const QByteArray first = GameLayouts::Embedded().form2;
    const QByteArray second = GameLayouts::Embedded().form1;
    QTest::newRow("first window: a field of the wrong type")
        << Edited(first, SetControlField("Label9", "top", "464")) << second
        << R"(Layout of window "Form2": control "Label9": field "top" must be a whole number)";
    QTest::newRow("first window: not JSON")
        << QByteArray(R"({"name": "Form2" "class": "TForm2"})") << second
        << R"(Layout of window "Form2": not a valid JSON document (unterminated object at byte 18))";
    QTest::newRow("second window: an unknown handler")
        << first << Edited(second, SetControlField("Button2", "onClick", "Button3Click"))
        << R"(Layout of window "Form1": control "Button2": field "onClick" names "Button3Click", )"
           R"(which is no handler of TForm1)";
    QTest::newRow("second window: a control it needs is missing")
        << first << Edited(second, RemoveControl("Label12"))
        << R"(Layout of window "Form1": control "Label12" is missing)";
    QTest::newRow("second window: an unknown colour")
        << first << Edited(second, SetFontField("Label14", "color", "clRose"))
        << R"(Layout of window "Form1": control "Label14": font: field "color" names an unknown colour "clRose")";
}

void EndingTest::damagedLayout()
{
    QFETCH(QByteArray, form2);
    QFETCH(QByteArray, form1);
    QFETCH(QString, message);

    // Every window that shows, from start-up to the end.
    struct ShowWatch : QObject {
        int windowsShown = 0;
        bool eventFilter(QObject* watched, QEvent* event) override
        {
            if (event->type() == QEvent::Show && watched->isWidgetType() && static_cast<QWidget*>(watched)->isWindow())
                ++windowsShown;
            return false;
        }
    } watch;
    Application->installEventFilter(&watch);

    QStringList captions;
    QStringList messages;
    QStringList problems;
    Application->SetErrorBox([&](QWidget*, const QString& caption, const QString& text) {
        captions << caption;
        messages << text;
        if (Unit2::Form2 || Unit1::Form1)
            problems << "a window reference is set while the box shows";
        for (QWidget* widget : QApplication::topLevelWidgets())
            if (widget->isVisible())
                problems << "a window is visible while the box shows: " + widget->objectName();
    });
    // Fires only if the message loop runs, which it must not.
    bool loopRan = false;
    QTimer guard;
    guard.setSingleShot(true);
    connect(&guard, &QTimer::timeout, Application, [&] {
        loopRan = true;
        Application->Terminate();
    });
    guard.start(0);

    const int code = StartUp(*Application, GameLayouts { form2, form1 });
    guard.stop();
    Application->removeEventFilter(&watch);
    CollectErrors();

    QVERIFY(!loopRan);
    QCOMPARE(code, 1);
    QCOMPARE(messages.size(), 1);
    QCOMPARE(messages[0], message);
    // The box carries the program's title, which comes from the program file's name.
    QCOMPARE(captions[0], QFileInfo(QCoreApplication::applicationFilePath()).completeBaseName());
    QCOMPARE(problems, QStringList());
    QCOMPARE(watch.windowsShown, 0);
    QCOMPARE(Unit2::Form2, nullptr);
    QCOMPARE(Unit1::Form1, nullptr);
    QCOMPARE(Application->MainForm(), nullptr);
    QVERIFY(Application->Forms().empty());
}

#ifdef Q_OS_UNIX
// Signals are how Unix ends a program; Windows sends messages instead.
void EndingTest::terminationSignals_data()
{
    QTest::addColumn<int>("signalNumber");
    QTest::newRow("SIGTERM") << SIGTERM;
    QTest::newRow("SIGHUP") << SIGHUP;
    QTest::newRow("SIGINT") << SIGINT;
}

namespace {

// Whether the process has a handler of its own for the signal, from the kernel's view of it.
bool Catches(qint64 pid, int signalNumber)
{
    QFile status(QStringLiteral("/proc/%1/status").arg(pid));
    if (!status.open(QIODevice::ReadOnly))
        return false;
    for (const QByteArray& line : status.readAll().split('\n'))
        if (line.startsWith("SigCgt:")) {
            bool ok = false;
            const quint64 mask = line.mid(7).trimmed().toULongLong(&ok, 16);
            return ok && (mask >> (signalNumber - 1) & 1u);
        }
    return false;
}

} // namespace

void EndingTest::terminationSignals()
{
    QFETCH(int, signalNumber);
    QProcess game;
    QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
    environment.insert("QT_QPA_PLATFORM", "offscreen");
    game.setProcessEnvironment(environment);
    game.setProgram(QStringLiteral(ROZDILY_EXECUTABLE));
    game.start();
    QVERIFY2(game.waitForStarted(10000), qPrintable(game.errorString()));
    const qint64 pid = game.processId();

    // Signal only once the game has its handlers, or the default action would kill it.
    const QDeadlineTimer deadline(20000);
    while (!Catches(pid, signalNumber) && !deadline.hasExpired() && game.state() == QProcess::Running)
        QThread::msleep(5);
    QVERIFY2(Catches(pid, signalNumber), "the game never installed its signal handler");

    QCOMPARE(::kill(static_cast<pid_t>(pid), signalNumber), 0);
    QVERIFY(game.waitForFinished(20000));
    QCOMPARE(game.exitStatus(), QProcess::NormalExit);
    QCOMPARE(game.exitCode(), 0);
}
#endif

ROZDILY_TEST_MAIN(EndingTest)
#include "tst_ending.moc"
