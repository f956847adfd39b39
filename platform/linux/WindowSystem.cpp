// GTK start-up on the X11 backend.
#include "platform/WindowSystem.h"

#include <gtk/gtk.h>

#include "platform/UiThread.h"

namespace platform {

bool InitWindowSystem() {
    gdk_set_allowed_backends("x11");
    SetUiThread();
    return gtk_init_check(nullptr, nullptr) != FALSE;
}

}  // namespace platform
