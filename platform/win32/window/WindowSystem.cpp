// Start-up of the UI thread on Windows: OLE in a single-threaded apartment
// (the web browser control needs it), the common controls, and the thread's
// call window.
#include "platform/WindowSystem.h"

#include <windows.h>
// commctrl.h needs the types of windows.h.
#include <commctrl.h>
#include <ole2.h>

#include "platform/UiThread.h"

namespace platform {

// The launcher's windows draw with GDI; no GL stack is loaded here.
void KeepGlOutOfThisProcess() {}
void RestoreGlForChildProcesses() {}

bool InitWindowSystem() {
    // S_FALSE: OLE was started on this thread already, which is as good.
    if (FAILED(OleInitialize(nullptr))) return false;
    INITCOMMONCONTROLSEX controls{};
    controls.dwSize = sizeof controls;
    controls.dwICC = ICC_STANDARD_CLASSES | ICC_PROGRESS_CLASS | ICC_WIN95_CLASSES;
    if (!InitCommonControlsEx(&controls)) return false;
    SetUiThread();
    return true;
}

}  // namespace platform
