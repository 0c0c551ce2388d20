// Hooks the toolkit's own controls into Qt's accessibility, so that screen readers read the program's texts.
#pragma once

// Installs the interfaces of TLabel and TImage; the buttons are Qt's own push buttons already.
// Safe to call more than once.
void InstallToolkitAccessibility();
