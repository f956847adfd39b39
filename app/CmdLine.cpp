// Placeholder: filled in with the command-line parser.
#include "app/KRNLaunch.h"

void CKRNLaunchApp::ParseCmdLine() {}

#include "app/CmdLine.h"

std::string JoinArguments(int, char**) { return {}; }
