// Ends the program with one line of its own when Qt can reach no window system, instead of Qt's abort.
#include "DesktopRequirement.h"

#include "ProgramEnd.h"
#include "WindowSystemNames.h"

#include <QMutex>
#include <QStringList>
#include <cstdio>
#include <cstdlib>
#include <exception>
#include <new>

namespace {

// Qt's message handler is a plain function: it finds the one requirement in force here.
QMutex handlerLock;
DesktopRequirement* active = nullptr;

// Once reached, Qt's messages go to the handler that was installed before, but for Qt's word that the
// connection to the desktop broke, which it says just before it ends the program with exit(1): the
// program's one line says it instead, naming memory where the connection ran out of it (xcb's error 3).
QtMessageHandler afterReached = nullptr;

void HandleReached(QtMsgType type, const QMessageLogContext& context, const QString& text)
{
    if (type == QtWarningMsg) {
        // Qt's event loop warns, in three lines, of an exception that left an event handler of its
        // own, as the exception passes through it on its way out. An exception from the program's
        // own handlers is caught before (TApplication::notify), so this one is Qt's, which throws
        // nothing but running out of memory: where it ends, uncaught, the program's line for that
        // tells alone (std::terminate's, ProgramEnd's), and Qt's warning is not said.
        if (std::uncaught_exceptions() > 0 && text.startsWith(QLatin1String("Qt has caught an exception")))
            return;
        if (WindowSystemNames::IsFallbackNotice(context.category, text))
            return;
        if (text.startsWith(QLatin1String("The X11 connection broke"))) {
            if (text.contains(QLatin1String("(error 3)")) || text.contains(QLatin1String("Out of memory")))
                ProgramEnd::OutOfMemory();
            ProgramEnd::WithLine("cannot go on: the connection to the X11 display was lost");
        }
        if (text.startsWith(QLatin1String("The Wayland connection broke")))
            ProgramEnd::WithLine("cannot go on: the connection to the Wayland display was lost");
    }
    if (afterReached)
        afterReached(type, context, text);
    else
        std::fputs(qUtf8Printable(qFormatLogMessage(type, context, text) + QLatin1Char('\n')), stderr);
}

// A library below Qt that gives up on the connection ends the process with exit() (Xlib on an X
// server gone, libwayland's client on a compositor gone), after lines of its own: the program's one
// line tells instead. The status is the library's.
void EndedWhileTrying()
{
    // Without the lock: the exit may come from inside a message handler that holds it.
    if (active)
        active->EndUnreached();
}

} // namespace

DesktopRequirement::DesktopRequirement()
{
    const QMutexLocker locker(&handlerLock);
    active = this;
    previous_ = qInstallMessageHandler(Handle);
    // After the held output's own hook, made with it before this body: this one runs first.
    static const bool registered = std::atexit(EndedWhileTrying) == 0;
    (void)registered;
}

void DesktopRequirement::EndUnreached()
{
    QByteArray reason;
    try {
        reason = NoDesktopLine(environment_).toUtf8();
    } catch (const std::bad_alloc&) {
        // What failed was memory, not the desktop.
        ProgramEnd::OutOfMemory();
    }
    active = nullptr;
    heldOutput_.Drop();
    ProgramEnd::Tell(reason.constData());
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
        afterReached = previous_;
        qInstallMessageHandler(HandleReached);
        active = nullptr;
        held.swap(held_);
    }
    // Told again through Qt, so that the restored handler (Qt's default one included) sees each
    // message as if it came now, with its category and place. A fatal message is never held.
    for (const HeldMessage& message : held)
        qt_message_output(message.type,
            QMessageLogContext(message.file.isNull() ? nullptr : message.file.constData(), message.line,
                message.function.isNull() ? nullptr : message.function.constData(),
                message.category.isNull() ? nullptr : message.category.constData()),
            message.text);
}

void DesktopRequirement::Handle(QtMsgType type, const QMessageLogContext& context, const QString& text)
{
    const QMutexLocker locker(&handlerLock);
    if (!active)
        return;
    if (type == QtFatalMsg) {
        active->EndUnreached();
        // No window, file or thread of the program exists yet that would need an orderly end; exit()
        // would run the destructors of a half-made Qt instead.
        std::_Exit(1);
    }
    try {
        active->held_.append({ type, QByteArray(context.file), context.line, QByteArray(context.function),
            QByteArray(context.category), text });
    } catch (const std::bad_alloc&) {
        // An exception must not leave a message handler, which Qt calls from anywhere.
        ProgramEnd::OutOfMemory();
    }
}

QString DesktopRequirement::NoDesktopLine(const QProcessEnvironment& environment)
{
    // The platforms Qt is asked for, in order; without a request the ones Qt picks between.
    QStringList platforms;
    const QString requested = environment.value(QStringLiteral("QT_QPA_PLATFORM"));
    for (const QString& entry : requested.split(QLatin1Char(';'), Qt::SkipEmptyParts)) {
        const QString name = entry.section(QLatin1Char(':'), 0, 0).trimmed();
        if (!name.isEmpty() && !platforms.contains(name))
            platforms << name;
    }
    if (platforms.isEmpty())
        platforms = WindowSystemNames::Defaults(environment);
    QStringList tried;
    for (const QString& platform : platforms) {
        QString description = WindowSystemNames::Described(platform, environment);
        if (description.isEmpty())
            description = QStringLiteral("the window system \"") + platform + QLatin1Char('"');
        if (!tried.contains(description))
            tried << description;
    }
    return QStringLiteral("cannot show its windows: no graphical desktop could be reached (tried ")
        + tried.join(QStringLiteral(", ")) + QStringLiteral("); ") + WindowSystemNames::Needed();
}
