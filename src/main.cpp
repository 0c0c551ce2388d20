// Rozdíly: the executable's entry point.
#include "GameIdentity.h"
#include "StartUp.h"
#include "TApplication.h"

int main(int argc, char** argv)
{
    // The game reads no command line, not even Qt's own options: Qt sees only the program's name.
    static char fallbackName[] = "rozdily";
    char* name = argc > 0 && argv[0] ? argv[0] : fallbackName;
    int qtArgc = 1;
    char* qtArgv[] = { name, nullptr };
    TApplication application(qtArgc, qtArgv, GameIdentity());
    return StartUp(application);
}
