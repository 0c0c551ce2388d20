// The named colours that layouts use, mapped onto the Qt palette.
#pragma once

#include <QPalette>
#include <QString>

class QWidget;

// True when name is a colour this toolkit knows.
bool IsKnownColor(const QString& name);

// Gives widget's palette role `target` the colour called name. System colours follow the
// application palette (and so the desktop's theme); fixed colours such as clRed are pinned.
void ApplyNamedColor(QWidget* widget, QPalette::ColorRole target, const QString& name);
