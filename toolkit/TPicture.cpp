// What a picture area holds: its graphic, loaded from an embedded resource, or nothing.
#include "TPicture.h"

#include "Resources.h"

#include <QFileInfo>

void TPicture::LoadFromResource(const QString& path)
{
    if (!path.startsWith(u":/"))
        throw PictureError(QStringLiteral("\"%1\" is no embedded resource (\":/...\")").arg(path).toStdString());
    if (!QFileInfo(path).isFile())
        throw PictureError(QStringLiteral("there is no embedded resource \"%1\"").arg(path).toStdString());
    LoadFromStream(ReadResource(path));
}

void TPicture::LoadFromStream(const QByteArray& stream)
{
    graphic_ = std::make_unique<TJPEGImage>(stream);
}

void TPicture::Draw(QPainter& painter, const QRect& destination)
{
    if (graphic_)
        graphic_->Draw(painter, destination);
}
