// Every transfer of the launcher speaks HTTP or HTTPS only.
#pragma once

#include <curl/curl.h>

// Limits `handle` and any redirect it might follow to http and https; another
// scheme ends the transfer with CURLE_UNSUPPORTED_PROTOCOL.
void AllowOnlyWebProtocols(CURL* handle);
