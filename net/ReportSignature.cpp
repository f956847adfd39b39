// MD5 report signature (OpenSSL EVP) and the report body pattern.
#include "net/ReportSignature.h"

#include <openssl/evp.h>

#include <algorithm>
#include <cstdio>
#include <memory>

std::string ReportSignature(std::string_view udid, std::string_view key) {
    const std::unique_ptr<EVP_MD_CTX, decltype(&EVP_MD_CTX_free)> ctx(EVP_MD_CTX_new(),
                                                                      &EVP_MD_CTX_free);
    unsigned char digest[EVP_MAX_MD_SIZE];
    unsigned int length = 0;
    if (!ctx || EVP_DigestInit_ex(ctx.get(), EVP_md5(), nullptr) != 1 ||
        EVP_DigestUpdate(ctx.get(), udid.data(), udid.size()) != 1 ||
        EVP_DigestUpdate(ctx.get(), key.data(), key.size()) != 1 ||
        EVP_DigestFinal_ex(ctx.get(), digest, &length) != 1) {
        return {};
    }
    static constexpr char kHex[] = "0123456789abcdef";
    std::string hex;
    for (unsigned int i = 0; i < length; ++i) {
        hex += kHex[digest[i] >> 4];
        hex += kHex[digest[i] & 0x0F];
    }
    return hex;
}

std::string BuildReportBody(const ReportFields& f) {
    constexpr char kPattern[] =
        "type=%.*s&device_model=d&os_ver=o&os_name=%.*s&mac_addr=%.*s&udid=%.*s&app_ver=1.0.0"
        "&network=wifi&platform_tag=flash_launch&sign=%.*s";
    char body[1024];
    const auto len = [](std::string_view s) { return static_cast<int>(s.size()); };
    // An empty view may carry no pointer at all.
    const auto str = [](std::string_view s) { return s.empty() ? "" : s.data(); };
    const int n = std::snprintf(body, sizeof body, kPattern, len(f.type), str(f.type),
                                len(f.osName), str(f.osName), len(f.macAddress), str(f.macAddress),
                                len(f.udid), str(f.udid), len(f.sign), str(f.sign));
    if (n < 0) return {};
    return std::string(body, std::min<std::size_t>(static_cast<std::size_t>(n), sizeof body - 1));
}
