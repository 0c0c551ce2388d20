// Variant filtering works on the XML stream, so the two drawings of a pair share every other byte of the source.
#include "SvgVariant.h"

#include <QPainter>
#include <QSvgRenderer>
#include <QXmlStreamReader>
#include <QXmlStreamWriter>

namespace SvgVariant {

QByteArray Filter(const QByteArray& svg, Side keep)
{
    const QString drop = keep == Side::Upper ? QStringLiteral("lower") : QStringLiteral("upper");
    QXmlStreamReader in(svg);
    QByteArray out;
    QXmlStreamWriter writer(&out);
    int skipDepth = 0;
    while (!in.atEnd()) {
        in.readNext();
        if (in.hasError())
            break;
        if (skipDepth > 0) {
            if (in.isStartElement())
                ++skipDepth;
            else if (in.isEndElement())
                --skipDepth;
            continue;
        }
        if (in.isStartElement() && in.attributes().value(QStringLiteral("data-only")) == drop) {
            skipDepth = 1;
            continue;
        }
        // The renderer needs no DTD, and an external one would only make it look for files.
        if (in.tokenType() == QXmlStreamReader::DTD)
            continue;
        writer.writeCurrentToken(in);
    }
    if (in.hasError())
        return {};
    return out;
}

QImage RenderGrey(const QByteArray& svg)
{
    QSvgRenderer renderer(svg);
    if (!renderer.isValid())
        return {};
    const QSize size = renderer.defaultSize();
    if (size.isEmpty())
        return {};
    // Rendering in RGB first keeps QPainter's antialiasing at full precision; grey is taken afterwards.
    QImage rgb(size, QImage::Format_RGB32);
    rgb.fill(Qt::white);
    {
        QPainter painter(&rgb);
        painter.setRenderHint(QPainter::Antialiasing, true);
        painter.setRenderHint(QPainter::SmoothPixmapTransform, true);
        painter.setRenderHint(QPainter::TextAntialiasing, true);
        renderer.render(&painter, QRectF(QPointF(0, 0), QSizeF(size)));
    }
    return rgb.convertToFormat(QImage::Format_Grayscale8);
}

QImage RenderArgb(const QByteArray& svg, int size, int drawn)
{
    if (drawn <= 0)
        drawn = size;
    QSvgRenderer renderer(svg);
    if (!renderer.isValid())
        return {};
    QImage image(size, size, QImage::Format_ARGB32);
    image.fill(Qt::transparent);
    QPainter painter(&image);
    painter.setRenderHint(QPainter::Antialiasing, true);
    const qreal margin = (size - drawn) / 2;
    renderer.render(&painter, QRectF(margin, margin, drawn, drawn));
    painter.end();
    return image;
}

} // namespace SvgVariant
