// The release members of the download configuration.
#include "app/ReleaseConfig.h"

#include <algorithm>
#include <nlohmann/json.hpp>

namespace {

// Reads the optional version, patches and keep members of the configuration's JSON into
// ReleaseMembers, and answers whether a name falls under a keep path. Readers return an empty
// string for success, or a message that names the offending member, and stop at the first problem.
// Members read before a failure stay in the caller's object, so its content counts only after an
// empty result. IsKeptPath relies on the checks made while reading.
constexpr std::size_t kMaxVersionBytes = 128;

bool HoldsControl(const std::string& text) {
    // The cast matters where char is signed: bytes of 0x80 and above, as in UTF-8 text, would be
    // negative and pass for control characters.
    return std::any_of(text.begin(), text.end(),
                       [](char c) { return static_cast<unsigned char>(c) < 0x20 || c == 0x7F; });
}

std::string VersionProblem(const std::string& what, const nlohmann::json& value) {
    if (!value.is_string()) return what + " is not a string";
    // get_ref throws on another JSON type, hence the string test first.
    return VersionTextProblem(what, value.get_ref<const std::string&>());
}

// 64 hex digits of either case, kept in lower case.
bool ReadSha256(const nlohmann::json& value, std::string& out) {
    if (!value.is_string()) return false;
    std::string digest = value.get<std::string>();
    for (char& c : digest) {
        if (c >= 'A' && c <= 'F') c = static_cast<char>(c - 'A' + 'a');
        if (!((c >= '0' && c <= '9') || (c >= 'a' && c <= 'f'))) return false;
    }
    // An empty string passes the loop and is stopped here; out is written only when the whole
    // digest is good.
    if (digest.size() != 64) return false;
    out = std::move(digest);
    return true;
}

// Fills patch field by field, so after a problem it is half filled and the caller drops it.
std::string ReadPatch(const nlohmann::json& entry, const std::string& what, PackagePatch& patch) {
    if (!entry.is_object()) return what + " is not an object";
    const auto from = entry.find("from");
    if (from == entry.end()) return what + " has no from";
    if (std::string problem = VersionProblem(what + ".from", *from); !problem.empty()) {
        return problem;
    }
    patch.from = from->get<std::string>();
    const auto address = entry.find("gamePath");
    if (address == entry.end() || !address->is_string()) return what + " has no string gamePath";
    patch.gamePath = address->get<std::string>();
    const auto size = entry.find("size");
    // Negative numbers and any written with a fraction, even 5.0, are refused; zero is accepted.
    if (size == entry.end() || !size->is_number_unsigned()) {
        return what + " has no size in whole bytes";
    }
    patch.size = size->get<std::uint64_t>();
    const auto digest = entry.find("sha256");
    if (digest == entry.end() || !ReadSha256(*digest, patch.sha256)) {
        return what + " has no sha256 of 64 hex digits";
    }
    return {};
}

// A keep path names a place below the game directory: relative, no ".."
// step, "/" between steps.
std::string KeepProblem(const nlohmann::json& value, const std::string& what) {
    if (!value.is_string()) return what + " is not a string";
    const std::string& path = value.get_ref<const std::string&>();
    if (path.empty() || path == "/" || HoldsControl(path) || path.find('\\') != std::string::npos) {
        return what + " is not a path with \"/\" between its steps";
    }
    // The second test refuses drive forms such as "C:/x", and with them any path whose second
    // character is a colon.
    if (path[0] == '/' || (path.size() > 1 && path[1] == ':')) {
        return what + " is not relative to the game directory";
    }
    std::size_t start = 0;
    while (start < path.size()) {
        // Without a further slash find gives npos, which min turns into the path's end, so the
        // last step is checked too.
        const std::size_t end = std::min(path.find('/', start), path.size());
        const std::string step = path.substr(start, end - start);
        if (step == ".." || step == ".") return what + " has a \".\" or \"..\" step";
        // "a//b" is refused at its second step, where start and end are both 2. "a/" passes: start
        // becomes 2, the path's size, and the loop ends.
        if (step.empty() && end != path.size() - 1 && end != path.size()) {
            return what + " has an empty step";
        }
        start = end + 1;
    }
    return {};
}

}  // namespace

std::string VersionTextProblem(const std::string& what, const std::string& text) {
    // The limit counts bytes, not characters: 128 pass, 129 do not.
    if (text.empty() || text.size() > kMaxVersionBytes) {
        return what + " is empty or longer than " + std::to_string(kMaxVersionBytes) + " bytes";
    }
    if (HoldsControl(text)) return what + " holds a control character";
    return {};
}

std::string ReadReleaseMembers(const nlohmann::json& doc, ReleaseMembers& release) {
    // The version is read before the patches because they are checked against it; an absent member
    // leaves its field untouched.
    if (const auto it = doc.find("version"); it != doc.end()) {
        if (std::string problem = VersionProblem("version", *it); !problem.empty()) return problem;
        release.m_strVersion = it->get<std::string>();
    }
    if (const auto it = doc.find("patches"); it != doc.end()) {
        // Even an empty patches array needs a version; the comparison below dereferences it
        // without another test.
        if (!release.m_strVersion) return "patches without version";
        if (!it->is_array()) return "patches is not an array";
        for (std::size_t i = 0; i < it->size(); ++i) {
            const std::string what = "patches[" + std::to_string(i) + "]";
            PackagePatch patch;
            if (std::string problem = ReadPatch((*it)[i], what, patch); !problem.empty()) {
                return problem;
            }
            if (patch.from == *release.m_strVersion) return what + ".from is version itself";
            // Keeps every from unique, so at most one patch starts from a given version.
            for (const PackagePatch& other : release.m_vPatches) {
                if (other.from == patch.from) return what + ".from is given twice";
            }
            release.m_vPatches.push_back(std::move(patch));
        }
    }
    if (const auto it = doc.find("keep"); it != doc.end()) {
        if (!it->is_array()) return "keep is not an array";
        for (std::size_t i = 0; i < it->size(); ++i) {
            const std::string what = "keep[" + std::to_string(i) + "]";
            if (std::string problem = KeepProblem((*it)[i], what); !problem.empty()) {
                return problem;
            }
            release.m_vKeep.push_back((*it)[i].get<std::string>());
        }
    }
    return {};
}

// Compares bytes, so case counts, and name must be written like the keep paths: relative, with "/"
// between steps.
bool IsKeptPath(const ReleaseMembers& release, const std::string& name) {
    for (const std::string& keep : release.m_vKeep) {
        // back() needs a non-empty path, which KeepProblem ensures. "save/" covers "save/a" but
        // not "save" itself.
        if (keep.back() == '/') {
            // Without a trailing slash the path covers itself and what lies below it: "save"
            // matches "save" and "save/a", but not "save2", whose next character is no slash.
            if (name.compare(0, keep.size(), keep) == 0) return true;
        } else if (name == keep ||
                   (name.size() > keep.size() && name.compare(0, keep.size(), keep) == 0 &&
                    name[keep.size()] == '/')) {
            return true;
        }
    }
    return false;
}
