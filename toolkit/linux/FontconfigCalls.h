// The fontconfig calls that make the program's own font set on Linux, which a test can replace by calls that fail.
#pragma once

#include "PrivateFontSet.h"

#include <functional>

struct _FcConfig; // fontconfig's FcConfig

// The real calls by default; a test hands in calls that fail, to see the program start without its
// own set.
struct FontconfigCalls {
    std::function<_FcConfig*()> createConfig;
    std::function<bool(_FcConfig*)> makeCurrent;
    static FontconfigCalls Real();
};

namespace PrivateFontSet {

// Install, making the set with these calls.
bool Install(const QStringList& faces, const FontconfigCalls& calls);

} // namespace PrivateFontSet
