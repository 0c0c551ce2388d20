// Running out of memory ends the program with one fixed line and exit status 1, from the event loop and outside it.
#include "ProgramEnd.h"
#include "TApplication.h"

#include <QCoreApplication>
#include <QEvent>
#include <QProcess>
#include <QTest>
#include <QTimer>
#include <cstdio>
#include <cstring>
#include <new>
#include <stdexcept>
#include <sys/resource.h>

namespace {

constexpr char ProgramName[] = "tst_outofmemory";

// Throws what it is made with from the first event it gets.
class Thrower : public QObject {
public:
    explicit Thrower(bool outOfMemory)
        : outOfMemory_(outOfMemory)
    {
    }

protected:
    bool event(QEvent* event) override
    {
        if (event->type() != QEvent::User)
            return QObject::event(event);
        if (outOfMemory_)
            throw std::bad_alloc();
        throw std::runtime_error("boom");
    }

private:
    bool outOfMemory_;
};

// The child's part: an application whose event throws, as the game's would.
int ThrowInEvent(bool outOfMemory)
{
    int argc = 1;
    char name[] = "tst_outofmemory";
    char* argv[] = { name, nullptr };
    TApplication application(argc, argv);
    application.SetErrorBox([](QWidget*, const QString&, const QString& message) {
        std::printf("box: %s\n", qPrintable(message));
        std::fflush(stdout);
        QCoreApplication::exit(0);
    });
    Thrower thrower(outOfMemory);
    QCoreApplication::postEvent(&thrower, new QEvent(QEvent::User));
    QTimer::singleShot(10000, &application, [] { QCoreApplication::exit(2); });
    return application.exec();
}

// The child's part: an exception that nothing catches, with no core file left behind.
[[noreturn]] void ThrowUncaught(bool outOfMemory)
{
    const rlimit noCore {};
    setrlimit(RLIMIT_CORE, &noCore);
    if (outOfMemory)
        throw std::bad_alloc();
    throw std::runtime_error("boom");
}

} // namespace

class OutOfMemoryTest : public QObject {
    Q_OBJECT
private slots:
    void ends_data();
    void ends();
};

void OutOfMemoryTest::ends_data()
{
    QTest::addColumn<QString>("child");
    QTest::addColumn<bool>("crashes");
    QTest::addColumn<int>("exitCode");
    QTest::addColumn<QByteArray>("standardError");
    QTest::addColumn<QByteArray>("standardOutput");

    const QByteArray line = QByteArray(ProgramName) + ": not enough memory to go on\n";
    QTest::newRow("out of memory inside an event") << "event-bad-alloc" << false << 1 << line << QByteArray();
    QTest::newRow("another error inside an event: the box, and play goes on")
        << "event-error" << false << 0 << QByteArray() << QByteArray("box: boom\n");
    QTest::newRow("out of memory nowhere caught") << "uncaught-bad-alloc" << false << 1 << line << QByteArray();
    QTest::newRow("another error nowhere caught: an abort, a fault worth its core")
        << "uncaught-error" << true << 0 << QByteArray() << QByteArray();
}

void OutOfMemoryTest::ends()
{
    QFETCH(QString, child);
    QFETCH(bool, crashes);
    QFETCH(int, exitCode);
    QFETCH(QByteArray, standardError);
    QFETCH(QByteArray, standardOutput);

    QProcess process;
    process.start(QCoreApplication::applicationFilePath(), { QStringLiteral("--child"), child });
    QVERIFY(process.waitForFinished(20000));
    const QByteArray error = process.readAllStandardError();
    QCOMPARE(process.exitStatus() == QProcess::CrashExit, crashes);
    if (crashes)
        return;
    QCOMPARE(process.exitCode(), exitCode);
    // Qt may have warned of its environment before: the program's own line is the last.
    QVERIFY2(error.endsWith(standardError), error.constData());
    QCOMPARE(process.readAllStandardOutput(), standardOutput);
}

int main(int argc, char** argv)
{
    if (argc == 3 && std::strcmp(argv[1], "--child") == 0) {
        ProgramEnd::SetProgramName(ProgramName);
        ProgramEnd::EndUncaughtOutOfMemory();
        const QByteArray child = argv[2];
        if (child.startsWith("event-"))
            return ThrowInEvent(child == "event-bad-alloc");
        ThrowUncaught(child == "uncaught-bad-alloc");
    }
    QCoreApplication application(argc, argv);
    OutOfMemoryTest test;
    return QTest::qExec(&test, argc, argv);
}

#include "tst_outofmemory.moc"
