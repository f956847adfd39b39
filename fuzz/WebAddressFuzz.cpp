// Fuzzes the address reader: whatever it gives an origin has one spelling
// only (reading the origin again gives itself), holds no credentials,
// backslash or space, and an http(s) address always has a host.
#include <cstddef>
#include <cstdint>
#include <string>

#include "FuzzCheck.h"
#include "app/WebAddress.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    const std::string text(reinterpret_cast<const char*>(data), size);
    const auto address = ParseWebAddress(text);
    if (!address) {
        Check(OriginOf(text).empty(), "no address, no origin");
        return 0;
    }
    const bool web = address->scheme == "http" || address->scheme == "https";
    Check(!web || !address->host.empty(), "an http(s) address has a host");
    const std::string origin = address->Origin();
    Check(origin == OriginOf(text), "OriginOf agrees with the parts");
    if (origin.empty()) return 0;
    Check(origin.find_first_of("@\\ \t\r\n") == std::string::npos, "an origin is plain");
    Check(OriginOf(origin) == origin, "an origin reads as itself");
    Check(OriginOf(origin + "/x?y#z") == origin, "path, query and fragment do not change it");
    return 0;
}
