// The signature of an event report and the report body it travels in.
#pragma once

#include <string>
#include <string_view>

// MD5 of `udid` followed directly by `key`, as 32 lower-case hexadecimal
// digits; empty if the digest cannot be computed.
std::string ReportSignature(std::string_view udid, std::string_view key);

struct ReportFields {
    std::string_view type;
    std::string_view osName;
    std::string_view macAddress;
    std::string_view udid;
    std::string_view sign;
};

// The form-style body, values put in unescaped, cut to 1023 bytes.
std::string BuildReportBody(const ReportFields& fields);
