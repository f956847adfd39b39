// GTK start-up on the X11 backend.
#include "platform/WindowSystem.h"

#include <gtk/gtk.h>

#include <cstdlib>

#include "platform/UiThread.h"

namespace platform {
namespace {

// Settings this process put into its environment, with the values it used.
struct GlSetting {
    const char* name;
    const char* value;
    bool setHere;
};

GlSetting g_glSettings[] = {
    // GDK reads this once, while the toolkit starts.
    {"GDK_GL", "disable", false},
    // libglvnd reads this when EGL is first used; a vendor list naming no
    // file leaves EGL without a driver, and the web engine then hands the
    // page's pictures over in shared memory, as it does without a GPU.
    {"__EGL_VENDOR_LIBRARY_FILENAMES", "/nonexistent/krn-no-egl-vendor.json", false},
};

}  // namespace

void KeepGlOutOfThisProcess() {
    for (GlSetting& s : g_glSettings) {
        if (std::getenv(s.name) != nullptr) continue;
        s.setHere = setenv(s.name, s.value, 0) == 0;
    }
}

void RestoreGlForChildProcesses() {
    // unsetenv only moves entries within the environment array, so a getenv
    // on another thread never reads freed memory.
    for (GlSetting& s : g_glSettings) {
        if (s.setHere) unsetenv(s.name);
        s.setHere = false;
    }
}

bool InitWindowSystem() {
    gdk_set_allowed_backends("x11");
    SetUiThread();
    return gtk_init_check(nullptr, nullptr) != FALSE;
}

}  // namespace platform
