// Without this the library speaks file, dict, gopher, smb and more: a
// configuration could name a local file as the package.
#include "net/WebProtocols.h"

void AllowOnlyWebProtocols(CURL* handle) {
    curl_easy_setopt(handle, CURLOPT_PROTOCOLS_STR, "http,https");
    curl_easy_setopt(handle, CURLOPT_REDIR_PROTOCOLS_STR, "http,https");
}
