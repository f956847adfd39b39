// The launcher's command line: its small parser and the joining of the
// process arguments into the one text it parses.
#pragma once

#include <string>

// Joins arguments with single spaces, each escaped so that the command-line
// splitting rules give it back exactly. No arguments gives the empty text.
std::string JoinArguments(int count, char** args);
