// Entry point: the process's arguments become the launcher's command line.
#include <unistd.h>

#include <clocale>
#include <cstdio>

#include "app/CmdLine.h"
#include "app/KRNLaunch.h"
#include "app/LauncherFront.h"
#include "platform/SharedLibrary.h"

int main(int argc, char** argv) {
    // Before anything loads a library on first use.
    platform::RestrictLibrarySearch();
    // First: a front may need to change the environment before any thread exists.
    theApp.SetFront(MakeLauncherFront());
    std::setlocale(LC_ALL, "");
    theApp.SetCommandLine(JoinArguments(argc - 1, argv + 1));
    // The process list shows the arguments as they are now: the token goes.
    HideTokenArguments(argc - 1, argv + 1);
    theApp.InitInstance();
    const int code = theApp.ExitInstance();
    // The package worker and the progress thread are never joined and may
    // still be inside a transfer: the process ends here without running the
    // static destructors and exit handlers (the transfer library's and the
    // TLS library's clean-up, theApp's configuration) they still use.
    std::fflush(nullptr);
    _exit(code);
}
