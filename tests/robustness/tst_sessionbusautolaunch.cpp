// Which session bus the program is left to use, and when libdbus is kept from starting one of its own.
#include "SessionBusAutolaunch.h"

#include <QFile>
#include <QTemporaryDir>
#include <QTest>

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
    QTest::newRow("given address, no runtime directory")
        << QByteArrayLiteral("unix:path=/run/user/1000/bus") << false << false << untouched;
    QTest::newRow("given address beside a user bus")
        << QByteArrayLiteral("unix:abstract=/tmp/dbus-x") << true << true << untouched;
    QTest::newRow("autolaunch asked for by the user")
        << QByteArrayLiteral("autolaunch:") << false << false << untouched;
    QTest::newRow("no address, user bus in the runtime directory") << QByteArray() << true << true << untouched;
    QTest::newRow("no address, runtime directory without a bus") << QByteArray() << true << false << disabled;
    QTest::newRow("no address, no runtime directory") << QByteArray() << false << false << disabled;
    QTest::newRow("empty address counts as none") << QByteArrayLiteral("") << true << false << disabled;
}

void SessionBusAutolaunchTest::override()
{
    QFETCH(QByteArray, address);
    QFETCH(bool, runtimeDirectory);
    QFETCH(bool, userBus);
    QFETCH(QByteArray, expected);

    QTemporaryDir runtime;
    QVERIFY(runtime.isValid());
    if (userBus) {
        QFile bus(runtime.filePath(QStringLiteral("bus")));
        QVERIFY(bus.open(QIODevice::WriteOnly));
    }
    const QByteArray result = SessionBusAutolaunch::Override(address, runtimeDirectory ? runtime.path() : QString());
    QCOMPARE(result.isNull(), expected.isNull());
    QCOMPARE(result, expected);
}

QTEST_APPLESS_MAIN(SessionBusAutolaunchTest)
#include "tst_sessionbusautolaunch.moc"
