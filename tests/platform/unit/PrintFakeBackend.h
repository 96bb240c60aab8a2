#pragma once
// A print server in memory for tests: queues with set capabilities, a record
// of every question and every job sent.

#include "platform/gui/PrintBackend.h"
#include "tests/support/TestSupport.h"

#include <map>
#include <string>
#include <vector>

namespace testsupport {

class TFakePrintBackend : public platform::TPrintBackend {
public:
    struct TSentJob {
        std::string Printer;
        std::string Document; // the PDF's bytes
        platform::TJobOptions Options;
        std::string Option(const std::string& name) const {
            for (const auto& [key, value] : Options)
                if (key == name)
                    return value;
            return "";
        }
    };

    platform::TDestinationList List;
    // Queues that answer; a listed queue missing here does not answer.
    std::map<std::string, platform::TPrinterCapabilities> Queues;
    std::map<std::string, int> Questions;
    std::vector<TSentJob> Sent;
    bool RefuseJobs = false;

    platform::TDestinationList Destinations() override { return List; }
    std::optional<platform::TPrinterCapabilities> Capabilities(const std::string& name) override {
        ++Questions[name];
        auto it = Queues.find(name);
        if (it == Queues.end())
            return std::nullopt;
        return it->second;
    }
    int Submit(const std::string& name, const std::string& pdfPath,
               const platform::TJobOptions& options) override {
        if (RefuseJobs)
            throw platform::EPrinter("refused");
        Sent.push_back({name, ReadFile(pdfPath), options});
        return static_cast<int>(Sent.size());
    }
};

// A monochrome laser printer: A4 and Letter with 4 mm edges (5 mm at the
// bottom), two trays, three qualities, 300/600/1200 dpi, duplex.
inline platform::TPrinterCapabilities FakeLaserCaps() {
    using namespace platform;
    TPrinterCapabilities caps;
    caps.Papers = {{DMPAPER_A4, "iso_a4_210x297mm", "A4", 21000, 29700, 400, 400, 400, 500},
                   {DMPAPER_LETTER, "na_letter_8.5x11in", "Letter", 21590, 27940, 400, 400, 400, 500}};
    caps.CustomLeft = caps.CustomTop = caps.CustomRight = caps.CustomBottom = 300;
    caps.Bins = {{DMBIN_UPPER, "main", "Main"}, {DMBIN_MANUAL, "manual", "Manual Feed"}};
    caps.Qualities = {3, 4, 5};
    caps.Resolutions = {300, 600, 1200};
    caps.DefaultResolution = 600;
    caps.Duplex = true;
    caps.Color = false;
    caps.Defaults.dmFields = DM_ORIENTATION | DM_PAPERSIZE | DM_COPIES | DM_DEFAULTSOURCE | DM_PRINTQUALITY |
                             DM_DUPLEX | DM_COLLATE;
    caps.Defaults.dmDefaultSource = DMBIN_UPPER;
    caps.Defaults.dmColor = DMCOLOR_MONOCHROME;
    return caps;
}

// An ink printer with colour and no edges to speak of.
inline platform::TPrinterCapabilities FakeColorCaps() {
    platform::TPrinterCapabilities caps = platform::GenericCapabilities(true);
    caps.Defaults.dmFields |= platform::DM_COLOR;
    return caps;
}

} // namespace testsupport
