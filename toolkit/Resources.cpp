// Reads data embedded in the program.
#include "Resources.h"

#include <QFile>

QByteArray ReadResource(const QString& path)
{
    QFile resource(path);
    return resource.open(QIODevice::ReadOnly) ? resource.readAll() : QByteArray();
}
