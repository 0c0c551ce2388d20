// Rozdíly: the executable's entry point.
#include "DesktopRequirement.h"
#include "GameIdentity.h"
#include "ProgramEnd.h"
#include "ResourceRequirement.h"
#include "RuntimeDirectory.h"
#include "SessionBus.h"
#include "StartUp.h"
#include "TApplication.h"
#include "TerminationSignals.h"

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
    // Without a desktop the program ends here with one line and exit status 1.
    DesktopRequirement desktop;
    ApplicationIdentity identity = GameIdentity();
    RuntimeDirectory::StandInIfUnset(identity.name);
    TApplication application(qtArgc, qtArgv, std::move(identity));
    desktop.Reached();
    return StartUp(application);
}
