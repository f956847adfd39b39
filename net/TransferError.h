// The text of a transfer's result code, for a log line or a message.
#pragma once

#include <string>

// libcurl's own description of `code` (a result of DownloadEngine's
// transfers), e.g. "Couldn't connect to server".
std::string TransferErrorText(int code);
