// MD5 report signature and the report body pattern.
#include "net/ReportSignature.h"

#include <algorithm>
#include <cstdio>
#include <memory>

#include "net/Digest.h"

std::string ReportSignature(std::string_view udid, std::string_view key) {
    Digest md5(Digest::Kind::kMd5);
    md5.Update(udid.data(), udid.size());
    md5.Update(key.data(), key.size());
    return md5.HexDigest();
}

std::string BuildReportBody(const ReportFields& f) {
    constexpr char kPattern[] =
        "type=%.*s&device_model=d&os_ver=o&os_name=%.*s&mac_addr=%.*s&udid=%.*s&app_ver=1.0.0"
        "&network=wifi&platform_tag=flash_launch&sign=%.*s";
    char body[1024];
    // The views need not end in a null, so each is printed with its length as the precision, which
    // printf takes as an int.
    const auto len = [](std::string_view s) { return static_cast<int>(s.size()); };
    // An empty view may carry no pointer at all.
    const auto str = [](std::string_view s) { return s.empty() ? "" : s.data(); };
    // The arguments must follow the order of the pattern, a length and a pointer for each field;
    // the compiler cannot be relied on to notice two swapped fields.
    const int n = std::snprintf(body, sizeof body, kPattern, len(f.type), str(f.type),
                                len(f.osName), str(f.osName), len(f.macAddress), str(f.macAddress),
                                len(f.udid), str(f.udid), len(f.sign), str(f.sign));
    if (n < 0) return {};
    // snprintf returns the length the whole text would have had, not what it stored: 1300 is cut
    // to 1023 here, while 200 stays 200. Without the minimum, the copy would read past the buffer.
    return std::string(body, std::min<std::size_t>(static_cast<std::size_t>(n), sizeof body - 1));
}
