// The deployment's CA file with libcurl on OpenSSL: the library checks the
// chain against the file and the host against the certificate's DNS names and
// IP addresses itself.
#include "net/tls/CaFile.h"

#include <curl/curl.h>

namespace tls {

void TrustCaFile(void* handle, const std::string&, const std::string& caFile, CaFileCheck&) {
    curl_easy_setopt(handle, CURLOPT_CAINFO, caFile.c_str());
}

}  // namespace tls

namespace tls {

// libcurl reads http_proxy, https_proxy and no_proxy itself; revocation
// stays as OpenSSL checks it (not at all without a list given).
void UseSystemSettings(void*, const std::string&) {}

}  // namespace tls
