// Every standard paper: the sheet the layout measures is the medium the
// printer is asked for and the page the PDF gets, to 0.1 mm.
#include "platform/gui/PrintDevice.h"
#include "printengine/PzTypes.h"
#include "tests/platform/unit/PrintFakeBackend.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <regex>
#include <string>

using namespace printengine;
using namespace platform;

namespace {

struct TMillimetres {
    double Width = 0, Height = 0;
};

// The sheet an IPP media keyword names ("na_number-10_4.125x9.5in"), in millimetres.
TMillimetres MediaKeywordSize(const std::string& keyword) {
    static const std::regex pattern(R"(_([\d.]+)x([\d.]+)(mm|in)$)");
    std::smatch match;
    if (!std::regex_search(keyword, match, pattern))
        return {};
    const double unit = match[3] == "in" ? 25.4 : 1;
    return {std::stod(match[1]) * unit, std::stod(match[2]) * unit};
}

TMillimetres LayoutSize(TPzPaperSize size) {
    const TPzSize s =
        ConvertPzSize(GetPaperSizeInch(size), TPzMeasurement::pzInches, TPzMeasurement::pzMillimeters);
    return {static_cast<double>(s.Width), static_cast<double>(s.Height)};
}

} // namespace

TEST(PaperMedia, TheMediumSentAndThePdfPageAreTheSheetTheLayoutMeasures) {
    // A printer that lists every standard paper, and one that lists only A4 and
    // Letter, so the others are asked for by name.
    const TPrinterCapabilities printers[] = {GenericCapabilities(false), testsupport::FakeLaserCaps()};
    for (int i = 0; i < PzPaperSizeCount; ++i) {
        const auto size = static_cast<TPzPaperSize>(i);
        if (size == TPzPaperSize::Custom)
            continue;
        SCOPED_TRACE(PaperSizeToStr(size));
        const TMillimetres layout = LayoutSize(size);
        TDeviceMode mode;
        mode.dmFields = DM_PAPERSIZE;
        mode.dmPaperSize = static_cast<std::int16_t>(AsDmPaperSize(size));
        for (const TPrinterCapabilities& caps : printers) {
            std::string media;
            for (const auto& [name, value] : JobOptions(caps, mode, "t"))
                if (name == "media")
                    media = value;
            // A medium is named upright; Ledger is that sheet lying on its long edge.
            const TMillimetres named = MediaKeywordSize(media);
            EXPECT_NEAR(named.Width, std::min(layout.Width, layout.Height), 0.1) << media;
            EXPECT_NEAR(named.Height, std::max(layout.Width, layout.Height), 0.1) << media;
            // The PDF page is the selected paper, in the layout's own orientation.
            const TPaperInfo paper = SelectedPaper(caps, mode);
            EXPECT_NEAR(paper.Width / 100.0, layout.Width, 0.1) << media;
            EXPECT_NEAR(paper.Length / 100.0, layout.Height, 0.1) << media;
        }
    }
}

TEST(PaperMedia, EveryTableRowAgreesWithItsOwnKeywordAndCode) {
    for (const TStandardPaper& paper : StandardPapers()) {
        SCOPED_TRACE(paper.Name);
        const TMillimetres named = MediaKeywordSize(paper.Media);
        EXPECT_NEAR(std::min(paper.Width, paper.Length) / 100.0, named.Width, 0.1);
        EXPECT_NEAR(std::max(paper.Width, paper.Length) / 100.0, named.Height, 0.1);
        const double unit = paper.Inches ? 25.4 : 1;
        EXPECT_NEAR(paper.Width / 100.0, paper.DefinedWidth * unit, 0.01);
        EXPECT_NEAR(paper.Length / 100.0, paper.DefinedLength * unit, 0.01);
        EXPECT_EQ(FindStandardPaper(paper.Code), &paper);
    }
}
