// The thread that downloads the game package and unpacks it into the game
// directory.
#pragma once

#include <string>

#include "app/MainWindow.h"

class DownloadEngine;
struct DownloadConfig;
struct UnpackProgress;

// Runs the whole package sequence on the calling thread: downloads the package
// `config` names through `engine`, unpacks it into the game directory, tells
// the player through `status` and `box`, and marks the package work as over
// whatever the outcome. Returns 1.
int RunPackageSequence(StatusText& status, WarningBox& box, const DownloadConfig& config,
                       DownloadEngine& engine);

// The bytes the running (or last) unpack wrote and the whole it declares.
const UnpackProgress& PackageUnpackProgress();
// Whether the running (or last) package sequence told the player the work is
// done ("下载完成"), whether or not it moved a byte.
bool PackageWorkSaidDone();
