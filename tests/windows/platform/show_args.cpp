// Started by the process tests: writes what it was given, as it saw it, to
// "seen.txt" in its current directory, then ends with the code it was asked
// for. Arguments: anything; "exit N" ends with N; "sleep" waits a minute
// first; "wait" waits afterwards until a file "stop" appears (a minute at most).
#include <windows.h>

#include <cstdlib>
#include <string>

int main(int argc, char** argv) {
    for (int i = 1; i < argc; ++i) {
        if (std::string(argv[i]) == "sleep") Sleep(60000);
    }
    std::string seen = std::string("line:") + GetCommandLineA() + "\n";
    char dir[MAX_PATH + 1] = {};
    GetCurrentDirectoryA(sizeof dir, dir);
    seen += std::string("cwd:") + dir + "\n";
    for (int i = 0; i < argc; ++i) seen += std::string("arg:") + argv[i] + "\n";
    // No sharing until it is all written: the test waits for a closed file.
    HANDLE out = CreateFileA("seen.txt.part", GENERIC_WRITE, 0, nullptr, CREATE_ALWAYS,
                             FILE_ATTRIBUTE_NORMAL, nullptr);
    DWORD written = 0;
    WriteFile(out, seen.data(), static_cast<DWORD>(seen.size()), &written, nullptr);
    CloseHandle(out);
    MoveFileExA("seen.txt.part", "seen.txt", MOVEFILE_REPLACE_EXISTING);
    for (int i = 1; i < argc; ++i) {
        if (std::string(argv[i]) != "wait") continue;
        for (int n = 0; n < 600 && GetFileAttributesA("stop") == INVALID_FILE_ATTRIBUTES; ++n)
            Sleep(100);
    }
    for (int i = 1; i + 1 < argc; ++i) {
        if (std::string(argv[i]) == "exit") return std::atoi(argv[i + 1]);
    }
    return 0;
}
