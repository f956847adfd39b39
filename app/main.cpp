// Entry point: the process's arguments become the launcher's command line.
#include <clocale>
#include <cstdlib>

#include "app/CmdLine.h"
#include "app/KRNLaunch.h"
#include "platform/WindowSystem.h"

int main(int argc, char** argv) {
    // Before any thread exists: it changes the environment.
    platform::KeepGlOutOfThisProcess();
    std::setlocale(LC_ALL, "");
    theApp.SetCommandLine(JoinArguments(argc - 1, argv + 1));
    theApp.InitInstance();
    const int code = theApp.ExitInstance();
    std::exit(code);
}
