// The close notification record and the inbound message handler.
#include "app/HostMessages.h"

#include "app/MainWindow.h"
#include "log/Log.h"

namespace {

void PutInt32(unsigned char* out, std::int32_t value) {
    const auto bits = static_cast<std::uint32_t>(value);
    for (int i = 0; i < 4; ++i) {
        out[i] = static_cast<unsigned char>(bits >> (8 * i));
    }
}

}  // namespace

std::array<unsigned char, kCloseRecordSize> BuildCloseRecord() {
    std::array<unsigned char, kCloseRecordSize> record{};
    PutInt32(&record[0], 1);
    // The text "1" as UTF-16LE; the rest of the 260 units stay zero.
    record[4] = '1';
    record[5] = 0;
    PutInt32(&record[524], 1);
    return record;
}

void SendCloseNotification(MainWindow& window, std::int32_t hostWindow) {
    if (hostWindow <= 0) {
        return;
    }
    const auto record = BuildCloseRecord();
    window.SendCopyData(hostWindow, hostWindow, kCloseNotificationId, record);
}

bool LogsInboundMessage(std::uint64_t count) {
    return count <= kInboundMessagesLogged || (count & (count - 1)) == 0;
}

long OnWnNotifygame(const platform::CopyDataMessage&) {
    // Messages arrive on the UI thread only.
    static std::uint64_t received = 0;
    ++received;
    if (received <= kInboundMessagesLogged) {
        LOGI("OnWnNotifygame ");
    } else if (LogsInboundMessage(received)) {
        LOGI("OnWnNotifygame  repeated, messages so far:" << received);
    }
    return 0;
}
