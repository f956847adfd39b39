// The progress thread: follows the package download's counters and moves the
// main window's progress bar.
#pragma once

class DownloadEngine;
class MainWindow;

// Polls `engine`'s transfer counters and moves `window`'s bar while the
// package work runs. Returns 1 when the download is complete or the package
// work has ended.
int ProgressThreadProc(MainWindow& window, const DownloadEngine& engine);
