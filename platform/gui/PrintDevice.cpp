/*
 * Turns a device mode and a printer's capabilities into what drawing and the print server need.
 * The standard paper table is built once and searched by code or by size. SelectedPaper settles
 * the sheet and ResolutionOf the dots per inch; DeviceFacts turns both into pixels in the mode's
 * orientation, and JobOptions spells the same choices as IPP options. ValidateDeviceMode and
 * RepairDeviceMode read one rule table, and any mode RepairDeviceMode returns passes
 * ValidateDeviceMode.
 */
#include "platform/gui/PrintDevice.h"

#include <algorithm>
#include <cstdlib>

namespace platform {

// Both mask bits and both sizes must hold. A width and length set without their bits, or with one
// of them zero, leave the sheet to dmPaperSize.
bool TDeviceMode::HasCustomPaper() const {
    return (dmFields & DM_PAPERWIDTH) && (dmFields & DM_PAPERLENGTH) && dmPaperWidth > 0 && dmPaperLength > 0;
}

namespace {

// Rounds to the nearest hundredth by adding 0.5 before truncating, which holds for the positive
// lengths in the table. For example, 8.5 in gives 21590 and 3.875 in gives 9842.5, which becomes
// 9843.
constexpr int HundredthsOfMm(double length, bool inches) {
    const double hundredths = inches ? length * 2540 : length * 100;
    return static_cast<int>(hundredths + 0.5);
}
constexpr TStandardPaper Mm(std::int16_t code, const char* media, const char* name, double w, double l) {
    return {code, media, name, HundredthsOfMm(w, false), HundredthsOfMm(l, false), w, l, false};
}
constexpr TStandardPaper In(std::int16_t code, const char* media, const char* name, double w, double l) {
    return {code, media, name, HundredthsOfMm(w, true), HundredthsOfMm(l, true), w, l, true};
}

} // namespace

// The table is built on the first call and shared afterwards. Row order matters because both
// lookups below return the first row that fits.
const std::vector<TStandardPaper>& StandardPapers() {
    // ISO 216 and ISO 269 sheets in millimetres, North American sheets and
    // envelopes in inches. Every keyword names the sheet its row describes.
    static const std::vector<TStandardPaper> papers = {
        Mm(DMPAPER_A4, "iso_a4_210x297mm", "A4", 210, 297),
        In(DMPAPER_LETTER, "na_letter_8.5x11in", "Letter", 8.5, 11),
        Mm(DMPAPER_A3, "iso_a3_297x420mm", "A3", 297, 420),
        Mm(DMPAPER_A5, "iso_a5_148x210mm", "A5", 148, 210),
        Mm(DMPAPER_A6, "iso_a6_105x148mm", "A6", 105, 148),
        Mm(DMPAPER_B4, "iso_b4_250x353mm", "B4", 250, 353),
        Mm(DMPAPER_B5, "iso_b5_176x250mm", "B5", 176, 250),
        Mm(DMPAPER_ENV_C5, "iso_c5_162x229mm", "Envelope C5", 162, 229),
        In(DMPAPER_LEGAL, "na_legal_8.5x14in", "Legal", 8.5, 14),
        In(DMPAPER_TABLOID, "na_ledger_11x17in", "Tabloid", 11, 17),
        // Ledger is the same sheet lying on its long edge.
        In(DMPAPER_LEDGER, "na_ledger_11x17in", "Ledger", 17, 11),
        In(DMPAPER_EXECUTIVE, "na_executive_7.25x10.5in", "Executive", 7.25, 10.5),
        In(DMPAPER_ENV_9, "na_number-9_3.875x8.875in", "Envelope #9", 3.875, 8.875),
        In(DMPAPER_ENV_10, "na_number-10_4.125x9.5in", "Envelope #10", 4.125, 9.5),
        In(DMPAPER_ENV_11, "na_number-11_4.5x10.375in", "Envelope #11", 4.5, 10.375),
        In(DMPAPER_ENV_12, "na_number-12_4.75x11in", "Envelope #12", 4.75, 11),
        In(DMPAPER_ENV_14, "na_number-14_5x11.5in", "Envelope #14", 5, 11.5),
    };
    return papers;
}

const TStandardPaper* FindStandardPaper(std::int16_t code) {
    for (const TStandardPaper& paper : StandardPapers())
        if (paper.Code == code)
            return &paper;
    return nullptr;
}

// Each side may differ by up to 100 hundredths, that is 1 mm, inclusive. For example, 21050 x
// 29650 matches A4. A landscape 29700 x 21000 matches no row.
const TStandardPaper* MatchStandardPaper(int width, int length) {
    for (const TStandardPaper& paper : StandardPapers())
        if (std::abs(paper.Width - width) <= 100 && std::abs(paper.Length - length) <= 100)
            return &paper;
    return nullptr;
}

// The unprintable edges stay zero, so GenericCapabilities offers every sheet with no margins.
static TPaperInfo PaperOf(const TStandardPaper& paper) {
    TPaperInfo info;
    info.Code = paper.Code;
    info.Media = paper.Media;
    info.Name = paper.Name;
    info.Width = paper.Width;
    info.Length = paper.Length;
    return info;
}

// All defaults other than colour are TDeviceMode's own, so the default sheet is A4.
TPrinterCapabilities GenericCapabilities(bool color) {
    TPrinterCapabilities caps;
    for (const TStandardPaper& paper : StandardPapers())
        caps.Papers.push_back(PaperOf(paper));
    caps.Color = color;
    caps.Defaults.dmColor = color ? DMCOLOR_COLOR : DMCOLOR_MONOCHROME;
    return caps;
}

// "main" and "top" both give DMBIN_UPPER. An unknown keyword at index 3 gets 259.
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

// Tries, in order, the custom size, a paper the printer lists, a standard paper by code, the
// printer's default paper, its first paper, and finally A4.
TPaperInfo SelectedPaper(const TPrinterCapabilities& caps, const TDeviceMode& mode) {
    if (mode.HasCustomPaper()) {
        TPaperInfo paper;
        paper.Name = "Custom";
        // Tenths become hundredths of a millimetre, so a dmPaperWidth of 1000 gives 10000 (100
        // mm).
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
    // A listed paper keeps the edges the printer reported for it.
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
    // A4 is in the table, so this lookup never returns null.
    return PaperOf(*FindStandardPaper(DMPAPER_A4));
}

// A positive quality is taken as dots per inch, even when the printer does not list it. For
// negative values, draft and low take the lowest listed resolution, high takes the highest, and
// medium or zero take the default.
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
    // There are 2540 hundredths of a millimetre in an inch, and adding 1270 rounds half up. The
    // 64-bit product keeps large sizes at high resolution from overflowing. For example, A4's
    // 21000 at 600 ppi gives 4961.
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
    // Any orientation other than landscape is drawn portrait.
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
    // Every value other than 270 takes the quarter-turn branch below, where the portrait top edge
    // becomes the left margin and the right edge becomes the top margin.
    if (caps.LandscapeRotation == 270) {
        facts.OffsetX = bottom;
        facts.OffsetY = left;
    } else {
        facts.OffsetX = top;
        facts.OffsetY = right;
    }
    return facts;
}

// For example, 1200 dpi gives 5 and 300 dpi gives 4. Medium, zero and unknown negative values also
// give 4.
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
    // For example, 1005 gives "100.5" and 1000 gives "100".
    std::string text = std::to_string(tenths / 10);
    if (tenths % 10)
        text += "." + std::to_string(tenths % 10);
    return text;
}

TJobOptions JobOptions(const TPrinterCapabilities& caps, const TDeviceMode& mode, const std::string& title) {
    TJobOptions options;
    options.emplace_back("job-name", title);
    const TPaperInfo paper = SelectedPaper(caps, mode);
    // Only a sheet with no keyword, such as a custom size, is sent by its dimensions. For example,
    // a width of 10050 hundredths becomes 1005 tenths, which is written "Custom.100.5x…mm".
    if (paper.Media.empty())
        options.emplace_back("media", "Custom." + MillimetresText(paper.Width / 10) + "x" +
                                          MillimetresText(paper.Length / 10) + "mm");
    else
        options.emplace_back("media", paper.Media);
    // The count is forced into 1..MaxCopies, and a MaxCopies below 1 counts as 1. So dmCopies 0
    // becomes 1.
    options.emplace_back("copies",
                         std::to_string(std::clamp<int>(mode.dmCopies, 1, std::max(1, caps.MaxCopies))));
    options.emplace_back("multiple-document-handling", mode.dmCollate == DMCOLLATE_TRUE
                                                           ? "separate-documents-collated-copies"
                                                           : "separate-documents-uncollated-copies");
    // A server refuses a job that asks a one-sided printer for two sides.
    const char* sides = !caps.Duplex                        ? "one-sided"
                        : mode.dmDuplex == DMDUP_VERTICAL   ? "two-sided-long-edge"
                        : mode.dmDuplex == DMDUP_HORIZONTAL ? "two-sided-short-edge"
                                                            : "one-sided";
    // Simplex, and any unknown duplex value, is sent as one-sided.
    options.emplace_back("sides", sides);
    // Every value other than monochrome asks for colour, whatever caps.Color says.
    options.emplace_back("print-color-mode", mode.dmColor == DMCOLOR_MONOCHROME ? "monochrome" : "color");
    options.emplace_back("print-quality", std::to_string(IppQualityOf(mode.dmPrintQuality)));
    // The first bin whose code matches is sent. When none matches, no media-source option is sent
    // at all.
    for (const TBinInfo& bin : caps.Bins)
        if (bin.Code == mode.dmDefaultSource) {
            options.emplace_back("media-source", bin.Keyword);
            break;
        }
    // Pages are drawn at their true size and already turned: no fitting, no turning.
    options.emplace_back("print-scaling", "none");
    return options;
}

namespace {

// The members a printer checks, each with what makes it acceptable; the one
// list serves checking and repairing, so the two never disagree.
struct TMemberRule {
    // Used in the messages, followed by the refused value.
    const char* Name;
    // A pointer to a member, so one rule can read or write the same member of any mode.
    std::int16_t TDeviceMode::*Member;
    bool (*Accepts)(std::int16_t);
};

// Zero is allowed for paper width and length, because HasCustomPaper then leaves the sheet to
// dmPaperSize. Print quality accepts -4..-1 and 1..9600 dpi. dmPaperSize, dmDefaultSource,
// dmFields and dmDitherType are not checked.
constexpr TMemberRule MemberRules[] = {
    {"orientation", &TDeviceMode::dmOrientation,
     [](std::int16_t v) { return v == DMORIENT_PORTRAIT || v == DMORIENT_LANDSCAPE; }},
    {"paper width", &TDeviceMode::dmPaperWidth, [](std::int16_t v) { return v >= 0; }},
    {"paper length", &TDeviceMode::dmPaperLength, [](std::int16_t v) { return v >= 0; }},
    {"print quality", &TDeviceMode::dmPrintQuality,
     [](std::int16_t v) { return v >= DMRES_HIGH && v != 0 && v <= 9600; }},
    {"colour", &TDeviceMode::dmColor,
     [](std::int16_t v) { return v == DMCOLOR_MONOCHROME || v == DMCOLOR_COLOR; }},
    {"duplex", &TDeviceMode::dmDuplex,
     [](std::int16_t v) { return v >= DMDUP_SIMPLEX && v <= DMDUP_HORIZONTAL; }},
    {"collation", &TDeviceMode::dmCollate,
     [](std::int16_t v) { return v == DMCOLLATE_FALSE || v == DMCOLLATE_TRUE; }},
};

// The fixed limit ValidateDeviceMode uses. RepairDeviceMode uses the smaller of this and the
// printer's own limit.
constexpr int MostCopies = 9999;

} // namespace

// Copies are checked first, then the rules in table order. The first failure throws, so a message
// names one member only.
void ValidateDeviceMode(const TDeviceMode& mode) {
    auto refuse = [](const std::string& why) { throw EPrinter("The printer refused its settings: " + why); };
    if (mode.dmCopies < 1 || mode.dmCopies > MostCopies)
        refuse("copies " + std::to_string(mode.dmCopies));
    for (const TMemberRule& rule : MemberRules)
        if (!rule.Accepts(mode.*rule.Member))
            refuse(std::string(rule.Name) + " " + std::to_string(mode.*rule.Member));
}

std::vector<std::string> RepairDeviceMode(TDeviceMode& mode, const TPrinterCapabilities& caps) {
    std::vector<std::string> changes;
    // A printer limit below 1 counts as 1 and one above 9999 counts as 9999. With MaxCopies 0,
    // dmCopies 5 becomes 1, reported as "copies 5 is outside 1 to 1; 1 is used".
    const int most = std::clamp(caps.MaxCopies, 1, MostCopies);
    if (mode.dmCopies < 1 || mode.dmCopies > most) {
        const auto copies = static_cast<std::int16_t>(std::clamp<int>(mode.dmCopies, 1, most));
        changes.push_back("copies " + std::to_string(mode.dmCopies) + " is outside 1 to " +
                          std::to_string(most) + "; " + std::to_string(copies) + " is used");
        mode.dmCopies = copies;
    }
    for (const TMemberRule& rule : MemberRules) {
        if (rule.Accepts(mode.*rule.Member))
            continue;
        // The printer's default is used only if the same rule accepts it. Otherwise TDeviceMode's
        // built-in value is used, which every rule accepts, so the repaired mode always passes
        // ValidateDeviceMode.
        const std::int16_t fallback = rule.Accepts(caps.Defaults.*rule.Member) ? caps.Defaults.*rule.Member
                                                                               : TDeviceMode{}.*rule.Member;
        changes.push_back(std::string(rule.Name) + " " + std::to_string(mode.*rule.Member) +
                          " is not accepted; the printer's " + std::to_string(fallback) + " is used");
        mode.*rule.Member = fallback;
    }
    return changes;
}

} // namespace platform
