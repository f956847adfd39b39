// Finding the runner of a Windows game.
#include "app/GameRunner.h"

#include <fstream>

#include "app/GameCommandLine.h"
#include "platform/Process.h"
#include "util/Settings.h"

namespace {

constexpr char kDefaultRunner[] = "wine";

}  // namespace

bool IsWindowsProgram(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    char signature[2] = {};
    // A file that cannot be opened or holds fewer than two bytes fails the read and counts as no
    // Windows program.
    return in.read(signature, sizeof signature) && signature[0] == 'M' && signature[1] == 'Z';
}

std::optional<std::vector<std::string>> FindGameRunner() {
    std::vector<std::string> runner = SplitCommandLine(settings::GameRunner());
    // A setting that is empty or only spaces splits to nothing; the default also keeps front()
    // below valid.
    if (runner.empty()) runner = {kDefaultRunner};
    if (!platform::ProgramAvailable(runner.front())) return std::nullopt;
    return runner;
}
