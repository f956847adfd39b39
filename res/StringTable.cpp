// The launcher's string table. Server addresses come from the deployment
// settings, so a deployment changes them without a rebuild.
#include <string>

#include "platform/CodePage.h"
#include "util/Resources.h"
#include "util/Settings.h"

namespace {

std::wstring Wide(const std::string& utf8) { return platform::Utf8ToWide(utf8).value_or(L""); }

const StringEntry kStrings[] = {
    {148, [] { return Wide(settings::PageUrl()); }},
    {149, [] { return std::wstring(L"%s"); }},
    {150, [] { return std::wstring(L"Varnholm"); }},
    {154, [] { return Wide(settings::ReportUrl()); }},
    {155, [] { return Wide(settings::ConfigUrl()); }},
};

}  // namespace

extern const ResourceEntry kLauncherFiles[];
extern const std::size_t kLauncherFiles_count;

const ResourceModule& AppResourceModule() {
    static const ResourceModule module{{kLauncherFiles, kLauncherFiles_count}, kStrings};
    return module;
}
