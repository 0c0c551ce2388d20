// Rozdíly: the executable's entry point.
#include "DesktopRequirement.h"
#include "GameIdentity.h"
#include "ProgramEnd.h"
#include "ResourceRequirement.h"
#include "RuntimeDirectory.h"
#include "SessionBusAutolaunch.h"
#include "StartUp.h"
#include "TApplication.h"
#include "TerminationSignals.h"

#include <QFileInfo>
#include <cstring>

int main(int argc, char** argv)
{
    // First of all: a request to end the program, however early, ends it with exit status 0.
    TerminationSignals::HandleFromStart();
    // The game reads no command line, not even Qt's own options: Qt sees only the program's name.
    static char fallbackName[] = "rozdily";
    char* name = argc > 0 && argv[0] && *argv[0] ? argv[0] : fallbackName;
    const char* baseName = std::strrchr(name, '/');
    ProgramEnd::SetProgramName(baseName ? baseName + 1 : name);
    ProgramEnd::EndUncaughtOutOfMemory();
    // Before Qt starts threads and opens descriptors it cannot do without.
    ResourceRequirement::Check();
    int qtArgc = 1;
    char* qtArgv[] = { name, nullptr };
    // Before Qt first talks to the session bus: where there is none, the game starts none either.
    SessionBusAutolaunch::Disable();
    // Without a desktop the program ends here with one line and exit status 1.
    DesktopRequirement desktop(QFileInfo(QString::fromLocal8Bit(name)).fileName());
    RuntimeDirectory::StandInIfUnset();
    TApplication application(qtArgc, qtArgv, GameIdentity());
    desktop.Reached();
    return StartUp(application);
}
