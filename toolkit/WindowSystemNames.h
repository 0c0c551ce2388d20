// How a player knows the window systems Qt can be asked for: the words of the line the program ends with when it
// reaches none.
#pragma once

#include <QProcessEnvironment>
#include <QString>
#include <QStringList>

// Each platform answers in its own file (linux/, windows/, wasm/).
namespace WindowSystemNames {

// The Qt platforms tried when QT_QPA_PLATFORM names none, in the order Qt tries them.
QStringList Defaults(const QProcessEnvironment& environment);
// One Qt platform as a player knows it, with the display it would open; empty for a platform this
// one has no words for, which is then named as Qt names it.
QString Described(const QString& platform, const QProcessEnvironment& environment);
// What the program needs to show its windows here, the end of that line.
QString Needed();
// Whether a warning of Qt's only says that it took its slower way, which works as well: the player can do
// nothing about it, and where the window system has gone, the program's own line follows it.
bool IsFallbackNotice(const char* category, const QString& text);

} // namespace WindowSystemNames
