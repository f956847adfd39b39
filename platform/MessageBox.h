// Message boxes with no owner window.
#pragma once

#include <functional>
#include <memory>
#include <string>

namespace platform {

// A warning box with one OK button, centred on the screen. It takes no input
// grab: the launcher's other windows keep working while it is up. Called from
// any thread but the UI thread, blocks the caller until the player closes the
// box; called on the UI thread, shows the box and returns at once (waiting
// there would stop the very windows that must stay responsive); a box of the
// same caption and text that the UI thread already shows is brought forward
// instead of shown twice.
void ShowWarningBox(const std::wstring& caption, const std::wstring& text);
// Same, and `closed` runs once the player has closed the box: on the UI thread
// when the box was asked for there (also when it joined a box already up),
// else on the calling thread before this returns.
void ShowWarningBox(const std::wstring& caption, const std::wstring& text,
                    std::function<void()> closed);

// Same, but `closed` (when given) runs only while `owner` lives: a box the
// player closes after its owner has gone runs nothing.
inline void ShowWarningBoxFor(const std::weak_ptr<bool>& owner, const std::wstring& caption,
                              const std::wstring& text, std::function<void()> closed) {
    if (!closed) {
        ShowWarningBox(caption, text);
        return;
    }
    ShowWarningBox(caption, text, [owner, closed = std::move(closed)] {
        if (!owner.expired()) closed();
    });
}

// The same box for the UI thread before any main loop runs (a start that
// cannot go on): runs the window system until the player closes the box.
void ShowWarningBoxAndWait(const std::wstring& caption, const std::wstring& text);

}  // namespace platform
