// The demo game "qor.exe". The launcher starts it as
//   qor.exe LOGIN HOSTWINDOW LAUNCHERWINDOW end
// with LOGIN the base64 of the player's login text in UTF-8. It appends its
// command line (program first), one field per line, to "qor-started.txt" in its working directory
// (KRN_DEMO_GAME_RECORD names another file), then shows whom it was started
// for: in a small window when a display is there, else on standard output.
// KRN_DEMO_GAME_SECONDS=N closes the window after N seconds. After the
// arguments it records the descriptors it was started with ("fds: 0 1 2"),
// so a test can see that the launcher handed on nothing else.
#include <dirent.h>
#include <gtk/gtk.h>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <string>
#include <vector>

namespace {

// "fds:" and the numbers of the open descriptors, ascending.
std::string OpenDescriptors() {
    std::vector<int> fds;
    if (DIR* dir = opendir("/proc/self/fd")) {
        while (const dirent* entry = readdir(dir)) {
            if (entry->d_name[0] == '.') continue;
            const int fd = std::atoi(entry->d_name);
            if (fd != dirfd(dir)) fds.push_back(fd);
        }
        closedir(dir);
    }
    std::sort(fds.begin(), fds.end());
    std::string line = "fds:";
    for (const int fd : fds) line += " " + std::to_string(fd);
    return line;
}

void Record(int argc, char** argv) {
    // Listed before the record file is opened, which takes a descriptor itself.
    const std::string fds = OpenDescriptors();
    const char* path = std::getenv("KRN_DEMO_GAME_RECORD");
    std::ofstream out(path != nullptr && *path != '\0' ? path : "qor-started.txt", std::ios::app);
    for (int i = 0; i < argc; ++i) out << argv[i] << '\n';
    out << fds << '\n' << "--\n";
}

// The login text, or a note on why there is none.
std::string Player(int argc, char** argv) {
    if (argc < 2) return "(no login given)";
    gsize size = 0;
    guchar* bytes = g_base64_decode(argv[1], &size);
    std::string text(reinterpret_cast<const char*>(bytes), size);
    g_free(bytes);
    if (text.empty() || !g_utf8_validate(text.data(), static_cast<gssize>(text.size()), nullptr)) {
        return "(login is not base64 of UTF-8 text)";
    }
    return text;
}

gboolean Quit(gpointer window) {
    gtk_widget_destroy(GTK_WIDGET(window));
    return G_SOURCE_REMOVE;
}

}  // namespace

int main(int argc, char** argv) {
    Record(argc, argv);
    const std::string player = Player(argc, argv);
    std::printf("Varnholm demo game started for: %s\n", player.c_str());
    std::fflush(stdout);

    gdk_set_allowed_backends("x11");
    if (!gtk_init_check(nullptr, nullptr)) return 0;
    GtkWidget* window = gtk_window_new(GTK_WINDOW_TOPLEVEL);
    gtk_window_set_title(GTK_WINDOW(window), "Varnholm (demo game)");
    gtk_window_set_default_size(GTK_WINDOW(window), 480, 200);
    gtk_window_set_position(GTK_WINDOW(window), GTK_WIN_POS_CENTER);
    gchar* markup = g_markup_printf_escaped(
        "<span size='xx-large' weight='bold'>Varnholm</span>\n\n"
        "The demo game was started for\n<span size='x-large'>%s</span>",
        player.c_str());
    GtkWidget* label = gtk_label_new(nullptr);
    gtk_label_set_markup(GTK_LABEL(label), markup);
    gtk_label_set_justify(GTK_LABEL(label), GTK_JUSTIFY_CENTER);
    g_free(markup);
    gtk_container_add(GTK_CONTAINER(window), label);
    g_signal_connect(window, "destroy", G_CALLBACK(gtk_main_quit), nullptr);
    if (const char* seconds = std::getenv("KRN_DEMO_GAME_SECONDS")) {
        g_timeout_add_seconds(static_cast<guint>(std::atoi(seconds)), Quit, window);
    }
    gtk_widget_show_all(window);
    gtk_main();
    return 0;
}
