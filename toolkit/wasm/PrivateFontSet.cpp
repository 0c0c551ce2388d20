// The program's own font set in a browser page: the embedded faces registered with Qt, the page's fonts never asked.
#include "PrivateFontSet.h"

#include "FontRegistration.h"

void PrivateFontSet::BeforeApplication() { }

// A page's Qt knows no font of the browser's or the system's: only the faces it is given, and
// those Qt's platform plugin carries for its own fallback, which the program's text never names.
bool PrivateFontSet::Install(const QStringList& faces)
{
    static const bool registered = FontRegistration::InstallAsApplicationFont(faces);
    return registered;
}
