// The messages the dialog exchanges with the host window (the close
// notification) and with the game (inbound notifications).
#pragma once

#include <array>
#include <cstdint>

#include "platform/CopyData.h"

class MainWindow;

inline constexpr std::size_t kCloseRecordSize = 528;
inline constexpr std::int64_t kCloseNotificationId = 1;  // dwData

// The close notification's record: int32 1, the UTF-16 text "1" in 260 zero-
// padded units, int32 1; little-endian, every byte defined.
std::array<unsigned char, kCloseRecordSize> BuildCloseRecord();

// Sends the close notification from `window` to host window `hostWindow` (its
// id is also the wParam). Nothing is sent for an id of 0 or below; failures
// are ignored.
void SendCloseNotification(MainWindow& window, std::int32_t hostWindow);

// The dialog's handler for an inbound message: logs it (see
// LogsInboundMessage), reads nothing, and answers 0 as an unhandled message
// does.
long OnWnNotifygame(const platform::CopyDataMessage& message);

// Whether the `count`-th inbound message of the run (counted from 1) gets a
// log line: each of the first kInboundMessagesLogged, then only the
// power-of-two counts, so a client that sends without pause cannot fill the
// log (at most 79 lines per run).
inline constexpr std::uint64_t kInboundMessagesLogged = 20;
bool LogsInboundMessage(std::uint64_t count);
