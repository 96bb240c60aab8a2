#include "bench/PrintRoad.h"

#include <cstdio>

namespace bench {

bool RunPrintJob(const std::vector<std::string>& /*files*/, const std::string& /*pdfDir*/) {
    std::fprintf(stderr, "print road not available yet\n");
    return false;
}

} // namespace bench
