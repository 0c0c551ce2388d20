// Reads data embedded in the program.
#include "Resources.h"

#include <QFileInfo>
#include <QResource>

QByteArray ReadResource(const QString& path)
{
    const QResource resource(path);
    if (!resource.isValid() || !QFileInfo(path).isFile())
        return {};
    // Stored uncompressed, the bytes are read where they lie in the executable: no copy on the
    // heap, and only the pages that are read become resident.
    if (resource.compressionAlgorithm() == QResource::NoCompression)
        return QByteArray::fromRawData(reinterpret_cast<const char*>(resource.data()), resource.size());
    return resource.uncompressedData();
}
