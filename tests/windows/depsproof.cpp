// Shows under Wine that the cross-built libraries of the Windows build work:
// libcurl (Schannel) downloads from a server on 127.0.0.1, libarchive
// unpacks a 7z made by 7zz, and BCrypt computes the MD5 that signs reports.
//
// depsproof <http base> <https port> <CA file> <other CA file> <work dir> <key>
// The work dir holds packages.txt (the 7z files the server has under
// /package/) and manifest.txt (md5sum output for the files packed in each);
// they are unpacked into <work dir>\out\<package>. Prints one line per check and
// "N passed, N failed" last; exits 1 when a check failed.
#include <windows.h>

#include <bcrypt.h>

#include <archive.h>
#include <archive_entry.h>
#include <curl/curl.h>

#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <memory>
#include <optional>
#include <sstream>
#include <string>
#include <string_view>
#include <vector>

namespace {

int g_passed = 0;
int g_failed = 0;

void Check(bool ok, const std::string& name, const std::string& detail = {}) {
    (ok ? g_passed : g_failed)++;
    std::printf("%s %s%s%s\n", ok ? "ok  " : "FAIL", name.c_str(), detail.empty() ? "" : ": ",
                detail.c_str());
    std::fflush(stdout);
}

std::wstring Widen(std::string_view utf8) {
    int n = MultiByteToWideChar(CP_UTF8, 0, utf8.data(), int(utf8.size()), nullptr, 0);
    std::wstring out(size_t(n), L'\0');
    MultiByteToWideChar(CP_UTF8, 0, utf8.data(), int(utf8.size()), out.data(), n);
    return out;
}

// MD5 through the system's own hashing (BCrypt), fed in pieces.
class Md5 {
public:
    Md5() {
        if (BCryptOpenAlgorithmProvider(&alg_, BCRYPT_MD5_ALGORITHM, nullptr, 0) < 0) {
            alg_ = nullptr;
            return;
        }
        if (BCryptCreateHash(alg_, &hash_, nullptr, 0, nullptr, 0, 0) < 0) hash_ = nullptr;
    }
    ~Md5() {
        if (hash_) BCryptDestroyHash(hash_);
        if (alg_) BCryptCloseAlgorithmProvider(alg_, 0);
    }
    Md5(const Md5&) = delete;
    Md5& operator=(const Md5&) = delete;

    bool Update(const void* data, size_t size) {
        return hash_ && BCryptHashData(hash_, PUCHAR(data), ULONG(size), 0) >= 0;
    }
    std::optional<std::string> HexDigest() {
        unsigned char digest[16];
        if (!hash_ || BCryptFinishHash(hash_, digest, sizeof digest, 0) < 0) return std::nullopt;
        static const char kHex[] = "0123456789abcdef";
        std::string hex;
        for (unsigned char b : digest) {
            hex += kHex[b >> 4];
            hex += kHex[b & 15];
        }
        return hex;
    }

private:
    BCRYPT_ALG_HANDLE alg_ = nullptr;
    BCRYPT_HASH_HANDLE hash_ = nullptr;
};

std::string Md5Of(std::string_view data) {
    Md5 md5;
    md5.Update(data.data(), data.size());
    return md5.HexDigest().value_or("(BCrypt failed)");
}

std::optional<std::string> Md5OfFile(const std::wstring& path) {
    std::unique_ptr<FILE, decltype(&std::fclose)> f(_wfopen(path.c_str(), L"rb"), &std::fclose);
    if (!f) return std::nullopt;
    Md5 md5;
    char buf[65536];
    size_t n;
    while ((n = std::fread(buf, 1, sizeof buf, f.get())) > 0) md5.Update(buf, n);
    return md5.HexDigest();
}

struct Transfer {
    CURLcode code = CURLE_OK;
    long status = 0;
    std::string body;
    std::string error;
};

size_t Append(char* data, size_t size, size_t count, void* target) {
    static_cast<std::string*>(target)->append(data, size * count);
    return size * count;
}

// GET, or POST when `post` is given; `ca_file` verifies an HTTPS peer.
// `resolve` ("host:port:127.0.0.1") pins a name to the loopback address.
Transfer Fetch(const std::string& url, const std::optional<std::string>& post = {},
               const std::string& ca_file = {}, const std::string& resolve = {}) {
    Transfer t;
    std::unique_ptr<CURL, decltype(&curl_easy_cleanup)> curl(curl_easy_init(), &curl_easy_cleanup);
    char errbuf[CURL_ERROR_SIZE] = "";
    curl_easy_setopt(curl.get(), CURLOPT_URL, url.c_str());
    curl_easy_setopt(curl.get(), CURLOPT_WRITEFUNCTION, &Append);
    curl_easy_setopt(curl.get(), CURLOPT_WRITEDATA, &t.body);
    curl_easy_setopt(curl.get(), CURLOPT_ERRORBUFFER, errbuf);
    curl_easy_setopt(curl.get(), CURLOPT_FAILONERROR, 1L);
    curl_easy_setopt(curl.get(), CURLOPT_CONNECTTIMEOUT, 10L);
    curl_easy_setopt(curl.get(), CURLOPT_TIMEOUT, 60L);
    if (post) curl_easy_setopt(curl.get(), CURLOPT_POSTFIELDS, post->c_str());
    if (!ca_file.empty()) curl_easy_setopt(curl.get(), CURLOPT_CAINFO, ca_file.c_str());
    std::unique_ptr<curl_slist, decltype(&curl_slist_free_all)> pins(nullptr, &curl_slist_free_all);
    if (!resolve.empty()) {
        pins.reset(curl_slist_append(nullptr, resolve.c_str()));
        curl_easy_setopt(curl.get(), CURLOPT_RESOLVE, pins.get());
    }
    t.code = curl_easy_perform(curl.get());
    curl_easy_getinfo(curl.get(), CURLINFO_RESPONSE_CODE, &t.status);
    t.error = errbuf[0] ? errbuf : curl_easy_strerror(t.code);
    return t;
}

// A relative name without "..", drive or stream parts.
bool StaysInside(const std::wstring& name) {
    if (name.empty() || name.front() == L'/' || name.front() == L'\\') return false;
    if (name.find(L':') != std::wstring::npos) return false;
    size_t start = 0;
    while (start <= name.size()) {
        size_t end = name.find_first_of(L"/\\", start);
        if (end == std::wstring::npos) end = name.size();
        if (name.compare(start, end - start, L"..") == 0) return false;
        start = end + 1;
    }
    return true;
}

// Unpacks the 7z held in `data` under `dir`; refuses entries that would
// leave it. Returns the error text, empty on success.
std::string Unpack(const std::string& data, const std::wstring& dir) {
    using Reader = std::unique_ptr<archive, decltype(&archive_read_free)>;
    using Writer = std::unique_ptr<archive, decltype(&archive_write_free)>;
    Reader in(archive_read_new(), &archive_read_free);
    Writer out(archive_write_disk_new(), &archive_write_free);
    archive_read_support_format_7zip(in.get());
    archive_read_support_filter_all(in.get());
    archive_write_disk_set_options(out.get(), ARCHIVE_EXTRACT_SECURE_NODOTDOT |
                                                  ARCHIVE_EXTRACT_SECURE_SYMLINKS |
                                                  ARCHIVE_EXTRACT_SECURE_NOABSOLUTEPATHS);
    if (archive_read_open_memory(in.get(), data.data(), data.size()) != ARCHIVE_OK)
        return archive_error_string(in.get());
    archive_entry* entry;
    int r;
    while ((r = archive_read_next_header(in.get(), &entry)) == ARCHIVE_OK) {
        const wchar_t* name = archive_entry_pathname_w(entry);
        if (!name) return "an entry without a name";
        std::wstring inside(name);
        if (!StaysInside(inside)) return "an entry leaving the target directory";
        archive_entry_copy_pathname_w(entry, (dir + L"\\" + inside).c_str());
        if (archive_write_header(out.get(), entry) != ARCHIVE_OK)
            return archive_error_string(out.get());
        const void* block;
        size_t size;
        la_int64_t offset;
        while ((r = archive_read_data_block(in.get(), &block, &size, &offset)) == ARCHIVE_OK) {
            if (archive_write_data_block(out.get(), block, size, offset) != ARCHIVE_OK)
                return archive_error_string(out.get());
        }
        if (r != ARCHIVE_EOF) return archive_error_string(in.get());
        if (archive_write_finish_entry(out.get()) != ARCHIVE_OK)
            return archive_error_string(out.get());
    }
    if (r != ARCHIVE_EOF) {
        const char* e = archive_error_string(in.get());
        return e ? e : "unreadable archive";
    }
    return {};
}

void CheckLibraries() {
    const curl_version_info_data* v = curl_version_info(CURLVERSION_NOW);
    std::string ssl = v->ssl_version ? v->ssl_version : "";
    bool http = false, https = false;
    for (const char* const* p = v->protocols; *p; ++p) {
        http |= std::string_view(*p) == "http";
        https |= std::string_view(*p) == "https";
    }
    Check(ssl.find("Schannel") != std::string::npos && http && https,
          "libcurl speaks http and https through Schannel", std::string(v->version) + ", " + ssl);
    Check(std::string_view(archive_version_details()).find("liblzma") != std::string_view::npos,
          "libarchive is built with liblzma", archive_version_details());
}

void CheckMd5() {
    // RFC 1321's own test suite.
    const struct {
        std::string_view text, md5;
    } cases[] = {
        {"", "d41d8cd98f00b204e9800998ecf8427e"},
        {"abc", "900150983cd24fb0d6963f7d28e17f72"},
        {"message digest", "f96b697d7cb7938d525a2f31aaf161d0"},
        {"12345678901234567890123456789012345678901234567890123456789012345678901234567890",
         "57edf4a22be3c955ac49da2e2107b67a"},
    };
    for (const auto& c : cases) {
        std::string got = Md5Of(c.text);
        Check(got == c.md5, "BCrypt MD5 of \"" + std::string(c.text.substr(0, 16)) + "\"", got);
    }
}

// Lines "md5  relative/path" as md5sum writes them.
std::vector<std::pair<std::string, std::string>> ReadManifest(const std::wstring& path) {
    std::vector<std::pair<std::string, std::string>> files;
    std::ifstream in(path.c_str());
    std::string line;
    while (std::getline(in, line)) {
        if (line.size() > 34) files.emplace_back(line.substr(0, 32), line.substr(34));
    }
    return files;
}

std::vector<std::string> ReadLines(const std::wstring& path) {
    std::vector<std::string> lines;
    std::ifstream in(path.c_str());
    std::string line;
    while (std::getline(in, line))
        if (!line.empty()) lines.push_back(line);
    return lines;
}

// Each package of packages.txt (one per compression method) is downloaded,
// unpacked into out\<package>, and every file of the manifest compared.
void CheckPackages(const std::string& http, const std::wstring& work) {
    auto manifest = ReadManifest(work + L"\\manifest.txt");
    auto packages = ReadLines(work + L"\\packages.txt");
    Check(!manifest.empty() && !packages.empty(), "fixture lists read");
    std::string sample;
    for (const std::string& package : packages) {
        Transfer t = Fetch(http + "/package/" + package);
        Check(t.code == CURLE_OK && t.status == 200, "download " + package,
              std::to_string(t.body.size()) + " bytes, " + t.error);
        if (t.code != CURLE_OK) continue;
        std::wstring out = work + L"\\out\\" + Widen(package);
        std::string error = Unpack(t.body, out);
        Check(error.empty(), "unpack " + package, error);
        int matching = 0;
        std::string mismatches;
        for (const auto& [md5, name] : manifest) {
            std::wstring path = out + L"\\" + Widen(name);
            for (auto& c : path)
                if (c == L'/') c = L'\\';
            auto got = Md5OfFile(path);
            if (got && *got == md5)
                ++matching;
            else
                mismatches += " " + name + "=" + got.value_or("missing");
        }
        Check(matching == int(manifest.size()), "content of " + package,
              std::to_string(matching) + "/" + std::to_string(manifest.size()) + mismatches);
        if (sample.empty()) sample = t.body;
    }
    if (sample.empty()) return;

    // Broken packages fail with an error and do not crash.
    const struct {
        const char* name;
        std::string data;
    } broken[] = {
        {"truncated 7z", sample.substr(0, sample.size() / 2)},
        {"7z signature only", sample.substr(0, 12)},
        {"not an archive", "this is plain text, not a package"},
    };
    for (const auto& b : broken) {
        std::string e = Unpack(b.data, work + L"\\broken");
        Check(!e.empty(), std::string(b.name) + " is refused", e);
    }
}

void CheckErrors(const std::string& http) {
    Transfer missing = Fetch(http + "/package/absent.7z");
    Check(missing.code == CURLE_HTTP_RETURNED_ERROR && missing.status == 404,
          "a missing file is an error", missing.error);
    // Nothing listens on port 1 of the loopback address.
    Transfer refused = Fetch("http://127.0.0.1:1/");
    Check(refused.code == CURLE_COULDNT_CONNECT, "a closed port is an error", refused.error);
}

std::string SignedReport(const std::string& udid, const std::string& key) {
    return "udid=" + udid + "&sign=" + Md5Of(udid + key);
}

// The report: udid and its signature MD5(udid + key); the server checks it.
// Over HTTPS the server's own certificate must verify through Schannel: with
// its CA file the report goes through, with another CA file it must fail.
// (Without a CA file libcurl leaves the check to Schannel itself, which Wine
// does not do; on Windows that path uses the system's root store.)
// libcurl 7.88 matches only DNS names of a certificate when it verifies with
// a CA file, so HTTPS goes to "localhost" pinned to 127.0.0.1.
void CheckReports(const std::string& http, int https_port, const std::string& ca,
                  const std::string& other_ca, const std::string& key) {
    Transfer plain = Fetch(http + "/log/log", SignedReport("proof-http", key));
    Check(plain.code == CURLE_OK && plain.body == "ok", "signed report over http", plain.error);

    const std::string https = "https://localhost:" + std::to_string(https_port) + "/log/log";
    const std::string pin = "localhost:" + std::to_string(https_port) + ":127.0.0.1";
    Transfer tls = Fetch(https, SignedReport("proof-https", key), ca, pin);
    Check(tls.code == CURLE_OK && tls.body == "ok", "signed report over https", tls.error);
    Transfer unknown = Fetch(https, SignedReport("proof-unverified", key), other_ca, pin);
    Check(unknown.code == CURLE_PEER_FAILED_VERIFICATION || unknown.code == CURLE_SSL_CACERT,
          "https with another CA is refused", unknown.error);
}

}  // namespace

int main(int argc, char** argv) {
    if (argc != 7) {
        std::fprintf(
            stderr, "usage: depsproof <http base> <https port> <CA> <other CA> <work dir> <key>\n");
        return 2;
    }
    std::string http = argv[1], ca = argv[3], other_ca = argv[4], key = argv[6];
    int https_port = std::atoi(argv[2]);
    std::wstring work = Widen(argv[5]);
    curl_global_init(CURL_GLOBAL_DEFAULT);

    CheckLibraries();
    CheckMd5();
    CheckPackages(http, work);
    CheckErrors(http);
    CheckReports(http, https_port, ca, other_ca, key);

    curl_global_cleanup();
    std::printf("%d passed, %d failed\n", g_passed, g_failed);
    return g_failed ? 1 : 0;
}
