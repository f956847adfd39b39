// Fuzzes the reading of a package's list of files and of the installed
// record (the same format): any text gives a record or one reason, never a
// crash, and every name a record holds stays below the game directory and
// reads back the same after the record is written again, as does the
// package it names.
#include <cstddef>
#include <cstdint>
#include <string>

#include "FuzzCheck.h"
#include "app/InstalledRecord.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    const std::string text(reinterpret_cast<const char*>(data), size);
    std::string why;
    const std::optional<InstalledRecord> record = ParseRecord(text, why);
    Check(record.has_value() != !why.empty(), "either a record or one reason");
    if (!record) return 0;
    Check(!record->version.empty(), "a record has a version");
    for (const RecordedFile& file : record->files) {
        Check(IsGameName(file.name), "every name is a game name");
        Check(("/" + file.name + "/").find("/../") == std::string::npos, "no .. step");
        Check(file.name[0] != '/' && file.name.find('\\') == std::string::npos,
              "relative, no backslash");
        Check(file.isLink || file.sha256.size() == 64, "a file has its digest");
    }
    if (record->package) {
        Check(IsGameName(record->package->name) &&
                  record->package->name.find('/') == std::string::npos,
              "the package is a plain name");
        Check(record->package->sha256.size() == 64, "the package has its digest");
    }
    std::string again;
    const std::optional<InstalledRecord> reread = ParseRecord(RecordText(*record), again);
    Check(reread.has_value(), "a written record reads back");
    Check(reread->version == record->version && reread->from == record->from &&
              reread->files == record->files && reread->package == record->package,
          "a written record reads back the same");
    return 0;
}
