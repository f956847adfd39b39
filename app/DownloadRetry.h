// A package download that breaks off or stalls is tried again in the same
// run, where it stopped, after a pause that grows with each try.
#pragma once

#include <string>

#include "net/DownloadEngine.h"

class StatusText;

struct RetryPlan {
    int retries = 5;           // tries after the first
    long firstPauseMs = 2000;  // before the first retry; each later pause doubles
    long stallMs = 30000;      // silence (or waiting for the connection) that ends a try
};

// The plan of this build and its settings (KRN_RETRY_PAUSE_MS, KRN_STALL_MS).
RetryPlan RetryPlanFromSettings();

// Why a try failed, in words for its log line.
std::string TryFailure(const DownloadOutcome& outcome, long stallMs);

// Downloads the package at `address` into `file`. A try that ends as the
// network may not end next time (TransientTransferFailure) is logged with its
// cause and started again after its pause, at most `plan.retries` times; the
// status text says so during the pause and says "downloading" again when the
// next try starts. A package with `size` and `sha256` continues where the
// last try stopped, any other starts over. Returns the last try's outcome.
DownloadOutcome DownloadWithRetries(DownloadEngine& engine, const std::string& address,
                                    const std::string& file, const PackageIntegrity& integrity,
                                    StatusText& status, const RetryPlan& plan);
