#pragma once
// Where print queues come from and where finished jobs go: the print server
// (libcups) in the program, a fake in tests. A job reaches the server only
// when it is complete, so an aborted job is never sent and needs no cancelling.

#include "platform/gui/PrintDevice.h"

#include <memory>
#include <optional>
#include <string>
#include <vector>

namespace platform {

struct TDestinationList {
    std::vector<std::string> Names;
    std::string Default; // empty when the server names none
};

class TPrintBackend {
public:
    virtual ~TPrintBackend() = default;
    // The print queues; an empty list when the server cannot be reached in time.
    virtual TDestinationList Destinations() = 0;
    // What the queue can do; nothing when it is gone or does not answer in time.
    virtual std::optional<TPrinterCapabilities> Capabilities(const std::string& name) = 0;
    // Sends a finished PDF with its options ("job-name" among them); returns the
    // job's number. Throws EPrinter when the server refuses it.
    virtual int Submit(const std::string& name, const std::string& pdfPath, const TJobOptions& options) = 0;
};

// The local print server through libcups. Questions about queues give up after
// `timeoutMs`, so a slow or absent server never holds the program for long.
std::shared_ptr<TPrintBackend> MakeCupsBackend(int timeoutMs = 2500);

} // namespace platform
