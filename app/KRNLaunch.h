// The application object: runs the launcher's start-up and shutdown order and
// holds the values every later step reads (command line, download configuration).
#pragma once

#include <cstdint>
#include <memory>
#include <string>

#include "app/CmdLine.h"
#include "app/DownloadConfig.h"
#include "util/InstallLayout.h"

class LauncherFront;

class CKRNLaunchApp : public DownloadConfig {
public:
    CKRNLaunchApp();
    ~CKRNLaunchApp();

    // The window front InitInstance works with; set before it runs.
    void SetFront(std::unique_ptr<LauncherFront> front);

    // Runs the whole life of the launcher up to the end of the main dialog.
    // Returns false; the
    // single-instance and configuration-failure paths end the process instead
    // of returning.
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

    // The command-line values as the window and the page view are given them.
    CmdLineValues CommandLineValues() const { return {m_nWinId, m_strFrom, m_strToken}; }

    std::int32_t m_nWinId = 0;
    std::string m_strToken;
    std::string m_strFrom;

private:
    std::string m_lpCmdLine;
    std::unique_ptr<LauncherFront> m_front;
};

extern CKRNLaunchApp theApp;

// The logging set-up of the launcher.
inline constexpr auto kLogConfigText =
    install_layout::Join<char>("[Main] \npath = ", kLogFolder, "/ \nname=log \nfileline = 0 \n");
inline constexpr auto& kLogConfig = kLogConfigText.text;
