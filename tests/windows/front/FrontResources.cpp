// The front tests' resources: the launcher page's address (text 148), the
// one text the page view reads; no pictures.
#include "util/Resources.h"

namespace {

const StringEntry kStrings[] = {
    {148, [] { return std::wstring(L"http://127.0.0.1:8080/login/index.html"); }},
};

}  // namespace

const ResourceModule& AppResourceModule() {
    static const ResourceModule module{{}, kStrings};
    return module;
}
