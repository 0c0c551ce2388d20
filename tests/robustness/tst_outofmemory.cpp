// Running out of memory ends the program with one fixed line and exit status 1, held output or not.
#include "HeldStandardError.h"
#include "ProgramEnd.h"
#include "TApplication.h"

#include <QCoreApplication>
#include <QEvent>
#include <QProcess>
#include <QTest>
#include <QTimer>
#include <cstdio>
#include <cstring>
#include <latch>
#include <new>
#include <stdexcept>
#include <sys/resource.h>
#include <thread>
#include <unistd.h>
#include <vector>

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

// The child's part: standard error held, as while Qt connects to a desktop, and then an end. "held-"
// runs out of memory; "held-exit-" ends as a library below Qt does, writing its own line and calling
// exit(1); "held-limited-" does that under a file size limit of 0, which a held file would exceed.
[[noreturn]] void EndWhileHeld(const QByteArray& how)
{
    if (how.startsWith("held-limited-")) {
        const rlimit none {};
        setrlimit(RLIMIT_FSIZE, &none);
    }
    HeldStandardError held;
    constexpr char libraryLine[] = "a library's own words\n";
    [[maybe_unused]] const auto written = ::write(2, libraryLine, sizeof libraryLine - 1);
    if (how.endsWith("-exit"))
        std::exit(1);
    ProgramEnd::OutOfMemory();
}

// The child's part: several threads run out of memory at the same moment, as the event loop and a
// library's own thread can.
[[noreturn]] void OutOfMemoryInThreads()
{
    constexpr int threads = 8;
    std::latch start(threads + 1);
    std::vector<std::thread> running;
    for (int i = 0; i < threads; ++i)
        running.emplace_back([&start] {
            start.arrive_and_wait();
            ProgramEnd::OutOfMemory();
        });
    start.arrive_and_wait();
    ProgramEnd::OutOfMemory();
}

} // namespace

class OutOfMemoryTest : public QObject {
    Q_OBJECT
private slots:
    void ends_data();
    void ends();
    void heldOutputKept_data();
    void heldOutputKept();
};

void OutOfMemoryTest::ends_data()
{
    QTest::addColumn<QString>("child");
    QTest::addColumn<bool>("crashes");
    QTest::addColumn<int>("exitCode");
    // The program's own lines (those that begin with its name), all of them; other lines are Qt's.
    QTest::addColumn<QByteArrayList>("programLines");
    QTest::addColumn<QByteArray>("standardOutput");

    const QByteArray line = QByteArray(ProgramName) + ": not enough memory to go on";
    QTest::newRow("out of memory inside an event")
        << "event-bad-alloc" << false << 1 << QByteArrayList { line } << QByteArray();
    QTest::newRow("another error inside an event: the box, and play goes on")
        << "event-error" << false << 0 << QByteArrayList {} << QByteArray("box: boom\n");
    QTest::newRow("out of memory nowhere caught")
        << "uncaught-bad-alloc" << false << 1 << QByteArrayList { line } << QByteArray();
    QTest::newRow("another error nowhere caught: an abort, a fault worth its core")
        << "uncaught-error" << true << 0 << QByteArrayList {} << QByteArray();
    // What was held is dropped with it: the program's line is the one said.
    QTest::newRow("out of memory while standard error is held")
        << "held-oom" << false << 1 << QByteArrayList { line } << QByteArray();
    QTest::newRow("out of memory while held, under a file size limit of 0")
        << "held-limited-oom" << false << 1 << QByteArrayList { line } << QByteArray();
    QTest::newRow("out of memory in several threads at once")
        << "threads-oom" << false << 1 << QByteArrayList { line } << QByteArray();
    // Told on the way out of exit(), and then an end of the program's own: the line already said.
    QTest::newRow("a line told, then the end")
        << "told-then-end" << false << 1 << QByteArrayList { QByteArray(ProgramName) + ": told first" } << QByteArray();
}

void OutOfMemoryTest::ends()
{
    QFETCH(QString, child);
    QFETCH(bool, crashes);
    QFETCH(int, exitCode);
    QFETCH(QByteArrayList, programLines);
    QFETCH(QByteArray, standardOutput);

    QProcess process;
    process.start(QCoreApplication::applicationFilePath(), { QStringLiteral("--child"), child });
    QVERIFY(process.waitForFinished(20000));
    const QByteArray error = process.readAllStandardError();
    QCOMPARE(process.exitStatus() == QProcess::CrashExit, crashes);
    if (crashes)
        return;
    QCOMPARE(process.exitCode(), exitCode);
    QByteArrayList own;
    for (const QByteArray& said : error.split('\n'))
        if (said.startsWith(QByteArray(ProgramName) + ": "))
            own << said;
    QCOMPARE(own, programLines);
    // Qt may have warned of its environment before: the program's own line, if any, is the last.
    if (!programLines.isEmpty())
        QVERIFY2(error.endsWith(programLines.last() + '\n'), error.constData());
    QCOMPARE(process.readAllStandardOutput(), standardOutput);
}

void OutOfMemoryTest::heldOutputKept_data()
{
    QTest::addColumn<QString>("child");
    QTest::newRow("a library ends the program with exit(1) while held") << "held-exit";
    QTest::newRow("the same under a file size limit of 0") << "held-limited-exit";
}

// What a library wrote while standard error was held is never lost, and no limit on files kills
// the program for holding it.
void OutOfMemoryTest::heldOutputKept()
{
    QFETCH(QString, child);
    QProcess process;
    process.start(QCoreApplication::applicationFilePath(), { QStringLiteral("--child"), child });
    QVERIFY(process.waitForFinished(20000));
    QCOMPARE(process.exitStatus(), QProcess::NormalExit);
    QCOMPARE(process.exitCode(), 1);
    QCOMPARE(process.readAllStandardError(), QByteArray("a library's own words\n"));
}

int main(int argc, char** argv)
{
    if (argc == 3 && std::strcmp(argv[1], "--child") == 0) {
        ProgramEnd::SetProgramName(ProgramName);
        ProgramEnd::EndUncaughtOutOfMemory();
        const QByteArray child = argv[2];
        if (child.startsWith("held-"))
            EndWhileHeld(child);
        if (child == "threads-oom")
            OutOfMemoryInThreads();
        if (child == "told-then-end") {
            ProgramEnd::Tell("told first");
            ProgramEnd::WithLine("told second");
        }
        if (child.startsWith("event-"))
            return ThrowInEvent(child == "event-bad-alloc");
        ThrowUncaught(child == "uncaught-bad-alloc");
    }
    QCoreApplication application(argc, argv);
    OutOfMemoryTest test;
    return QTest::qExec(&test, argc, argv);
}

#include "tst_outofmemory.moc"
