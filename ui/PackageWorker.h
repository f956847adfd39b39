// The thread that downloads the game package and unpacks it into the game
// directory.
#pragma once

#include <string>

// What the worker shows the player. The window's implementation marshals each
// call to the UI thread and waits for it.
class StatusText {
public:
    virtual ~StatusText() = default;
    // Hides the status text, sets `text`, shows it again.
    virtual void Replace(const std::wstring& text) = 0;
};

// Runs the whole package sequence on the calling thread; returns 1.
int PackageThreadProc(StatusText* status);
