// Ends the program with one line of its own when Qt can reach no window system, instead of Qt's abort.
#include "DesktopRequirement.h"

#include <QMutex>
#include <QStringList>
#include <cstdio>
#include <cstdlib>

namespace {

// Qt's message handler is a plain function: it finds the one requirement in force here.
QMutex handlerLock;
DesktopRequirement* active = nullptr;

QString Quoted(const QString& text)
{
    return QLatin1Char('"') + text + QLatin1Char('"');
}

// What one of Qt's platform names means to a player, with the display it would open.
QString DescribePlatform(const QString& platform, const QProcessEnvironment& environment)
{
    if (platform == QLatin1String("xcb")) {
        const QString display = environment.value(QStringLiteral("DISPLAY"));
        return display.isEmpty() ? QStringLiteral("X11 with no DISPLAY set")
                                 : QStringLiteral("X11 display ") + Quoted(display);
    }
    if (platform.startsWith(QLatin1String("wayland"))) {
        // libwayland's own default when WAYLAND_DISPLAY is unset; a relative name lies in XDG_RUNTIME_DIR.
        QString display = environment.value(QStringLiteral("WAYLAND_DISPLAY"), QStringLiteral("wayland-0"));
        if (display.isEmpty())
            display = QStringLiteral("wayland-0");
        if (!display.startsWith(QLatin1Char('/')) && environment.value(QStringLiteral("XDG_RUNTIME_DIR")).isEmpty())
            return QStringLiteral("Wayland display ") + Quoted(display)
                + QStringLiteral(" (XDG_RUNTIME_DIR is not set)");
        return QStringLiteral("Wayland display ") + Quoted(display);
    }
    return QStringLiteral("the window system ") + Quoted(platform);
}

} // namespace

DesktopRequirement::DesktopRequirement(QString program)
    : program_(std::move(program))
{
    const QMutexLocker locker(&handlerLock);
    active = this;
    previous_ = qInstallMessageHandler(Handle);
}

DesktopRequirement::~DesktopRequirement()
{
    Reached();
}

void DesktopRequirement::Reached()
{
    QList<HeldMessage> held;
    {
        const QMutexLocker locker(&handlerLock);
        if (reached_)
            return;
        reached_ = true;
        heldOutput_.Release();
        qInstallMessageHandler(previous_);
        active = nullptr;
        held.swap(held_);
    }
    // Told again through Qt, so that the restored handler (Qt's default one included) sees each
    // message as if it came now, with its category and place.
    for (const HeldMessage& message : held) {
        const QMessageLogger logger(message.file.isNull() ? nullptr : message.file.constData(), message.line,
            message.function.isNull() ? nullptr : message.function.constData(),
            message.category.isNull() ? nullptr : message.category.constData());
        switch (message.type) {
        case QtDebugMsg:
            logger.debug("%ls", qUtf16Printable(message.text));
            break;
        case QtInfoMsg:
            logger.info("%ls", qUtf16Printable(message.text));
            break;
        case QtWarningMsg:
            logger.warning("%ls", qUtf16Printable(message.text));
            break;
        case QtCriticalMsg:
        case QtFatalMsg:
            logger.critical("%ls", qUtf16Printable(message.text));
            break;
        }
    }
}

void DesktopRequirement::Handle(QtMsgType type, const QMessageLogContext& context, const QString& text)
{
    const QMutexLocker locker(&handlerLock);
    if (!active)
        return;
    if (type == QtFatalMsg) {
        const QString line = NoDesktopLine(active->program_, active->environment_);
        active->heldOutput_.Drop();
        std::fputs(qUtf8Printable(line + QLatin1Char('\n')), stderr);
        std::fflush(stderr);
        // No window, file or thread of the program exists yet that would need an orderly end; exit()
        // would run the destructors of a half-made Qt instead.
        std::_Exit(1);
    }
    active->held_.append({ type, QByteArray(context.file), context.line, QByteArray(context.function),
        QByteArray(context.category), text });
}

QString DesktopRequirement::NoDesktopLine(const QString& program, const QProcessEnvironment& environment)
{
    // The platforms Qt is asked for, in order; without a request the two desktops Qt picks between,
    // Wayland first where the session says it is one.
    QStringList platforms;
    const QString requested = environment.value(QStringLiteral("QT_QPA_PLATFORM"));
    for (const QString& entry : requested.split(QLatin1Char(';'), Qt::SkipEmptyParts)) {
        const QString name = entry.section(QLatin1Char(':'), 0, 0).trimmed();
        if (!name.isEmpty() && !platforms.contains(name))
            platforms << name;
    }
    if (platforms.isEmpty()) {
        if (environment.contains(QStringLiteral("WAYLAND_DISPLAY"))
            || environment.value(QStringLiteral("XDG_SESSION_TYPE")) == QLatin1String("wayland"))
            platforms << QStringLiteral("wayland");
        platforms << QStringLiteral("xcb");
    }
    QStringList tried;
    for (const QString& platform : platforms) {
        const QString description = DescribePlatform(platform, environment);
        if (!tried.contains(description))
            tried << description;
    }
    return program + QStringLiteral(": cannot show its windows: no graphical desktop could be reached (tried ")
        + tried.join(QStringLiteral(", ")) + QStringLiteral("); it needs an X11 or Wayland desktop session");
}
