// TransferErrorText: libcurl's own words for a result code.
#include "net/TransferError.h"

#include <curl/curl.h>

std::string TransferErrorText(int code) { return curl_easy_strerror(static_cast<CURLcode>(code)); }
