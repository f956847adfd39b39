// Starting programs on Windows: CreateProcessW with one command line built
// from the argument vector (UTF-8, as every narrow path of the launcher); no
// handle of this process is inherited.
#include "platform/Process.h"

#include <windows.h>

#include <memory>
#include <optional>
#include <string>

#include "platform/CodePage.h"
#include "platform/CommandLine.h"

namespace platform {
namespace {

struct HandleCloser {
    void operator()(HANDLE h) const {
        if (h != nullptr && h != INVALID_HANDLE_VALUE) CloseHandle(h);
    }
};
using Handle = std::unique_ptr<void, HandleCloser>;

struct AttributeListDeleter {
    void operator()(LPPROC_THREAD_ATTRIBUTE_LIST list) const {
        DeleteProcThreadAttributeList(list);
        delete[] reinterpret_cast<char*>(list);
    }
};
using AttributeList = std::unique_ptr<_PROC_THREAD_ATTRIBUTE_LIST, AttributeListDeleter>;

// An attribute list that lets the child inherit exactly `handles`, however
// many other inheritable handles this process holds.
AttributeList InheritOnly(HANDLE* handles, std::size_t count) {
    SIZE_T size = 0;
    InitializeProcThreadAttributeList(nullptr, 1, 0, &size);
    auto* raw = reinterpret_cast<LPPROC_THREAD_ATTRIBUTE_LIST>(new char[size]);
    if (!InitializeProcThreadAttributeList(raw, 1, 0, &size)) {
        delete[] reinterpret_cast<char*>(raw);
        return nullptr;
    }
    AttributeList list(raw);
    if (!UpdateProcThreadAttribute(list.get(), 0, PROC_THREAD_ATTRIBUTE_HANDLE_LIST, handles,
                                   count * sizeof(HANDLE), nullptr, nullptr)) {
        return nullptr;
    }
    return list;
}

Handle OpenNul(DWORD access) {
    SECURITY_ATTRIBUTES inheritable{sizeof(SECURITY_ATTRIBUTES), nullptr, TRUE};
    return Handle(CreateFileW(L"NUL", access, FILE_SHARE_READ | FILE_SHARE_WRITE, &inheritable,
                              OPEN_EXISTING, 0, nullptr));
}

// The wide command line for `argv`; nothing when an argument is not UTF-8.
std::optional<std::wstring> WideCommandLine(const std::vector<std::string>& argv) {
    if (argv.empty() || argv[0].empty()) return std::nullopt;
    return Utf8ToWide(JoinCommandLine(argv));
}

}  // namespace

bool StartDetached(const std::vector<std::string>& argv) {
    std::optional<std::wstring> line = WideCommandLine(argv);
    if (!line) return false;
    STARTUPINFOW startup{};
    startup.cb = sizeof startup;
    PROCESS_INFORMATION info{};
    if (!CreateProcessW(nullptr, line->data(), nullptr, nullptr, FALSE, NORMAL_PRIORITY_CLASS,
                        nullptr, nullptr, &startup, &info)) {
        return false;
    }
    // Nobody waits for the child; its handles would only keep it in the table.
    CloseHandle(info.hThread);
    CloseHandle(info.hProcess);
    return true;
}

std::optional<int> RunAndWait(const std::vector<std::string>& argv, int limit_ms) {
    std::optional<std::wstring> line = WideCommandLine(argv);
    if (!line) return std::nullopt;
    Handle in = OpenNul(GENERIC_READ);
    Handle out = OpenNul(GENERIC_WRITE);
    if (in.get() == INVALID_HANDLE_VALUE || out.get() == INVALID_HANDLE_VALUE) return std::nullopt;
    HANDLE inherited[] = {in.get(), out.get()};
    AttributeList attributes = InheritOnly(inherited, 2);
    if (!attributes) return std::nullopt;

    STARTUPINFOEXW startup{};
    startup.StartupInfo.cb = sizeof startup;
    startup.StartupInfo.dwFlags = STARTF_USESTDHANDLES;
    startup.StartupInfo.hStdInput = in.get();
    startup.StartupInfo.hStdOutput = out.get();
    startup.StartupInfo.hStdError = out.get();
    startup.lpAttributeList = attributes.get();
    PROCESS_INFORMATION info{};
    if (!CreateProcessW(nullptr, line->data(), nullptr, nullptr, TRUE,
                        EXTENDED_STARTUPINFO_PRESENT | CREATE_NO_WINDOW, nullptr, nullptr,
                        &startup.StartupInfo, &info)) {
        return std::nullopt;
    }
    Handle process(info.hProcess);
    CloseHandle(info.hThread);
    const DWORD waited =
        WaitForSingleObject(process.get(), limit_ms < 0 ? 0 : static_cast<DWORD>(limit_ms));
    if (waited != WAIT_OBJECT_0) {
        TerminateProcess(process.get(), 1);
        WaitForSingleObject(process.get(), INFINITE);
        return std::nullopt;
    }
    DWORD code = 0;
    if (!GetExitCodeProcess(process.get(), &code)) return std::nullopt;
    return static_cast<int>(code);
}

void RaiseOwnPriority() {
    // Without the increase-priority right the system grants "high" instead of
    // the real-time class; either is as far as it allows.
    SetPriorityClass(GetCurrentProcess(), REALTIME_PRIORITY_CLASS);
    SetThreadPriority(GetCurrentThread(), THREAD_PRIORITY_TIME_CRITICAL);
}

bool ProgramAvailable(const std::string& program) {
    const std::optional<std::wstring> wide = Utf8ToWide(program);
    if (!wide || wide->empty()) return false;
    wchar_t found[MAX_PATH];
    return SearchPathW(nullptr, wide->c_str(), L".exe", MAX_PATH, found, nullptr) != 0;
}

bool WindowsProgramsNeedARunner() { return false; }

}  // namespace platform
