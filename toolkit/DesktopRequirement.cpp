// Ends the program with one line of its own when Qt can reach no window system, instead of Qt's abort.
#include "DesktopRequirement.h"

#include "ProgramEnd.h"
#include "WindowSystemNames.h"

#include <QMutex>
#include <QStringList>

namespace {

// Qt's message handler is a plain function: it finds the one requirement in force here.
QMutex handlerLock;
DesktopRequirement* active = nullptr;

} // namespace

DesktopRequirement::DesktopRequirement()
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
        const QByteArray reason = NoDesktopLine(active->environment_).toUtf8();
        active->heldOutput_.Drop();
        // No window, file or thread of the program exists yet that would need an orderly end; exit()
        // would run the destructors of a half-made Qt instead.
        ProgramEnd::WithLine(reason.constData());
    }
    active->held_.append({ type, QByteArray(context.file), context.line, QByteArray(context.function),
        QByteArray(context.category), text });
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
