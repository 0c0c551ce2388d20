// The program's icon on Linux and in the page: the embedded pixels (the desktop's icon theme has the installed sizes).
#include "ApplicationIcon.h"

#include "IconPixels.h"
#include "Resources.h"

QIcon ApplicationIcon(const ApplicationIdentity& identity)
{
    if (identity.icon.isEmpty())
        return {};
    return IconFromPixels(ReadResource(identity.icon));
}
