#pragma once
// Fetches a web address into memory: http and https only (also after a
// redirect), bounded in time and size, with the newest copy asked for. Nothing
// is written to disk and nothing here throws.

#include <chrono>
#include <cstddef>
#include <functional>
#include <string>

struct KtDownloadLimits {
    long connectTimeoutMs = 5000;
    long totalTimeoutMs = 15000;
    // A transfer slower than this many bytes per second for lowSpeedSeconds ends.
    long lowSpeedBytesPerSecond = 16;
    long lowSpeedSeconds = 5;
    long maxRedirects = 5;
    std::size_t maxBytes = 999999;
    // A longer answer keeps its first maxBytes and counts as fetched (cut is
    // set) instead of failing; no more than that is ever held.
    bool keepFirstBytes = false;
    // No transfer runs past this moment, whatever its own timeouts allow; one
    // asked for after it fails at once as timed out. Less than a millisecond
    // before it counts as after it: a transfer that it ended returns with the
    // deadline spent, so a request after that one is never sent.
    std::chrono::steady_clock::time_point deadline = std::chrono::steady_clock::time_point::max();
};

struct KtDownloadResult {
    bool ok = false;
    bool cancelled = false;
    // It took longer than a time limit allowed.
    bool timedOut = false;
    long status = 0;
    std::string body;
    // The body is the first maxBytes of a longer answer.
    bool cut = false;
    // The address after the server's redirects.
    std::string effectiveUrl;
    // Why it failed, in words for the person: "the server answered with HTTP
    // status 404", "could not connect", "timed out", ...
    std::string error;
};

// keepWaiting is called every few tens of milliseconds while the transfer
// runs; when it answers false the transfer stops and counts as cancelled.
KtDownloadResult KT_DownloadToMemory(const std::string& url, const KtDownloadLimits& limits,
                                     const std::function<bool()>& keepWaiting = {});
