// The line the program ends with when no desktop is reached, and Qt's messages held back while it tries one.
#include "DesktopRequirement.h"

#include <QLoggingCategory>
#include <QTemporaryFile>
#include <QTest>
#include <cstdio>
#include <unistd.h>

Q_DECLARE_METATYPE(QtMsgType)

namespace {

struct Seen {
    QtMsgType type;
    QString category;
    QString text;
};
QList<Seen> seen;

void Record(QtMsgType type, const QMessageLogContext& context, const QString& text)
{
    seen.append({ type, QString::fromUtf8(context.category), text });
}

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
    StandardErrorFile()
    {
        file_.open();
        std::fflush(stderr);
        saved_ = dup(STDERR_FILENO);
        dup2(file_.handle(), STDERR_FILENO);
    }
    ~StandardErrorFile()
    {
        std::fflush(stderr);
        dup2(saved_, STDERR_FILENO);
        close(saved_);
    }
    QByteArray Text()
    {
        file_.seek(0);
        return file_.readAll();
    }

private:
    QTemporaryFile file_;
    int saved_ = -1;
};

void WriteDirectly(const char* text)
{
    QVERIFY(write(STDERR_FILENO, text, qstrlen(text)) == static_cast<ssize_t>(qstrlen(text)));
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
    void libraryOutputHeldUntilReached();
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
    QProcessEnvironment variables;
    for (const QString& assignment : environment)
        variables.insert(assignment.section(QLatin1Char('='), 0, 0), assignment.section(QLatin1Char('='), 1));

    const QString line = DesktopRequirement::NoDesktopLine(variables);
    QVERIFY2(line.startsWith(QStringLiteral("cannot show its windows: ")), qPrintable(line));
    QVERIFY2(line.contains(QStringLiteral("(tried ") + tried + QStringLiteral(");")), qPrintable(line));
    QVERIFY2(line.contains(QStringLiteral("graphical desktop")), qPrintable(line));
    QVERIFY2(!line.contains(QLatin1Char('\n')), qPrintable(line));
}

void DesktopRequirementTest::heldUntilReached_data()
{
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
    const QtMessageHandler before = qInstallMessageHandler(Record);
    {
        DesktopRequirement requirement;
        Emit(type, "qt.qpa.test", "while trying");
        const QList<Seen> whileTrying = seen;
        requirement.Reached();
        const QList<Seen> afterReached = seen;
        Emit(type, "qt.qpa.test", "after");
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
    QCOMPARE(seen.size(), 3);
    QCOMPARE(seen[0].text, QStringLiteral("one"));
    QCOMPARE(seen[1].text, QStringLiteral("two"));
    QCOMPARE(seen[2].text, QStringLiteral("three"));
}

void DesktopRequirementTest::libraryOutputHeldUntilReached()
{
    // A library below Qt writes to the descriptor itself, as Xlib and libwayland do.
    StandardErrorFile standardError;
    QByteArray whileTrying;
    {
        DesktopRequirement requirement;
        WriteDirectly("Authorization required, but no authorization protocol specified\n");
        WriteDirectly("\n");
        whileTrying = standardError.Text();
        requirement.Reached();
        WriteDirectly("after\n");
    }
    QCOMPARE(whileTrying, QByteArray());
    QCOMPARE(
        standardError.Text(), QByteArray("Authorization required, but no authorization protocol specified\n\nafter\n"));
}

QTEST_APPLESS_MAIN(DesktopRequirementTest)
#include "tst_desktoprequirement.moc"
