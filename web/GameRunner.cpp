// Finding the runner of a Windows game.
#include "web/GameRunner.h"

#include <glib.h>

#include <fstream>

#include "util/Settings.h"
#include "web/GameCommandLine.h"

namespace {

constexpr char kDefaultRunner[] = "wine";

// Whether `program` names an executable, by path or through PATH.
bool Runnable(const std::string& program) {
    gchar* found = g_find_program_in_path(program.c_str());
    g_free(found);
    return found != nullptr;
}

}  // namespace

bool IsWindowsProgram(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    char signature[2] = {};
    return in.read(signature, sizeof signature) && signature[0] == 'M' && signature[1] == 'Z';
}

std::optional<std::vector<std::string>> FindGameRunner() {
    std::vector<std::string> runner = SplitCommandLine(settings::GameRunner());
    if (runner.empty()) runner = {kDefaultRunner};
    if (!Runnable(runner.front())) return std::nullopt;
    return runner;
}
