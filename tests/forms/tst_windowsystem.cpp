// Which of Qt's platform plugins let the program put its windows where it moves them.
#include "WindowSystem.h"

#include <QGuiApplication>
#include <QTest>

class WindowSystemTest : public QObject {
    Q_OBJECT
private slots:
    void placesWindowsAsAsked_data();
    void placesWindowsAsAsked();
    void theRunningPlugin();
};

void WindowSystemTest::placesWindowsAsAsked_data()
{
    QTest::addColumn<QString>("plugin");
    QTest::addColumn<bool>("places");
    QTest::newRow("X11") << "xcb" << true;
    QTest::newRow("offscreen") << "offscreen" << true;
    QTest::newRow("Wayland") << "wayland" << false;
    QTest::newRow("Wayland over EGL") << "wayland-egl" << false;
    QTest::newRow("Wayland over GLX on XComposite") << "wayland-xcomposite-glx" << false;
}

void WindowSystemTest::placesWindowsAsAsked()
{
    QFETCH(QString, plugin);
    QFETCH(bool, places);
    QCOMPARE(WindowSystem::PlacesWindowsAsAsked(plugin), places);
}

void WindowSystemTest::theRunningPlugin()
{
    // The tests run offscreen, which puts windows where they are moved.
    QCOMPARE(QGuiApplication::platformName(), QStringLiteral("offscreen"));
    QVERIFY(WindowSystem::PlacesWindowsAsAsked());
}

QTEST_MAIN(WindowSystemTest)
#include "tst_windowsystem.moc"
