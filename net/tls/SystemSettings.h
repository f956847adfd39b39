// What the system's own network settings add to every transfer, whatever its
// address: on Windows the revocation check that lets an unreachable list pass
// and the user's proxy (the environment's proxy variables are never read
// there); on Linux nothing (libcurl reads the proxy variables
// of the environment itself). One backend file per TLS library of libcurl.
#pragma once

#include <string>

namespace tls {

// `handle` is the transfer's libcurl handle (a `void*`, as in CaFile.h).
void UseSystemSettings(void* handle, const std::string& url);

}  // namespace tls
