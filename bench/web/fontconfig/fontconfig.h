// fontconfig as the page has it, which is not at all: stand-ins that do nothing, for bench/PlainQt.cpp built as a page.
// In a page Qt's font database knows only the faces the program adds, so plain Qt's configuration
// (its faces as the only ones) is already the case there.
#pragma once

using FcChar8 = unsigned char;
using FcBool = int;
struct FcConfig;
constexpr FcBool FcTrue = 1;

inline FcConfig* FcConfigCreate()
{
    return nullptr;
}
inline FcBool FcConfigParseAndLoadFromMemory(FcConfig*, const FcChar8*, FcBool)
{
    return FcTrue;
}
inline FcBool FcConfigSetCurrent(FcConfig*)
{
    return FcTrue;
}
inline void FcConfigDestroy(FcConfig*) { }
