// The application object: runs the launcher's start-up and shutdown order and
// holds the values every later step reads (command line, download configuration).
#pragma once

#include <cstdint>
#include <optional>
#include <string>

// Where the game package is and where the game lives, from the download
// configuration document.
struct DownloadConfig {
    std::string m_strPath;         // game directory
    std::string m_strGamePath;     // package address
    std::string m_strPackagePath;  // "./qor/" + package file name
    // The package check the publisher may give: its length in bytes and its
    // SHA-256 as 64 lower-case hex digits (empty when not given).
    std::optional<std::uint64_t> m_nPackageSize;
    std::string m_strPackageSha256;
};

class CKRNLaunchApp : public DownloadConfig {
public:
    // Runs the whole life of the launcher up to the end of the main dialog.
    // Returns false; the single-instance and configuration-failure paths end
    // the process instead of returning.
    bool InitInstance();
    // Reports the end and stops logging; the result is the exit code.
    int ExitInstance();

    // Command line (argv without the program name, rebuilt as one text).
    void SetCommandLine(std::string text) { m_lpCmdLine = std::move(text); }
    const std::string& CommandLine() const { return m_lpCmdLine; }

    void ParseCmdLine();
    void CheckDownloadConfig();
    bool InstallPayloads();
    bool CreateDesktopShortcut();

    std::int32_t m_nWinId = 0;
    std::string m_strToken;
    std::string m_strFrom;

private:
    std::string m_lpCmdLine;
};

extern CKRNLaunchApp theApp;

// The fixed texts of the start-up order.
inline constexpr char kGameTitle[] = "Varnholm";
inline constexpr char kLogConfig[] = "[Main] \npath = ./qor/logs/ \nname=log \nfileline = 0 \n";
