// The progress thread: follows the package download's counters and moves the
// main window's progress bar.
#pragma once

class DownloadEngine;
class MainWindow;

// Polls `engine`'s transfer counters and moves `window`'s bar while the
// package downloads, then follows the unpack (bytes written of the whole)
// until the package work ends; fills the bar when the work ended saying it is
// done. Returns 1.
int ProgressThreadProc(MainWindow& window, const DownloadEngine& engine);

// The bar full: what the window shows beside "下载完成".
void ShowProgressFull(MainWindow& window);
