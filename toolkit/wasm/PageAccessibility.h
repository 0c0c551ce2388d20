// What the page mirrors of the shown windows for screen readers, and the press of a button there.
#pragma once

#include <string>

namespace PageAccessibility {

// The shown windows and their controls, as JSON: [{caption, controls: [{name, role ("image",
// "label", "button"), text, shown, rect: [x, y, width, height] in the window's own pixels}]}].
std::string Windows();

// Presses a control of the shown window of that caption as a screen reader does, through its
// accessible press action; false when no such window or control is there any more.
bool Press(const std::string& caption, int controlIndex);

} // namespace PageAccessibility
