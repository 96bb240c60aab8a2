#include "platform/gui/PrintDevice.h"

#include <algorithm>
#include <cstdlib>

namespace platform {

bool TDeviceMode::HasCustomPaper() const {
    return (dmFields & DM_PAPERWIDTH) && (dmFields & DM_PAPERLENGTH) && dmPaperWidth > 0 && dmPaperLength > 0;
}

const std::vector<TStandardPaper>& StandardPapers() {
    static const std::vector<TStandardPaper> papers = {
        {DMPAPER_A4, "iso_a4_210x297mm", "A4", 21000, 29700},
        {DMPAPER_LETTER, "na_letter_8.5x11in", "Letter", 21590, 27940},
        {DMPAPER_A3, "iso_a3_297x420mm", "A3", 29700, 42000},
        {DMPAPER_A5, "iso_a5_148x210mm", "A5", 14800, 21000},
        {DMPAPER_A6, "iso_a6_105x148mm", "A6", 10500, 14800},
        {DMPAPER_B4, "jis_b4_257x364mm", "B4", 25700, 36400},
        {DMPAPER_B5, "jis_b5_182x257mm", "B5", 18200, 25700},
        {DMPAPER_ENV_C5, "iso_c5_162x229mm", "Envelope C5", 16200, 22900},
        {DMPAPER_LEGAL, "na_legal_8.5x14in", "Legal", 21590, 35560},
        {DMPAPER_TABLOID, "na_ledger_11x17in", "Tabloid", 27940, 43180},
        // Ledger is the same sheet lying on its long edge.
        {DMPAPER_LEDGER, "na_ledger_11x17in", "Ledger", 43180, 27940},
        {DMPAPER_EXECUTIVE, "na_executive_7.25x10.5in", "Executive", 18415, 26670},
        {DMPAPER_ENV_9, "na_number-9_3.875x8.875in", "Envelope #9", 9843, 22543},
        {DMPAPER_ENV_10, "na_number-10_4.125x9.5in", "Envelope #10", 10478, 24130},
        {DMPAPER_ENV_11, "na_number-11_4.5x10.375in", "Envelope #11", 11430, 26353},
        {DMPAPER_ENV_12, "na_number-12_4.75x11in", "Envelope #12", 12065, 27940},
        {DMPAPER_ENV_14, "na_number-14_5x11.5in", "Envelope #14", 12700, 29210},
    };
    return papers;
}

const TStandardPaper* FindStandardPaper(std::int16_t code) {
    for (const TStandardPaper& paper : StandardPapers())
        if (paper.Code == code)
            return &paper;
    return nullptr;
}

const TStandardPaper* MatchStandardPaper(int width, int length) {
    for (const TStandardPaper& paper : StandardPapers())
        if (std::abs(paper.Width - width) <= 100 && std::abs(paper.Length - length) <= 100)
            return &paper;
    return nullptr;
}

static TPaperInfo PaperOf(const TStandardPaper& paper) {
    TPaperInfo info;
    info.Code = paper.Code;
    info.Media = paper.Media;
    info.Name = paper.Name;
    info.Width = paper.Width;
    info.Length = paper.Length;
    return info;
}

TPrinterCapabilities GenericCapabilities(bool color) {
    TPrinterCapabilities caps;
    for (const TStandardPaper& paper : StandardPapers())
        caps.Papers.push_back(PaperOf(paper));
    caps.Color = color;
    caps.Defaults.dmColor = color ? DMCOLOR_COLOR : DMCOLOR_MONOCHROME;
    return caps;
}

std::int16_t BinCodeOf(const std::string& keyword, int index) {
    static const std::pair<const char*, std::int16_t> known[] = {
        {"auto", DMBIN_AUTO},         {"main", DMBIN_UPPER},
        {"top", DMBIN_UPPER},         {"bottom", DMBIN_LOWER},
        {"middle", DMBIN_MIDDLE},     {"manual", DMBIN_MANUAL},
        {"envelope", DMBIN_ENVELOPE}, {"large-capacity", DMBIN_LARGECAPACITY},
    };
    for (const auto& [name, code] : known)
        if (keyword == name)
            return code;
    return static_cast<std::int16_t>(DMBIN_USER + index);
}

TPaperInfo SelectedPaper(const TPrinterCapabilities& caps, const TDeviceMode& mode) {
    if (mode.HasCustomPaper()) {
        TPaperInfo paper;
        paper.Name = "Custom";
        paper.Width = mode.dmPaperWidth * 10;
        paper.Length = mode.dmPaperLength * 10;
        paper.Left = caps.CustomLeft;
        paper.Top = caps.CustomTop;
        paper.Right = caps.CustomRight;
        paper.Bottom = caps.CustomBottom;
        return paper;
    }
    auto listed = [&](std::int16_t code) {
        return std::find_if(caps.Papers.begin(), caps.Papers.end(),
                            [code](const TPaperInfo& p) { return p.Code == code; });
    };
    if (auto it = listed(mode.dmPaperSize); it != caps.Papers.end())
        return *it;
    // A standard size the printer does not list is still asked for by name.
    if (const TStandardPaper* standard = FindStandardPaper(mode.dmPaperSize)) {
        TPaperInfo paper = PaperOf(*standard);
        paper.Left = caps.CustomLeft;
        paper.Top = caps.CustomTop;
        paper.Right = caps.CustomRight;
        paper.Bottom = caps.CustomBottom;
        return paper;
    }
    if (auto it = listed(caps.Defaults.dmPaperSize); it != caps.Papers.end())
        return *it;
    if (!caps.Papers.empty())
        return caps.Papers.front();
    return PaperOf(*FindStandardPaper(DMPAPER_A4));
}

int ResolutionOf(const TPrinterCapabilities& caps, const TDeviceMode& mode) {
    if (mode.dmPrintQuality > 0)
        return mode.dmPrintQuality;
    if (caps.Resolutions.empty())
        return caps.DefaultResolution;
    switch (mode.dmPrintQuality) {
    case DMRES_DRAFT:
    case DMRES_LOW:
        return caps.Resolutions.front();
    case DMRES_HIGH:
        return caps.Resolutions.back();
    default:
        return caps.DefaultResolution;
    }
}

// Hundredths of a millimetre to device pixels, rounded to the nearest.
static int ToPixels(int hundredthsMm, int ppi) {
    return static_cast<int>((static_cast<long long>(hundredthsMm) * ppi + 1270) / 2540);
}

TDeviceFacts DeviceFacts(const TPrinterCapabilities& caps, const TDeviceMode& mode) {
    const TPaperInfo paper = SelectedPaper(caps, mode);
    const int ppi = ResolutionOf(caps, mode);
    const int width = ToPixels(paper.Width, ppi), length = ToPixels(paper.Length, ppi);
    const int left = ToPixels(paper.Left, ppi), top = ToPixels(paper.Top, ppi);
    const int right = ToPixels(paper.Right, ppi), bottom = ToPixels(paper.Bottom, ppi);
    TDeviceFacts facts;
    facts.PpiX = facts.PpiY = ppi;
    if (mode.dmOrientation != DMORIENT_LANDSCAPE) {
        facts.PhysicalWidth = width;
        facts.PhysicalHeight = length;
        facts.OffsetX = left;
        facts.OffsetY = top;
        facts.PrintableWidth = width - left - right;
        facts.PrintableHeight = length - top - bottom;
        return facts;
    }
    // The sheet turned: a quarter turn one way brings the portrait top edge to
    // the left, the other way the bottom edge.
    facts.PhysicalWidth = length;
    facts.PhysicalHeight = width;
    facts.PrintableWidth = length - top - bottom;
    facts.PrintableHeight = width - left - right;
    if (caps.LandscapeRotation == 270) {
        facts.OffsetX = bottom;
        facts.OffsetY = left;
    } else {
        facts.OffsetX = top;
        facts.OffsetY = right;
    }
    return facts;
}

int IppQualityOf(std::int16_t dmPrintQuality) {
    switch (dmPrintQuality) {
    case DMRES_DRAFT:
    case DMRES_LOW:
        return 3;
    case DMRES_HIGH:
        return 5;
    default:
        return dmPrintQuality > 600 ? 5 : 4;
    }
}

// Tenths of a millimetre as millimetres, "100" or "100.5".
static std::string MillimetresText(int tenths) {
    std::string text = std::to_string(tenths / 10);
    if (tenths % 10)
        text += "." + std::to_string(tenths % 10);
    return text;
}

TJobOptions JobOptions(const TPrinterCapabilities& caps, const TDeviceMode& mode, const std::string& title) {
    TJobOptions options;
    options.emplace_back("job-name", title);
    const TPaperInfo paper = SelectedPaper(caps, mode);
    if (paper.Media.empty())
        options.emplace_back("media", "Custom." + MillimetresText(paper.Width / 10) + "x" +
                                          MillimetresText(paper.Length / 10) + "mm");
    else
        options.emplace_back("media", paper.Media);
    options.emplace_back("copies", std::to_string(std::max<int>(1, mode.dmCopies)));
    options.emplace_back("multiple-document-handling", mode.dmCollate == DMCOLLATE_TRUE
                                                           ? "separate-documents-collated-copies"
                                                           : "separate-documents-uncollated-copies");
    // A server refuses a job that asks a one-sided printer for two sides.
    const char* sides = !caps.Duplex                        ? "one-sided"
                        : mode.dmDuplex == DMDUP_VERTICAL   ? "two-sided-long-edge"
                        : mode.dmDuplex == DMDUP_HORIZONTAL ? "two-sided-short-edge"
                                                            : "one-sided";
    options.emplace_back("sides", sides);
    options.emplace_back("print-color-mode", mode.dmColor == DMCOLOR_MONOCHROME ? "monochrome" : "color");
    options.emplace_back("print-quality", std::to_string(IppQualityOf(mode.dmPrintQuality)));
    for (const TBinInfo& bin : caps.Bins)
        if (bin.Code == mode.dmDefaultSource) {
            options.emplace_back("media-source", bin.Keyword);
            break;
        }
    // Pages are drawn at their true size and already turned: no fitting, no turning.
    options.emplace_back("print-scaling", "none");
    return options;
}

void ValidateDeviceMode(const TDeviceMode& mode) {
    auto refuse = [](const std::string& why) { throw EPrinter("The printer refused its settings: " + why); };
    if (mode.dmCopies < 1 || mode.dmCopies > 9999)
        refuse("copies " + std::to_string(mode.dmCopies));
    if (mode.dmOrientation != DMORIENT_PORTRAIT && mode.dmOrientation != DMORIENT_LANDSCAPE)
        refuse("orientation " + std::to_string(mode.dmOrientation));
    if (mode.dmPaperWidth < 0 || mode.dmPaperLength < 0)
        refuse("negative paper size");
    if (mode.dmPrintQuality < DMRES_HIGH || mode.dmPrintQuality == 0 || mode.dmPrintQuality > 9600)
        refuse("print quality " + std::to_string(mode.dmPrintQuality));
    if (mode.dmColor != DMCOLOR_MONOCHROME && mode.dmColor != DMCOLOR_COLOR)
        refuse("colour " + std::to_string(mode.dmColor));
    if (mode.dmDuplex < DMDUP_SIMPLEX || mode.dmDuplex > DMDUP_HORIZONTAL)
        refuse("duplex " + std::to_string(mode.dmDuplex));
    if (mode.dmCollate != DMCOLLATE_FALSE && mode.dmCollate != DMCOLLATE_TRUE)
        refuse("collation " + std::to_string(mode.dmCollate));
}

} // namespace platform
