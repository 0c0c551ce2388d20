// The line the program ends with when no desktop is reached, and Qt's messages held back while it tries one.
#include "DesktopRequirement.h"
#include "ProgramEnd.h"

#include <QCoreApplication>
#include <QLoggingCategory>
#include <QProcess>
#include <QTemporaryFile>
#include <QTest>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <unistd.h>

// Checks DesktopRequirement both inside the test process and from outside it. The in-process tests
// put Record in as Qt's message handler, or a temporary file in place of the standard error
// descriptor, and compare what came through before and after Reached(). A test of how the program
// ends would take the test run down with it, so endsWithItsLine starts this same executable with
// --child; main then hands over to EndInChild, and the parent compares exit code and standard
// error. The handler tests share the list seen, so they clear it before they begin.
Q_DECLARE_METATYPE(QtMsgType)

namespace {

struct Seen {
    QtMsgType type;
    QString category;
    QString text;
};
// Global because a Qt message handler is a bare function pointer, with no argument through which a
// test could pass its own list.
QList<Seen> seen;

void Record(QtMsgType type, const QMessageLogContext& context, const QString& text)
{
    // The context and its category pointer are only lent for the call, so the category is copied
    // into a QString that can be compared later.
    seen.append({ type, QString::fromUtf8(context.category), text });
}

// Calling QMessageLogger directly allows a category chosen at run time and skips the enabled check
// that qCDebug and its kin make. Without that, a debug message in a "qt." category, off by default
// in Qt, would not reach the handler at all. The "%s" keeps a percent sign in the text from being
// read as a format.
void Emit(QtMsgType type, const char* category, const char* text)
{
    const QMessageLogger logger(__FILE__, __LINE__, Q_FUNC_INFO, category);
    switch (type) {
    case QtDebugMsg:
        logger.debug("%s", text);
        break;
    case QtInfoMsg:
        logger.info("%s", text);
        break;
    case QtWarningMsg:
        logger.warning("%s", text);
        break;
    default:
        logger.critical("%s", text);
        break;
    }
}

// What reaches the process's standard error descriptor while it lives.
class StandardErrorFile {
public:
    // Works on the descriptor, not on the stdio stream, so that a plain write() is caught too. The
    // flush comes first, so text buffered earlier still goes to the old target; dup then keeps
    // that target for the destructor.
    StandardErrorFile()
    {
        file_.open();
        std::fflush(stderr);
        saved_ = dup(STDERR_FILENO);
        dup2(file_.handle(), STDERR_FILENO);
    }
    // Flushes while the descriptor still points to the file, so buffered text ends up there and
    // not on the real standard error.
    ~StandardErrorFile()
    {
        std::fflush(stderr);
        dup2(saved_, STDERR_FILENO);
        close(saved_);
    }
    // After dup2 the file and the standard error descriptor share one offset. Seeking to 0 moves
    // it for writers too; reading through to the end puts it back, so a later write appends
    // instead of overwriting.
    QByteArray Text()
    {
        file_.seek(0);
        return file_.readAll();
    }

private:
    QTemporaryFile file_;
    int saved_ = -1;
};

// A short write or -1 fails the check. QVERIFY returns from this helper only: the failure is
// recorded, but the calling test goes on.
void WriteDirectly(const char* text)
{
    QVERIFY(write(STDERR_FILENO, text, qstrlen(text)) == static_cast<ssize_t>(qstrlen(text)));
}

constexpr char ProgramName[] = "tst_desktoprequirement";
// Set by main from argv[0] and null until then. No QCoreApplication is made here, so
// applicationFilePath() cannot supply the path.
const char* childProgram = nullptr;

// Used for the child and also for the line expected of it, so whatever else the machine's
// environment sets, such as a Wayland display, counts the same on both sides.
QProcessEnvironment ChildEnvironment()
{
    QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
    environment.insert(QStringLiteral("DISPLAY"), QStringLiteral(":97"));
    // Qt's messages on standard error even where no console is attached (Windows).
    environment.insert(QStringLiteral("QT_FORCE_STDERR_LOGGING"), QStringLiteral("1"));
    // Prints the bare message, whatever pattern the surrounding environment asks for, so that
    // standard error can be compared whole.
    environment.insert(QStringLiteral("QT_MESSAGE_PATTERN"), QStringLiteral("%{message}"));
    return environment;
}

// The child's part: "exit" gives up while trying, as Xlib does on an X server gone (its own line,
// then exit(1)); anything else is a warning of Qt's once the desktop was reached.
int EndInChild(const char* how)
{
    ProgramEnd::SetProgramName(ProgramName);
    DesktopRequirement requirement;
    if (std::strcmp(how, "exit") == 0) {
        constexpr char xlibLine[] = "XIO:  fatal IO error 11 (Resource temporarily unavailable) on X server \":97\"\n";
        [[maybe_unused]] const auto written = write(STDERR_FILENO, xlibLine, sizeof xlibLine - 1);
        // std::exit does not unwind the stack, so the destructor of requirement does not run here.
        // The expected line must come out, and Xlib's be dropped, on the way through exit itself.
        std::exit(1);
    }
    requirement.Reached();
    // For the warnings of a broken connection the expected exit code is 1, so the process has to
    // end inside this call; only other warnings get to the return below.
    qWarning("%s", how);
    return 0;
}

} // namespace

class DesktopRequirementTest : public QObject {
    Q_OBJECT
private slots:
    void noDesktopLine_data();
    void noDesktopLine();
    void heldUntilReached_data();
    void heldUntilReached();
    void passedOnOnce();
    void noticesAfterReached_data();
    void noticesAfterReached();
    void libraryOutputHeldUntilReached();
    void endsWithItsLine_data();
    void endsWithItsLine();
};

void DesktopRequirementTest::noDesktopLine_data()
{
    QTest::addColumn<QStringList>("environment");
    QTest::addColumn<QString>("tried");

#ifdef Q_OS_WIN
    QTest::newRow("Windows' one window system") << QStringList { "DISPLAY=:97" } << "the window system \"windows\"";
#else
    QTest::newRow("X11 display without a server") << QStringList { "DISPLAY=:97" } << "X11 display \":97\"";
    QTest::newRow("nothing set") << QStringList {} << "X11 with no DISPLAY set";
    QTest::newRow("empty DISPLAY") << QStringList { "DISPLAY=" } << "X11 with no DISPLAY set";
    // With both displays set, both are named, Wayland first. An explicit QT_QPA_PLATFORM, as in
    // later rows, decides the choice and the order instead.
    QTest::newRow("Wayland display set: Wayland, then X11") << QStringList { "WAYLAND_DISPLAY=bogus", "DISPLAY=:1",
        "XDG_RUNTIME_DIR=/r" } << "Wayland display \"bogus\", X11 display \":1\"";
    QTest::newRow("Wayland session without a display name") << QStringList { "XDG_SESSION_TYPE=wayland",
        "XDG_RUNTIME_DIR=/run/user/1000" } << "Wayland display \"wayland-0\", X11 with no DISPLAY set";
    QTest::newRow("X11 session") << QStringList { "XDG_SESSION_TYPE=x11", "DISPLAY=:0" } << "X11 display \":0\"";
    QTest::newRow("Wayland asked for, libwayland's default name") << QStringList { "QT_QPA_PLATFORM=wayland",
        "XDG_RUNTIME_DIR=/run/user/1000", "DISPLAY=:0" } << "Wayland display \"wayland-0\"";
    QTest::newRow("Wayland asked for without a runtime directory")
        << QStringList { "QT_QPA_PLATFORM=wayland" } << "Wayland display \"wayland-0\" (XDG_RUNTIME_DIR is not set)";
    QTest::newRow("absolute Wayland socket needs no runtime directory") << QStringList { "QT_QPA_PLATFORM=wayland",
        "WAYLAND_DISPLAY=/tmp/socket" } << "Wayland display \"/tmp/socket\"";
    QTest::newRow("X11 asked for over a Wayland session")
        << QStringList { "QT_QPA_PLATFORM=xcb", "WAYLAND_DISPLAY=wayland-1", "DISPLAY=:2" } << "X11 display \":2\"";
    // What follows the colon is an option and is not named: "xcb:nograb;wayland" gives X11 first,
    // then Wayland.
    QTest::newRow("fallback list with options, in its order")
        << QStringList { "QT_QPA_PLATFORM=xcb:nograb;wayland", "DISPLAY=:3", "WAYLAND_DISPLAY=w", "XDG_RUNTIME_DIR=/r" }
        << "X11 display \":3\", Wayland display \"w\"";
    QTest::newRow("both Wayland plugins named once") << QStringList { "QT_QPA_PLATFORM=wayland-egl;wayland",
        "WAYLAND_DISPLAY=w", "XDG_RUNTIME_DIR=/r" } << "Wayland display \"w\"";
#endif
    QTest::newRow("another window system by its name")
        << QStringList { "QT_QPA_PLATFORM=eglfs" } << "the window system \"eglfs\"";
}

void DesktopRequirementTest::noDesktopLine()
{
    QFETCH(QStringList, environment);
    QFETCH(QString, tried);
    // Starts empty, not from the system's environment, so the desktop the tests run on does not
    // get into the row.
    QProcessEnvironment variables;
    // Splits at the first equals sign only; the value keeps any later ones. "DISPLAY=" gives a
    // variable that is set but empty, which must read the same as one not set.
    for (const QString& assignment : environment)
        variables.insert(assignment.section(QLatin1Char('='), 0, 0), assignment.section(QLatin1Char('='), 1));

    const QString line = DesktopRequirement::NoDesktopLine(variables);
    QVERIFY2(line.startsWith(QStringLiteral("cannot show its windows: ")), qPrintable(line));
    // The opening "(tried " and the closing ");" pin the whole list, so a display named in excess
    // fails as well as a missing one.
    QVERIFY2(line.contains(QStringLiteral("(tried ") + tried + QStringLiteral(");")), qPrintable(line));
    QVERIFY2(line.contains(QStringLiteral("graphical desktop")), qPrintable(line));
    QVERIFY2(!line.contains(QLatin1Char('\n')), qPrintable(line));
}

void DesktopRequirementTest::heldUntilReached_data()
{
    // QtMsgType can be a column type because of the Q_DECLARE_METATYPE above.
    QTest::addColumn<QtMsgType>("type");
    QTest::newRow("debug") << QtDebugMsg;
    QTest::newRow("info") << QtInfoMsg;
    QTest::newRow("warning") << QtWarningMsg;
    QTest::newRow("critical") << QtCriticalMsg;
}

void DesktopRequirementTest::heldUntilReached()
{
    QFETCH(QtMsgType, type);
    seen.clear();
    // Installed before the requirement is built, so that Record is the handler in place which held
    // messages are later passed on to.
    const QtMessageHandler before = qInstallMessageHandler(Record);
    {
        DesktopRequirement requirement;
        Emit(type, "qt.qpa.test", "while trying");
        // A copy, since Reached() makes Record append to seen.
        const QList<Seen> whileTrying = seen;
        requirement.Reached();
        const QList<Seen> afterReached = seen;
        Emit(type, "qt.qpa.test", "after");
        // Put back before the first comparison: a failing QCOMPARE returns at once and would leave
        // Record installed for the tests that follow.
        qInstallMessageHandler(before);

        QCOMPARE(whileTrying.size(), 0);
        QCOMPARE(afterReached.size(), 1);
        QCOMPARE(afterReached[0].type, type);
        QCOMPARE(afterReached[0].category, QStringLiteral("qt.qpa.test"));
        QCOMPARE(afterReached[0].text, QStringLiteral("while trying"));
        QCOMPARE(seen.size(), 2);
        QCOMPARE(seen[1].text, QStringLiteral("after"));
    }
}

void DesktopRequirementTest::passedOnOnce()
{
    seen.clear();
    const QtMessageHandler before = qInstallMessageHandler(Record);
    {
        DesktopRequirement requirement;
        Emit(QtWarningMsg, "default", "one");
        Emit(QtWarningMsg, "default", "two");
        requirement.Reached();
        requirement.Reached();
    }
    // The destructor after Reached() must neither pass them on again nor take the handler back.
    Emit(QtWarningMsg, "default", "three");
    qInstallMessageHandler(before);
    // "one" and "two" from the first Reached(), then "three" directly. Passing the held ones on a
    // second time would make five.
    QCOMPARE(seen.size(), 3);
    QCOMPARE(seen[0].text, QStringLiteral("one"));
    QCOMPARE(seen[1].text, QStringLiteral("two"));
    QCOMPARE(seen[2].text, QStringLiteral("three"));
}

void DesktopRequirementTest::noticesAfterReached_data()
{
    QTest::addColumn<QByteArray>("category");
    QTest::addColumn<QByteArray>("text");
    QTest::addColumn<bool>("passedOn");
#ifndef Q_OS_WIN
    // Said just before the program's own line where the X server has gone, or memory ran short.
    QTest::newRow("no shared memory for a window's pixels")
        << QByteArray("qt.qpa.xcb") << QByteArray("xcb_shm_create_segment() failed for size 1916880") << false;
#endif
    // This row and the next change one thing each, the text and then the category: a message is
    // dropped only when both match.
    QTest::newRow("another warning of the X11 platform")
        << QByteArray("qt.qpa.xcb") << QByteArray("QXcbConnection: XCB error: 3 (BadWindow)") << true;
    QTest::newRow("the same words from another category")
        << QByteArray("default") << QByteArray("xcb_shm_create_segment() failed for size 1916880") << true;
}

void DesktopRequirementTest::noticesAfterReached()
{
    QFETCH(QByteArray, category);
    QFETCH(QByteArray, text);
    QFETCH(bool, passedOn);
    seen.clear();
    const QtMessageHandler before = qInstallMessageHandler(Record);
    {
        DesktopRequirement requirement;
        requirement.Reached();
        Emit(QtWarningMsg, category.constData(), text.constData());
    }
    qInstallMessageHandler(before);
    QCOMPARE(seen.size(), passedOn ? 1 : 0);
    // seen is empty when the message was dropped, so its first entry may be read only in the other
    // case.
    if (passedOn)
        QCOMPARE(seen[0].text, QString::fromUtf8(text));
}

void DesktopRequirementTest::libraryOutputHeldUntilReached()
{
    // A library below Qt writes to the descriptor itself, as Xlib and libwayland do.
    StandardErrorFile standardError;
    QByteArray whileTrying;
    {
        // Built after standardError and destroyed before it, so what it holds and gives back is
        // the temporary file's descriptor, not the real one.
        DesktopRequirement requirement;
        WriteDirectly("Authorization required, but no authorization protocol specified\n");
        WriteDirectly("\n");
        whileTrying = standardError.Text();
        requirement.Reached();
        WriteDirectly("after\n");
    }
    QCOMPARE(whileTrying, QByteArray());
    // Held text must come before "after", with its lone newline kept.
    QCOMPARE(
        standardError.Text(), QByteArray("Authorization required, but no authorization protocol specified\n\nafter\n"));
}

void DesktopRequirementTest::endsWithItsLine_data()
{
    QTest::addColumn<QString>("how");
    QTest::addColumn<int>("exitCode");
    QTest::addColumn<QByteArray>("standardError");

    const QByteArray program = QByteArray(ProgramName) + ": ";
    // The line's wording is noDesktopLine's; here what matters is that it is the one said.
    QTest::newRow("a library gives up while trying, with exit(1)")
        << "exit" << 1 << program + DesktopRequirement::NoDesktopLine(ChildEnvironment()).toUtf8() + '\n';
    // The first column is the child's argument and, except for "exit", the very text it passes to
    // qWarning.
    QTest::newRow("Qt's X11 connection broke once reached")
        << "The X11 connection broke (error 1). Did the X11 server die?" << 1
        << program + "cannot go on: the connection to the X11 display was lost\n";
    QTest::newRow("Qt's X11 connection ran out of memory")
        << "The X11 connection broke: Out of memory (code 3)" << 1 << program + "not enough memory to go on\n";
    QTest::newRow("Qt's Wayland connection broke once reached")
        << "The Wayland connection broke. Did the Wayland compositor die?" << 1
        << program + "cannot go on: the connection to the Wayland display was lost\n";
    QTest::newRow("another warning once reached: said, and the program goes on")
        << "QWidget: a warning of Qt's" << 0 << QByteArray("QWidget: a warning of Qt's\n");
}

void DesktopRequirementTest::endsWithItsLine()
{
    QFETCH(QString, how);
    QFETCH(int, exitCode);
    QFETCH(QByteArray, standardError);
    QProcess child;
    child.setProcessEnvironment(ChildEnvironment());
    child.start(QString::fromLocal8Bit(childProgram), { QStringLiteral("--child"), how });
    QVERIFY(child.waitForFinished(20000));
    // Checked before the exit code, which means nothing after a crash.
    QCOMPARE(child.exitStatus(), QProcess::NormalExit);
    QCOMPARE(child.exitCode(), exitCode);
    // Windows' runtime writes a text descriptor's newline as CR LF.
    QCOMPARE(child.readAllStandardError().replace("\r\n", "\n"), standardError);
}

int main(int argc, char** argv)
{
    // Must come before qExec, which would take --child for an option of its own and reject it.
    if (argc == 3 && std::strcmp(argv[1], "--child") == 0)
        return EndInChild(argv[2]);
    childProgram = argv[0];
    DesktopRequirementTest test;
    return QTest::qExec(&test, argc, argv);
}
#include "tst_desktoprequirement.moc"
