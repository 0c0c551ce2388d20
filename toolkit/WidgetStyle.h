// The widget style the program's windows draw with: the platform's own, as its native programs look.
#pragma once

class QApplication;

// Each platform answers in its own file (linux/, wasm/, windows/).
namespace WidgetStyle {

// Call once the application object is made and before the first window is shown. Linux keeps the
// style Qt chooses for the desktop, and the browser page Qt's; Windows draws its buttons as Windows
// 10 and 11 draw theirs.
void Install(QApplication& application);

} // namespace WidgetStyle
