// The print job the benchmark measures: the application's own print road.
#pragma once

#include <optional>
#include <string>
#include <vector>

namespace bench {

// Lays `files` out on a 2 x 4 A4 card stock with "Preserve aspect + Crop" and
// prints them as one job to "Print to PDF" with the PDF written into pdfDir.
// Returns the seconds the job took from the click on, or nothing (after saying
// why on stderr) when it could not run. Making the window is not counted.
// ppi, when given, gets the printer's resolution the pictures were made for.
std::optional<double> RunPrintJob(const std::vector<std::string>& files, const std::string& pdfDir,
                                  int* ppi = nullptr);

// The same card stock and files in the window shown on the "Print" tab: the
// seconds from the click on "PREVIEW" until the first page is painted.
std::optional<double> RunPreview(const std::vector<std::string>& files);

} // namespace bench
