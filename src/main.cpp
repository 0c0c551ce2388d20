// Rozdíly: the executable's entry point.
#include "DesktopRequirement.h"
#include "GameIdentity.h"
#include "SessionBusAutolaunch.h"
#include "StartUp.h"
#include "TApplication.h"

#include <QFileInfo>

int main(int argc, char** argv)
{
    // The game reads no command line, not even Qt's own options: Qt sees only the program's name.
    static char fallbackName[] = "rozdily";
    char* name = argc > 0 && argv[0] ? argv[0] : fallbackName;
    int qtArgc = 1;
    char* qtArgv[] = { name, nullptr };
    // Before Qt first talks to the session bus: where there is none, the game starts none either.
    SessionBusAutolaunch::Disable();
    // Without a desktop the program ends here with one line and exit status 1.
    DesktopRequirement desktop(QFileInfo(QString::fromLocal8Bit(name)).fileName());
    TApplication application(qtArgc, qtArgv, GameIdentity());
    desktop.Reached();
    return StartUp(application);
}
