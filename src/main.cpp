// Rozdíly: the executable's entry point.
#include "DesktopRequirement.h"
#include "GameIdentity.h"
#include "ProgramEnd.h"
#include "ResourceRequirement.h"
#include "RuntimeDirectory.h"
#include "SessionBus.h"
#include "StartUp.h"
#include "StartUpDisplay.h"
#include "TApplication.h"
#include "TerminationSignals.h"
#include "WindowSystem.h"

#include <QGuiApplication>
#include <QScreen>
#include <cstring>
#include <utility>

int main(int argc, char** argv)
{
    // First of all: a request to end the program, however early, ends it with exit status 0.
    TerminationSignals::HandleFromStart();
    // The game reads no command line, not even Qt's own options: Qt sees only the program's name.
    static char ownName[] = GAME_NAME;
    char* name = argc > 0 && argv[0] && *argv[0] ? argv[0] : ownName;
    const char* baseName = std::strrchr(name, '/');
    ProgramEnd::SetProgramName(baseName ? baseName + 1 : name);
    ProgramEnd::EndUncaughtOutOfMemory();
    // Before Qt starts threads and opens descriptors it cannot do without.
    ResourceRequirement::Check();
    int qtArgc = 1;
    char* qtArgv[] = { name, nullptr };
    // Before Qt first talks to the session bus: where there is none, the game starts none either.
    SessionBus::StartNoneOfOwn();
    // A scale no screen can show ends the program before Qt acts on it.
    const QByteArray refusedScale = StartUpDisplay::RefusedScale(qgetenv("QT_SCALE_FACTOR"), qgetenv("QT_FONT_DPI"));
    if (!refusedScale.isEmpty())
        ProgramEnd::WithLine(refusedScale.constData());
    // Without a desktop the program ends here with one line and exit status 1.
    DesktopRequirement desktop;
    ApplicationIdentity identity = GameIdentity();
    RuntimeDirectory::StandInIfUnusable(identity.name);
    TApplication application(qtArgc, qtArgv, std::move(identity));
    // Still while Qt's own words on the attempt are held back: the program's line is then the one.
    const QScreen* screen = QGuiApplication::primaryScreen();
    const QByteArray refusedPlatform = StartUpDisplay::RefusedPlatform(QGuiApplication::platformName(),
        static_cast<int>(QGuiApplication::screens().size()), screen ? screen->depth() : 0);
    if (!refusedPlatform.isEmpty())
        ProgramEnd::WithLine(refusedPlatform.constData());
    desktop.Reached();
    const int status = StartUp(application);
    // The windows are gone and the game keeps nothing: where taking Qt down could hang, the process
    // ends here, and its end closes the connection to the desktop.
    if (!WindowSystem::QtEndsSafely())
        ProgramEnd::Finished(status);
    return status;
}
