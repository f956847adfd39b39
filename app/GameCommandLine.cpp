// The login argument's conversion chain and the game's command line.
#include "app/GameCommandLine.h"

#include <utility>

#include "platform/CommandLine.h"
#include "util/InstallLayout.h"
#include "util/Text.h"

// Each step feeds the next, and the first one that yields nothing ends the chain.
std::optional<std::string> MakeLoginArgument(const std::wstring& param) {
    const std::optional<std::string> oem = WideToOem(param.c_str());
    if (!oem) return std::nullopt;
    const std::optional<std::string> login = Base64Decode(oem->c_str());
    if (!login) return std::nullopt;
    const std::optional<std::wstring> wide = AnsiToWide(*login);
    if (!wide) return std::nullopt;
    // c_str() ends at the first zero character, so decoded text after a NUL is left out of the
    // result.
    const std::optional<std::string> utf8 = WideToUtf8(wide->c_str());
    if (!utf8) return std::nullopt;
    // Empty text encodes to nothing, so a login that decodes to nothing ends here.
    return Base64Encode(utf8->c_str());
}

std::optional<GameCommandLine> BuildGameCommandLine(const std::string& game_dir,
                                                    const std::string& login_arg,
                                                    std::int32_t host_window,
                                                    std::int64_t main_window) {
    std::vector<std::string> argv = {GameExecutablePath(game_dir), login_arg,
                                     std::to_string(host_window), std::to_string(main_window),
                                     "end"};
    std::string text = platform::JoinCommandLine(argv);
    if (text.size() >= kGameCommandLineCapacity) return std::nullopt;
    std::vector<std::string> hidden = argv;
    hidden[1] = "***";
    std::string masked = platform::JoinCommandLine(hidden);
    return GameCommandLine{std::move(argv), std::move(text), std::move(masked)};
}

std::vector<std::string> SplitCommandLine(std::string_view line) {
    std::vector<std::string> pieces;
    while (!line.empty()) {
        const std::size_t space = line.find(' ');
        // With no space left, `space` is npos and substr takes the whole rest.
        const std::string_view piece = line.substr(0, space);
        if (!piece.empty()) pieces.emplace_back(piece);
        // Needed before the step below: npos + 1 wraps to 0, which would remove nothing and loop
        // forever on the last piece.
        if (space == std::string_view::npos) break;
        // Skips one space only, so "a  b" gives "a", an empty piece and "b".
        line.remove_prefix(space + 1);
    }
    return pieces;
}
