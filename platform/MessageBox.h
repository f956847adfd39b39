// Modal message boxes with no owner window.
#pragma once

#include <string>

namespace platform {

// A warning box with one OK button, centred on the screen. Blocks the caller
// (from any thread) until the player closes it.
void ShowWarningBox(const std::wstring& caption, const std::wstring& text);

}  // namespace platform
