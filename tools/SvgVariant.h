// Picks one variant (upper or lower) out of a scene source and renders it to grey pixels.
#pragma once

#include <QByteArray>
#include <QImage>
#include <QString>

namespace SvgVariant {

enum class Side { Upper, Lower };

// The scene's text with every subtree marked data-only for the other side removed.
QByteArray Filter(const QByteArray& svg, Side keep);

// Renders SVG text onto white at the root element's own pixel size; empty image on failure.
QImage RenderGrey(const QByteArray& svg);

// Renders SVG text into a transparent square of the given size, drawn at drawn px (the size when 0)
// in its middle.
QImage RenderArgb(const QByteArray& svg, int size, int drawn = 0);

} // namespace SvgVariant
