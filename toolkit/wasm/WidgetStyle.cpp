// The widget style in the browser: the one Qt chooses for its page, unchanged.
#include "WidgetStyle.h"

void WidgetStyle::Install(QApplication&) { }
