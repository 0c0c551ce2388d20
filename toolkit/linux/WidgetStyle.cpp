// The widget style on Linux: the one Qt chooses for the desktop, unchanged.
#include "WidgetStyle.h"

void WidgetStyle::Install(QApplication&) { }
