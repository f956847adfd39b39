// The text of a transfer's result code, for a log line or a message, and
// whether trying the same transfer again may go better.
#pragma once

#include <string>

// libcurl's own description of `code` (a result of DownloadEngine's
// transfers), e.g. "Couldn't connect to server".
std::string TransferErrorText(int code);

// True for what a network does on its own and may not do next time: no
// connection, a broken or stalled one, a timed-out name look-up. False for
// success and for what would only happen again: a refused scheme or address,
// a certificate that does not verify, a file that cannot be written.
bool TransientTransferFailure(int code);
