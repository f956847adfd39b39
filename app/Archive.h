// The launcher's side of the archive engine: load the engine from a file,
// create a 7z extractor on it, extract an archive into a directory. Every
// failure raises ArchiveError carrying the engine's (or the loader's) text.
#pragma once

#include <atomic>
#include <cstdint>
#include <functional>
#include <memory>
#include <stdexcept>
#include <string>
#include <vector>

#include "engine/ArchiveEngine.h"

namespace platform {
class SharedLibrary;
}

class ArchiveError : public std::runtime_error {
public:
    using std::runtime_error::runtime_error;
};

// The engine library, loaded for as long as the object lives.
class ArchiveEngineLibrary {
public:
    explicit ArchiveEngineLibrary(const std::wstring& path);
    ~ArchiveEngineLibrary();
    ArchiveEngineLibrary(const ArchiveEngineLibrary&) = delete;
    ArchiveEngineLibrary& operator=(const ArchiveEngineLibrary&) = delete;

private:
    friend class SevenZipExtractor;
    struct Api {
        krn_archive_new_fn create;
        krn_archive_open_fn open;
        krn_archive_protect_fn protect;
        krn_archive_hold_back_fn hold_back;
        krn_archive_extract_fn extract;
        krn_archive_error_fn error;
        krn_archive_free_fn destroy;
        krn_archive_stage_fn stage;
        krn_archive_progress_fn progress;
        krn_archive_written_count_fn written_count;
        krn_archive_written_fn written;
    };
    std::unique_ptr<platform::SharedLibrary> library_;
    Api api_{};
};

// One file or link an extraction wrote, as the engine saw its data.
struct WrittenFile {
    std::string name;  // relative to the target directory, UTF-8, '/' between steps
    bool isLink = false;
    std::uint64_t size = 0;
    std::string sha256;  // 64 lower-case hex digits
};

// Bytes of file data written so far and the total the archive declares (0
// until every entry was checked), as one extraction goes on.
struct UnpackProgress {
    std::atomic<std::uint64_t> written{0};
    std::atomic<std::uint64_t> total{0};
};

// Extracts 7z archives with an engine that must outlive it.
class SevenZipExtractor {
public:
    explicit SevenZipExtractor(const ArchiveEngineLibrary& engine) : api_(engine.api_) {}

    // No entry may replace `path` (file-system bytes, relative to the current
    // directory) or land below it: the launcher's own files.
    void Protect(std::string path) {
        if (!path.empty()) protected_.push_back(std::move(path));
    }
    // The entry `name` (relative to the target directory) appears only once
    // every other entry was extracted.
    void HoldBack(std::string name) { held_back_ = std::move(name); }
    // Every file and link is written beside its place as its name followed by
    // `suffix`; nothing installed is replaced (see the engine's interface).
    void Stage(std::string suffix) { stage_suffix_ = std::move(suffix); }
    // The extraction's byte counts are copied into `progress` while it runs.
    void FollowProgress(UnpackProgress* progress) { progress_ = progress; }

    // Extracts all of `archive` below `directory` (created when missing);
    // existing files of the same names are replaced. Both are file-system
    // bytes, the ones the download used: no code set can lose or change them.
    // Returns every file and link it wrote.
    std::vector<WrittenFile> Extract(const std::string& archive,
                                     const std::string& directory) const;

private:
    ArchiveEngineLibrary::Api api_;
    std::vector<std::string> protected_;
    std::string held_back_;
    std::string stage_suffix_;
    UnpackProgress* progress_ = nullptr;
};
