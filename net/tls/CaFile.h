// A deployment's own CA file as the one trust anchor of an https transfer,
// with the same checks on every system: the chain against the file, the host
// against the names the certificate gives (DNS names and IP addresses). One
// backend file per TLS library of libcurl, as for the digests.
#pragma once

#include <array>
#include <cstddef>
#include <string>

namespace tls {

// The transfer's libcurl handle is a `void*` here (what libcurl's CURL is), so
// that no header of net/ carries libcurl's.

// What a check during the transfer needs; it must outlive the transfer.
struct CaFileCheck {
    void* handle = nullptr;
    // The URL's host as an address (4 or 16 bytes) when it is an IP address.
    std::array<unsigned char, 16> address{};
    std::size_t addressLength = 0;
};

// Makes `caFile` the trust anchor of the coming transfer to `url` on `handle`,
// and adds what this TLS library leaves out when it verifies against a file.
void TrustCaFile(void* handle, const std::string& url, const std::string& caFile,
                 CaFileCheck& check);

}  // namespace tls
