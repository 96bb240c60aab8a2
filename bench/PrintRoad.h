// The print job the benchmark measures: the application's own print road.
#pragma once

#include <string>
#include <vector>

namespace bench {

// Lays `files` out on a 2 x 4 A4 card stock with "Preserve aspect + Crop" and
// prints them as one job to "Print to PDF" with the PDF written into pdfDir.
// Returns false (after saying why on stderr) when the job could not run.
bool RunPrintJob(const std::vector<std::string>& files, const std::string& pdfDir);

} // namespace bench
