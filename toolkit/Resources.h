// Reads data embedded in the program.
#pragma once

#include <QByteArray>
#include <QString>

// The bytes of an embedded resource, or empty ones when there is no such resource. They stay
// valid for the whole run: embedded resources are never unloaded.
QByteArray ReadResource(const QString& path);
