// Ends the program with one line of its own when Qt can reach no window system, instead of Qt's abort.
#pragma once

#include "HeldStandardError.h"

#include <QByteArray>
#include <QList>
#include <QProcessEnvironment>
#include <QString>
#include <QtGlobal>

// Qt gives up on a window system it cannot open with a fatal message: an abort, a core file and
// advice to reinstall. The platform Qt picks and how it falls back are Qt's own rules, which vary
// between its versions and the environment (QT_QPA_PLATFORM, XDG_SESSION_TYPE, WAYLAND_DISPLAY);
// instead of guessing them beforehand, this lets Qt try and catches its verdict.
//
// Made just before the application object, it holds back Qt's messages and whatever the libraries
// below Qt write to standard error themselves. A fatal message ends the program at once with a
// single line on standard error and exit status 1 (ProgramEnd's); everything else said about the attempt is
// dropped with it; so is it where a library below Qt gives up on the connection with exit(). Reached()
// (or the destructor) passes the held output on, and the held messages to the handler that was
// installed before; from then on Qt's messages go there, but for Qt's word that the connection to
// the desktop broke, or that running out of memory left one of its event handlers, just before it
// ends the program: the program's one line says that instead.
class DesktopRequirement {
public:
    DesktopRequirement();
    ~DesktopRequirement();
    DesktopRequirement(const DesktopRequirement&) = delete;
    DesktopRequirement& operator=(const DesktopRequirement&) = delete;

    // The application object exists: Qt has reached a window system.
    void Reached();

    // The reason the program ends with (after its name), naming what Qt was to try in environment.
    static QString NoDesktopLine(const QProcessEnvironment& environment);

    // Ends the attempt: the held output dropped, the one line written. Ends the process instead, with
    // the line for memory, where the line cannot be made. For the end through exit() while trying.
    void EndUnreached();

private:
    struct HeldMessage {
        QtMsgType type;
        QByteArray file;
        int line;
        QByteArray function;
        QByteArray category;
        QString text;
    };

    static void Handle(QtMsgType type, const QMessageLogContext& context, const QString& text);

    // As the program was started: what it sets for Qt afterwards (a stand-in runtime directory,
    // say) is not what the player asked Qt to try.
    QProcessEnvironment environment_ = QProcessEnvironment::systemEnvironment();
    QtMessageHandler previous_ = nullptr;
    HeldStandardError heldOutput_;
    bool reached_ = false;
    QList<HeldMessage> held_;
};
