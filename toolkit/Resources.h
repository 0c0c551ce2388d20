// Reads data embedded in the program.
#pragma once

#include <QByteArray>
#include <QString>

// The bytes of an embedded resource, or empty ones when there is no such resource.
QByteArray ReadResource(const QString& path);
