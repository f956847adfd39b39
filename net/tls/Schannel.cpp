// The deployment's CA file with libcurl on Schannel. Given a CA file, libcurl
// checks the chain itself (Schannel's own check knows only the system's
// store), and two things then differ from the other systems:
// - its host check compares the host with the certificate's DNS names only,
//   so an https address by IP address never passes, whatever the certificate
//   says: for such a host this file checks the certificate's IP addresses
//   instead, before the request is sent;
// - it asks for the revocation state of every certificate of the chain, and a
//   private CA rarely publishes a revocation list: as for every transfer
//   (SchannelSystem.cpp), a missing or unreachable list is let pass, a
//   certificate a reachable list names is still refused.
#include <winsock2.h>
#include <ws2tcpip.h>
// The certificate and security headers need the system's types first.
#include <windows.h>

#include <wincrypt.h>
#define SECURITY_WIN32
#include <schannel.h>
#include <security.h>

#include <curl/curl.h>

#include <cstring>
#include <memory>

#include "net/tls/CaFile.h"

namespace {

struct UrlFree {
    void operator()(CURLU* url) const { curl_url_cleanup(url); }
};
struct TextFree {
    void operator()(char* text) const { curl_free(text); }
};
using Text = std::unique_ptr<char, TextFree>;

Text UrlPart(CURLU* url, CURLUPart part) {
    char* text = nullptr;
    if (curl_url_get(url, part, &text, 0) != CURLUE_OK) return nullptr;
    return Text(text);
}

// The host of an https URL as the bytes of its IPv4 or IPv6 address; 0 when
// the URL is not https or names its host otherwise.
std::size_t HttpsHostAddress(const char* text, std::array<unsigned char, 16>& address) {
    std::unique_ptr<CURLU, UrlFree> url(curl_url());
    if (!url || curl_url_set(url.get(), CURLUPART_URL, text, 0) != CURLUE_OK) return 0;
    const Text scheme = UrlPart(url.get(), CURLUPART_SCHEME);
    const Text host = UrlPart(url.get(), CURLUPART_HOST);
    if (!scheme || !host || std::strcmp(scheme.get(), "https") != 0) return 0;
    std::string name = host.get();
    if (inet_pton(AF_INET, name.c_str(), address.data()) == 1) return 4;
    // libcurl gives an IPv6 host in brackets.
    if (name.size() > 2 && name.front() == '[' && name.back() == ']') {
        name = name.substr(1, name.size() - 2);
        if (inet_pton(AF_INET6, name.c_str(), address.data()) == 1) return 16;
    }
    return 0;
}

// True when the certificate's subject alternative names hold this address.
bool CertificateNamesAddress(PCCERT_CONTEXT certificate, const unsigned char* address,
                             std::size_t length) {
    const CERT_INFO* info = certificate->pCertInfo;
    const CERT_EXTENSION* extension =
        CertFindExtension(szOID_SUBJECT_ALT_NAME2, info->cExtension, info->rgExtension);
    if (extension == nullptr) return false;
    CERT_ALT_NAME_INFO* names = nullptr;
    DWORD size = 0;
    if (!CryptDecodeObjectEx(X509_ASN_ENCODING, X509_ALTERNATE_NAME, extension->Value.pbData,
                             extension->Value.cbData, CRYPT_DECODE_ALLOC_FLAG, nullptr, &names,
                             &size)) {
        return false;
    }
    bool named = false;
    for (DWORD i = 0; i < names->cAltEntry && !named; ++i) {
        const CERT_ALT_NAME_ENTRY& entry = names->rgAltEntry[i];
        named = entry.dwAltNameChoice == CERT_ALT_NAME_IP_ADDRESS &&
                entry.IPAddress.cbData == length &&
                std::memcmp(entry.IPAddress.pbData, address, length) == 0;
    }
    LocalFree(names);
    return named;
}

// Runs once the connection stands, its handshake and chain check done, before
// a byte of the request is sent: a certificate that does not name the
// address ends the transfer (CURLE_ABORTED_BY_CALLBACK).
int CheckAddressNamed(void* user, char*, char*, int, int) {
    const auto& check = *static_cast<const tls::CaFileCheck*>(user);
    // No redirect is followed; should one ever be, its host is checked too.
    const char* effective = nullptr;
    std::array<unsigned char, 16> address{};
    if (curl_easy_getinfo(check.handle, CURLINFO_EFFECTIVE_URL, &effective) != CURLE_OK ||
        effective == nullptr || HttpsHostAddress(effective, address) != check.addressLength ||
        std::memcmp(address.data(), check.address.data(), check.addressLength) != 0) {
        return CURL_PREREQFUNC_ABORT;
    }
    curl_tlssessioninfo* session = nullptr;
    if (curl_easy_getinfo(check.handle, CURLINFO_TLS_SSL_PTR, &session) != CURLE_OK ||
        session == nullptr || session->backend != CURLSSLBACKEND_SCHANNEL ||
        session->internals == nullptr) {
        return CURL_PREREQFUNC_ABORT;
    }
    PCCERT_CONTEXT certificate = nullptr;
    if (QueryContextAttributesW(static_cast<CtxtHandle*>(session->internals),
                                SECPKG_ATTR_REMOTE_CERT_CONTEXT, &certificate) != SEC_E_OK ||
        certificate == nullptr) {
        return CURL_PREREQFUNC_ABORT;
    }
    const bool named =
        CertificateNamesAddress(certificate, check.address.data(), check.addressLength);
    CertFreeCertificateContext(certificate);
    return named ? CURL_PREREQFUNC_OK : CURL_PREREQFUNC_ABORT;
}

}  // namespace

namespace tls {

void TrustCaFile(void* handle, const std::string& url, const std::string& caFile,
                 CaFileCheck& check) {
    // Best-effort revocation, as for every transfer (SchannelSystem.cpp).
    curl_easy_setopt(handle, CURLOPT_CAINFO, caFile.c_str());
    check.handle = handle;
    check.addressLength = HttpsHostAddress(url.c_str(), check.address);
    if (check.addressLength == 0) return;
    // libcurl's own host check would refuse every address; the chain check
    // stays libcurl's (CURLOPT_SSL_VERIFYPEER is never touched).
    curl_easy_setopt(handle, CURLOPT_SSL_VERIFYHOST, 0L);
    curl_easy_setopt(handle, CURLOPT_PREREQFUNCTION, CheckAddressNamed);
    curl_easy_setopt(handle, CURLOPT_PREREQDATA, &check);
}

}  // namespace tls
