// The program's own font set on Windows: the embedded faces registered for this process alone.
#include "PrivateFontSet.h"

#include "FontRegistration.h"

// Qt registers faces given from memory with AddFontMemResourceEx, which makes them private to the
// process and lists them to no other program; Windows takes no user rules for fonts.
FontconfigCalls FontconfigCalls::Real()
{
    return {};
}

bool PrivateFontSet::Install(const QStringList& faces, const FontconfigCalls&)
{
    static const bool registered = [&faces] {
        if (FontRegistration::AddApplicationFonts(faces) > 0)
            return true;
        FontRegistration::SayWithoutOwnSet("none of the program's own fonts could be registered");
        return false;
    }();
    return registered;
}
