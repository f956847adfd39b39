// Shortcuts on Windows: shell links (.lnk) written through IShellLinkW and
// IPersistFile. The system has no menu-entry file format of its own apart
// from links, and starts a link without asking, so there is nothing to trust.
#include "platform/Shortcut.h"

#include <objbase.h>
#include <objidl.h>
#include <shlobj.h>
#include <windows.h>

namespace platform {
namespace {

// COM for the calling thread for the life of one call. A thread that already
// runs COM in another model keeps it; the shell link object works in both.
class ComScope {
public:
    ComScope() : result_(CoInitializeEx(nullptr, COINIT_APARTMENTTHREADED)) {}
    ~ComScope() {
        if (SUCCEEDED(result_)) CoUninitialize();
    }
    ComScope(const ComScope&) = delete;
    ComScope& operator=(const ComScope&) = delete;
    bool usable() const { return SUCCEEDED(result_) || result_ == RPC_E_CHANGED_MODE; }

private:
    HRESULT result_;
};

template <typename T>
class ComPtr {
public:
    ComPtr() = default;
    ~ComPtr() {
        if (p_ != nullptr) p_->Release();
    }
    ComPtr(const ComPtr&) = delete;
    ComPtr& operator=(const ComPtr&) = delete;
    T* operator->() const { return p_; }
    T** out() { return &p_; }
    void** out_void() { return reinterpret_cast<void**>(&p_); }

private:
    T* p_ = nullptr;
};

bool WriteLink(const std::wstring& link_path, const std::wstring& target,
               const std::wstring& working_directory, const std::wstring& description) {
    if (link_path.empty() || target.empty()) return false;
    ComScope com;
    if (!com.usable()) return false;
    ComPtr<IShellLinkW> link;
    if (FAILED(CoCreateInstance(CLSID_ShellLink, nullptr, CLSCTX_INPROC_SERVER, IID_IShellLinkW,
                                link.out_void()))) {
        return false;
    }
    if (FAILED(link->SetPath(target.c_str())) ||
        FAILED(link->SetWorkingDirectory(working_directory.c_str()))) {
        return false;
    }
    if (!description.empty() && FAILED(link->SetDescription(description.c_str()))) return false;
    ComPtr<IPersistFile> file;
    if (FAILED(link->QueryInterface(IID_IPersistFile, file.out_void()))) return false;
    return SUCCEEDED(file->Save(link_path.c_str(), TRUE));
}

}  // namespace

std::wstring ShortcutPath(const std::wstring& folder, const std::wstring& name) {
    return folder + L"\\" + name + L".lnk";
}

// `icon` names an icon of the Linux desktops' icon theme; a Windows link shows
// its target's own icon, which is the launcher's.
bool CreateShortcut(const std::wstring& link_path, const std::wstring& target,
                    const std::wstring& working_directory, const std::wstring& /*icon*/) {
    return WriteLink(link_path, target, working_directory, L"");
}

bool CreateMenuEntry(const std::wstring& entry_path, const std::wstring& name,
                     const std::wstring& target, const std::wstring& working_directory,
                     const std::wstring& /*icon*/) {
    return WriteLink(entry_path, target, working_directory, name);
}

bool TrustShortcut(const std::wstring& /*link_path*/) { return false; }

}  // namespace platform
