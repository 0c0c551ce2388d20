// Which session bus the program is left to use, and when libdbus is kept from starting one of its own.
#include "linux/SessionBusAutolaunch.h"

#include <QFile>
#include <QTemporaryDir>
#include <QTest>

// Feeds SessionBusAutolaunch::Override a bus address and a runtime directory, and compares the
// address it returns. Each row of override_data gives the address, whether there is a runtime
// directory, whether that holds a file named "bus", and the expected result; override builds that
// directory afresh for each row. A null result means the address is left as it was, which is
// different from an empty one.
class SessionBusAutolaunchTest : public QObject {
    Q_OBJECT
private slots:
    void override_data();
    void override();
};

void SessionBusAutolaunchTest::override_data()
{
    QTest::addColumn<QByteArray>("address");
    QTest::addColumn<bool>("runtimeDirectory");
    QTest::addColumn<bool>("userBus");
    QTest::addColumn<QByteArray>("expected");

    const QByteArray untouched;
    const QByteArray disabled = QByteArrayLiteral("disabled:");
    // "<runtime>" is a placeholder: the directory's path is not known until the test runs, and
    // override puts it in.
    const QByteArray userBus = QByteArrayLiteral("unix:path=<runtime>/bus");
    QTest::newRow("given address, no runtime directory")
        << QByteArrayLiteral("unix:path=/run/user/1000/bus") << false << false << untouched;
    QTest::newRow("given address beside a user bus")
        << QByteArrayLiteral("unix:abstract=/tmp/dbus-x") << true << true << untouched;
    QTest::newRow("no address, user bus in the runtime directory") << QByteArray() << true << true << untouched;
    QTest::newRow("no address, runtime directory without a bus") << QByteArray() << true << false << disabled;
    QTest::newRow("no address, no runtime directory") << QByteArray() << false << false << disabled;
    QTest::newRow("empty address counts as none") << QByteArrayLiteral("") << true << false << disabled;
    // Every address that would autolaunch, however written, keeps only what does not.
    QTest::newRow("autolaunch alone") << QByteArrayLiteral("autolaunch:") << false << false << disabled;
    // Unlike the row with no address beside a user bus, which stays untouched, an explicit
    // autolaunch must be replaced by the user bus's address.
    QTest::newRow("autolaunch alone beside a user bus") << QByteArrayLiteral("autolaunch:") << true << true << userBus;
    QTest::newRow("autolaunch with a scope")
        << QByteArrayLiteral("autolaunch:scope=*user") << true << false << disabled;
    QTest::newRow("autolaunch after a socket that is gone")
        << QByteArrayLiteral("unix:path=/nonexistent/bus;autolaunch:") << false << false
        << QByteArrayLiteral("unix:path=/nonexistent/bus");
    // Entries are separated by semicolons and only the autolaunch ones are dropped, wherever they
    // stand: "autolaunch:;unix:path=/run/bus" leaves "unix:path=/run/bus".
    QTest::newRow("autolaunch first") << QByteArrayLiteral("autolaunch:;unix:path=/run/bus") << false << false
                                      << QByteArrayLiteral("unix:path=/run/bus");
    QTest::newRow("autolaunch in capitals") << QByteArrayLiteral("AUTOLAUNCH:") << false << false << disabled;
    QTest::newRow("autolaunch in mixed case") << QByteArrayLiteral("AutoLaunch:") << false << false << disabled;
    QTest::newRow("autolaunch with spaces around")
        << QByteArrayLiteral("  autolaunch :  ") << false << false << disabled;
    QTest::newRow("autolaunch after a space and a semicolon")
        << QByteArrayLiteral("unix:path=/nonexistent/bus; autolaunch:") << false << false
        << QByteArrayLiteral("unix:path=/nonexistent/bus");
    // Splits into autolaunch, an empty entry and autolaunch; nothing usable is left, so the result
    // is "disabled:".
    QTest::newRow("autolaunch twice with an empty entry")
        << QByteArrayLiteral("autolaunch:;;autolaunch:") << false << false << disabled;
    QTest::newRow("autolaunch without its colon") << QByteArrayLiteral("autolaunch") << false << false << disabled;
    // The whole transport name has to match, not just its beginning.
    QTest::newRow("a transport that only begins like it")
        << QByteArrayLiteral("autolaunchx:") << false << false << untouched;
}

void SessionBusAutolaunchTest::override()
{
    QFETCH(QByteArray, address);
    QFETCH(bool, runtimeDirectory);
    QFETCH(bool, userBus);
    QFETCH(QByteArray, expected);

    QTemporaryDir runtime;
    QVERIFY(runtime.isValid());
    // An ordinary empty file stands in for the bus socket, so these rows rest on a file of that
    // name being there, not on its being a socket.
    if (userBus) {
        QFile bus(runtime.filePath(QStringLiteral("bus")));
        QVERIFY(bus.open(QIODevice::WriteOnly));
    }
    // The user bus's address names the runtime directory, which each run makes afresh.
    expected.replace("<runtime>", runtime.path().toLocal8Bit().toPercentEncoding("/*", "~"));
    // Without a runtime directory a null QString is passed, although the temporary directory
    // exists all the same.
    const QByteArray result = SessionBusAutolaunch::Override(address, runtimeDirectory ? runtime.path() : QString());
    // QByteArray's equality takes null and empty as the same, so the comparison below could not
    // tell "untouched" from an empty address.
    QCOMPARE(result.isNull(), expected.isNull());
    QCOMPARE(result, expected);
}

QTEST_APPLESS_MAIN(SessionBusAutolaunchTest)
#include "tst_sessionbusautolaunch.moc"
