// The archive layer over the engine's C interface.
#include "app/Archive.h"

#include <chrono>
#include <condition_variable>
#include <mutex>
#include <thread>

#include "platform/SharedLibrary.h"

namespace {

template <typename Fn>
Fn Resolve(const platform::SharedLibrary& library, const char* name) {
    void* address = library.Symbol(name);
    if (address == nullptr)
        throw ArchiveError(std::string("Not an archive engine: missing ") + name);
    // Nothing checks the cast: Fn has to match the signature the library exports under `name`, or
    // a call through the pointer is undefined behaviour.
    return reinterpret_cast<Fn>(address);
}

}  // namespace

ArchiveEngineLibrary::ArchiveEngineLibrary(const std::wstring& path) {
    std::string why;
    library_ = platform::SharedLibrary::Load(path, why);
    if (!library_) throw ArchiveError("Cannot load the archive engine: " + why);
    const auto version = Resolve<krn_engine_version_fn>(*library_, "krn_engine_version");
    if (version() != KRN_ENGINE_VERSION) {
        throw ArchiveError("Archive engine version " + std::to_string(version()) +
                           " is not the expected " + std::to_string(KRN_ENGINE_VERSION));
    }
    api_.create = Resolve<krn_archive_new_fn>(*library_, "krn_archive_new");
    api_.open = Resolve<krn_archive_open_fn>(*library_, "krn_archive_open");
    api_.protect = Resolve<krn_archive_protect_fn>(*library_, "krn_archive_protect");
    api_.hold_back = Resolve<krn_archive_hold_back_fn>(*library_, "krn_archive_hold_back");
    api_.extract = Resolve<krn_archive_extract_fn>(*library_, "krn_archive_extract");
    api_.error = Resolve<krn_archive_error_fn>(*library_, "krn_archive_error");
    api_.destroy = Resolve<krn_archive_free_fn>(*library_, "krn_archive_free");
    api_.stage = Resolve<krn_archive_stage_fn>(*library_, "krn_archive_stage");
    api_.progress = Resolve<krn_archive_progress_fn>(*library_, "krn_archive_progress");
    api_.written_count =
        Resolve<krn_archive_written_count_fn>(*library_, "krn_archive_written_count");
    api_.written = Resolve<krn_archive_written_fn>(*library_, "krn_archive_written");
}

// Defined here because the header only declares SharedLibrary, and unique_ptr needs the complete
// type to delete it.
ArchiveEngineLibrary::~ArchiveEngineLibrary() = default;

namespace {

std::string Hex(const unsigned char* bytes, std::size_t size) {
    static constexpr char kDigits[] = "0123456789abcdef";
    std::string text;
    for (std::size_t i = 0; i < size; ++i) {
        text += kDigits[bytes[i] >> 4];
        text += kDigits[bytes[i] & 15];
    }
    return text;
}

// Copies the engine's counts into `progress` every 100 ms while it lives.
class ProgressCopier {
public:
    ProgressCopier(krn_archive_progress_fn read, const krn_archive* handle,
                   UnpackProgress* progress)
        : read_(read), handle_(handle), progress_(progress) {
        if (progress_ != nullptr) thread_ = std::thread([this] { Run(); });
    }
    ~ProgressCopier() {
        if (!thread_.joinable()) return;
        {
            std::lock_guard lock(mutex_);
            done_ = true;
        }
        wake_.notify_one();
        thread_.join();
        Copy();
    }
    ProgressCopier(const ProgressCopier&) = delete;
    ProgressCopier& operator=(const ProgressCopier&) = delete;

private:
    void Copy() {
        unsigned long long written = 0;
        unsigned long long total = 0;
        read_(handle_, &written, &total);
        progress_->total = total;
        progress_->written = written;
    }
    void Run() {
        std::unique_lock lock(mutex_);
        while (!wake_.wait_for(lock, std::chrono::milliseconds(100), [this] { return done_; })) {
            Copy();
        }
    }

    krn_archive_progress_fn read_;
    const krn_archive* handle_;
    UnpackProgress* progress_;
    std::mutex mutex_;
    std::condition_variable wake_;
    bool done_ = false;
    std::thread thread_;
};

}  // namespace

std::vector<WrittenFile> SevenZipExtractor::Extract(const std::string& archive,
                                                    const std::string& directory) const {
    const auto destroy = api_.destroy;
    std::unique_ptr<krn_archive, decltype(destroy)> handle(api_.create(), destroy);
    if (!handle) throw ArchiveError("Out of memory");
    bool ok = api_.open(handle.get(), archive.c_str()) == KRN_OK;
    for (const std::string& path : protected_) {
        ok = ok && api_.protect(handle.get(), path.c_str()) == KRN_OK;
    }
    if (!held_back_.empty()) ok = ok && api_.hold_back(handle.get(), held_back_.c_str()) == KRN_OK;
    if (!stage_suffix_.empty()) {
        ok = ok && api_.stage(handle.get(), stage_suffix_.c_str()) == KRN_OK;
    }
    if (ok) {
        ProgressCopier copier(api_.progress, handle.get(), progress_);
        ok = api_.extract(handle.get(), directory.c_str()) == KRN_OK;
    }
    if (!ok) throw ArchiveError(api_.error(handle.get()));
    std::vector<WrittenFile> written;
    const unsigned long count = api_.written_count(handle.get());
    for (unsigned long i = 0; i < count; ++i) {
        const char* name = nullptr;
        int isLink = 0;
        unsigned long long size = 0;
        unsigned char digest[32];
        if (api_.written(handle.get(), i, &name, &isLink, &size, digest) != KRN_OK) continue;
        written.push_back({name, isLink != 0, size, Hex(digest, sizeof digest)});
    }
    return written;
}
