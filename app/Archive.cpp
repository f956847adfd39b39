// The archive layer over the engine's C interface.
#include "app/Archive.h"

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
    // Checked before the other entry points are looked up, so an engine of another version is
    // reported by its number, not by a missing name.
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
}

// Defined here because the header only declares SharedLibrary, and unique_ptr needs the complete
// type to delete it.
ArchiveEngineLibrary::~ArchiveEngineLibrary() = default;

void SevenZipExtractor::Extract(const std::string& archive, const std::string& directory) const {
    const auto destroy = api_.destroy;
    // Frees the handle on every way out, throws included; a null handle never reaches destroy.
    std::unique_ptr<krn_archive, decltype(destroy)> handle(api_.create(), destroy);
    if (!handle) throw ArchiveError("Out of memory");
    bool ok = api_.open(handle.get(), archive.c_str()) == KRN_OK;
    // Once a call fails, `ok` stays false and short-circuits the rest, so no further step runs
    // before the error text is read.
    for (const std::string& path : protected_) {
        ok = ok && api_.protect(handle.get(), path.c_str()) == KRN_OK;
    }
    if (!held_back_.empty()) ok = ok && api_.hold_back(handle.get(), held_back_.c_str()) == KRN_OK;
    if (!ok || api_.extract(handle.get(), directory.c_str()) != KRN_OK) {
        // The exception copies the text while the handle is alive; unwinding frees the handle
        // afterwards.
        throw ArchiveError(api_.error(handle.get()));
    }
}
