/*
 * Wraps the platform printer for the print engine. TPzPrinterInfo measures the selected printer in
 * portrait pixels, or uses fixed defaults when there is no printer, and answers sizes, resolutions
 * and gutters turned for landscape where asked. TPzPrinter reads and writes single device-mode
 * fields by opening the printer, editing and closing it, and on closing the mode is written back,
 * with refused settings repaired and reported. A job runs BeginDoc, then NewPage between pages,
 * then EndDoc or Abort. Pages can share a sheet two or four at a time, each placed by a scaled
 * mapping onto its part of the sheet.
 */
#include "printengine/PzPrinter.h"

#include "platform/core/UserInteraction.h"
#include "platform/gui/Printers.h"

#include <algorithm>
#include <cstdint>
#include <iostream>

namespace printengine {

using namespace platform;

namespace {

// What a device mode without a printer would have shown.
constexpr int DefaultPhysicalWidth = 2481, DefaultPhysicalHeight = 3507;
constexpr int DefaultGutterLeft = 65, DefaultGutterTop = 50, DefaultGutterRight = 58,
              DefaultGutterBottom = 50;
// With these values the printable area is 2481 - 65 - 58 = 2358 by 3507 - 50 - 50 = 3407 pixels at
// 300 pixels per inch.
constexpr int DefaultPpi = 300;

// Writes to standard error with a fixed prefix.
void LogPrinter(const std::string& text) {
    std::cerr << "TPzPrinter: " << text << '\n';
}

// A setting the printer could not take as asked: the person is told what is
// printed instead (logged when nobody is at the screen).
void ReportChangedSettings(const std::string& printer, const std::vector<std::string>& changes) {
    // An empty list reports nothing; otherwise the text is both logged and shown in a warning box.
    if (changes.empty())
        return;
    std::string text = "The printer \"" + printer + "\" does not accept every print setting:";
    for (const std::string& change : changes)
        text += "\n- " + change;
    LogPrinter(text);
    UserInteraction().MessageBox(text, "", MB_OK | MB_ICONWARNING);
}

} // namespace

// ---- TPzPrinterInfo -------------------------------------------------------

TPzPrinterInfo::TPzPrinterInfo() {
    // ResetPrinter and UpdatePrinter both run here, so the measurements exist before any getter is
    // called.
    updated_ = false;
    orientation_ = TPzOrientation::pzPortrait;
    ResetPrinter();
    UpdatePrinter();
    // The measurements taken above keep whatever noDeviceContext_ gave; from here on the flag
    // reads false until the next ResetPrinter.
    noDeviceContext_ = false;
}

bool TPzPrinterInfo::PzOpenPrinter() {
    // Both are cleared first, so a failed open leaves no stale device mode behind.
    handle_.reset();
    devMode_ = nullptr;
    if (Printer().Printers().empty())
        return false;
    Printer().GetPrinter(deviceName_, driverName_, portName_, handle_);
    if (!handle_)
        return false;
    // devMode_ points into the handle's mode and is valid only until PzClosePrinter resets the
    // handle.
    devMode_ = handle_.get();
    return true;
}

void TPzPrinterInfo::PzClosePrinter() {
    // While the printer is printing the mode is not written back, only released.
    if (!Printer().Printing() && handle_) {
        try {
            Printer().SetPrinter(deviceName_, driverName_, portName_, handle_);
        } catch (const EPrinter& e) {
            // Only what the printer refuses gives way; the other settings stay.
            const TPrinterCapabilities* caps = Printer().Capabilities();
            // The repair works on a copy, checked against the printer's capabilities, or against
            // generic ones when none are known.
            TDeviceMode repaired = *handle_;
            const auto changes = RepairDeviceMode(repaired, caps ? *caps : GenericCapabilities(false));
            try {
                *handle_ = repaired;
                Printer().SetPrinter(deviceName_, driverName_, portName_, handle_);
                ReportChangedSettings(deviceName_, changes);
            } catch (const EPrinter&) {
                // When the repaired mode is refused too, the first error is reported and the
                // printer is reselected with no mode; a third failure is only logged.
                ReportChangedSettings(deviceName_, {e.Message() + "; the printer's defaults are used"});
                try {
                    Printer().SetPrinter(deviceName_, driverName_, portName_, nullptr);
                } catch (const EPrinter& again) {
                    LogPrinter(again.Message());
                }
            }
        }
    }
    devMode_ = nullptr;
    handle_.reset();
}

bool TPzPrinterInfo::GetPrinterAvailable() {
    TDeviceModeHandle unused;
    // Refreshes the stored device, driver and port names and discards the mode; the printer counts
    // as available when it reports capabilities.
    Printer().GetPrinter(deviceName_, driverName_, portName_, unused);
    return Printer().Capabilities() != nullptr;
}

void TPzPrinterInfo::ResetPrinter() {
    if (!Printer().Printers().empty())
        noDeviceContext_ = !GetPrinterAvailable();
    UpdatePrinter();
}

void TPzPrinterInfo::UpdatePrinter() {
    // Set first, so EnsureUpdated does not measure again even when the defaults are taken below.
    updated_ = true;
    const TPrinterCapabilities* caps = Printer().Capabilities();
    TDeviceModeHandle mode;
    std::string device, driver, port;
    // The mode is fetched only when capabilities exist; without both, or with no printers or no
    // device context, the defaults are used.
    if (caps)
        Printer().GetPrinter(device, driver, port, mode);
    if (Printer().Printers().empty() || noDeviceContext_ || !caps || !mode) {
        UseDefaultValues();
        return;
    }
    // Measured in portrait whatever the printer's orientation.
    TDeviceMode portrait = *mode;
    // The copy is turned to portrait before measuring, so the stored widths are always across the
    // portrait sheet.
    portrait.dmOrientation = DMORIENT_PORTRAIT;
    const TDeviceFacts facts = DeviceFacts(*caps, portrait);
    physicalWidth_ = facts.PhysicalWidth;
    physicalHeight_ = facts.PhysicalHeight;
    printableWidth_ = facts.PrintableWidth;
    printableHeight_ = facts.PrintableHeight;
    gutterLeft_ = facts.OffsetX;
    gutterTop_ = facts.OffsetY;
    // The right and bottom gutters are what is left of the sheet: a 2481-pixel sheet with 2358
    // printable pixels and a 65-pixel left gutter leaves 58 on the right.
    gutterRight_ = physicalWidth_ - printableWidth_ - gutterLeft_;
    gutterBottom_ = physicalHeight_ - printableHeight_ - gutterTop_;
    orientation_ = TPzOrientation::pzPortrait;
    ppiX_ = facts.PpiX;
    ppiY_ = facts.PpiY;
    // Opens and closes the printer, which writes the mode back through PzClosePrinter.
    rotation_ = GetOrientationRotation();
}

void TPzPrinterInfo::UseDefaultValues() {
    physicalWidth_ = DefaultPhysicalWidth;
    physicalHeight_ = DefaultPhysicalHeight;
    gutterLeft_ = DefaultGutterLeft;
    gutterTop_ = DefaultGutterTop;
    gutterRight_ = DefaultGutterRight;
    gutterBottom_ = DefaultGutterBottom;
    printableWidth_ = physicalWidth_ - gutterLeft_ - gutterRight_;
    printableHeight_ = physicalHeight_ - gutterTop_ - gutterBottom_;
    ppiX_ = ppiY_ = DefaultPpi;
    orientation_ = TPzOrientation::pzPortrait;
    // Without a printer, the defaults assume a landscape turn of 90 degrees.
    rotation_ = TPzPrinterRotation::pzRotate90;
}

TPzPrinterRotation TPzPrinterInfo::GetOrientationRotation() {
    // A printer that cannot be opened, or a landscape rotation other than 90 or 270, gives
    // pzRotate0.
    if (!PzOpenPrinter())
        return TPzPrinterRotation::pzRotate0;
    TPzPrinterRotation rotation = TPzPrinterRotation::pzRotate0;
    if (const TPrinterCapabilities* caps = Printer().Capabilities())
        rotation = caps->LandscapeRotation == 90    ? TPzPrinterRotation::pzRotate90
                   : caps->LandscapeRotation == 270 ? TPzPrinterRotation::pzRotate270
                                                    : TPzPrinterRotation::pzRotate0;
    PzClosePrinter();
    return rotation;
}

bool TPzPrinterInfo::PrinterLandscape() const {
    return Printer().GetOrientation() == TPrinterOrientation::poLandscape;
}

TPzOrientation TPzPrinterInfo::GetOrientation() {
    // Measures again on every call, then reports the platform printer's orientation, not the
    // stored orientation_.
    UpdatePrinter();
    return PrinterLandscape() ? TPzOrientation::pzLandscape : TPzOrientation::pzPortrait;
}

void TPzPrinterInfo::EnsureUpdated() {
    if (!updated_)
        UpdatePrinter();
}

int TPzPrinterInfo::GetPpiX() {
    EnsureUpdated();
    // The stored resolutions are portrait ones, so in landscape the axes swap.
    return PrinterLandscape() ? ppiY_ : ppiX_;
}

int TPzPrinterInfo::GetPpiY() {
    EnsureUpdated();
    return PrinterLandscape() ? ppiX_ : ppiY_;
}

long double TPzPrinterInfo::GetPhysicalSizeX() {
    EnsureUpdated();
    // In landscape the sheet's width is the portrait height: with the defaults it is 3507 / 300,
    // about 11.69 in.
    return PrinterLandscape() ? static_cast<long double>(physicalHeight_) / ppiY_
                              : static_cast<long double>(physicalWidth_) / ppiX_;
}

long double TPzPrinterInfo::GetPhysicalSizeY() {
    EnsureUpdated();
    return PrinterLandscape() ? static_cast<long double>(physicalWidth_) / ppiX_
                              : static_cast<long double>(physicalHeight_) / ppiY_;
}

long double TPzPrinterInfo::GetPrintableSizeX() {
    EnsureUpdated();
    // Uses the portrait measurements whatever the printer's orientation.
    return static_cast<long double>(printableWidth_) / ppiX_;
}

long double TPzPrinterInfo::GetPrintableSizeY() {
    EnsureUpdated();
    return static_cast<long double>(printableHeight_) / ppiY_;
}

int TPzPrinterInfo::GetAvailableWidth() {
    EnsureUpdated();
    return printableWidth_;
}

int TPzPrinterInfo::GetAvailableHeight() {
    EnsureUpdated();
    return printableHeight_;
}

TRect TPzPrinterInfo::GetGutters(TPzOrientation orientation) {
    EnsureUpdated();
    // For landscape the gutters turn with the sheet: the portrait top becomes the left, the right
    // becomes the top, and so on. With the defaults this gives 50, 58, 50, 65.
    if (orientation == TPzOrientation::pzLandscape)
        return {gutterTop_, gutterRight_, gutterBottom_, gutterLeft_};
    return {gutterLeft_, gutterTop_, gutterRight_, gutterBottom_};
}

TPzRect TPzPrinterInfo::GetGuttersInch(TPzOrientation orientation) {
    const TRect g = GetGutters(orientation);
    // Divided by the resolutions of the printer's current orientation, not the one asked for; with
    // the defaults a 65-pixel gutter is about 0.217 in.
    const long double x = GetPpiX(), y = GetPpiY();
    return {g.Left / x, g.Top / y, g.Right / x, g.Bottom / y};
}

// ---- TPzPrinter -----------------------------------------------------------

const TClassInfo& TPzPrinter::StaticClassInfo() {
    using P = Published<TPzPrinter>;
    // Published properties for streaming; each enumeration's names are listed in the order of its
    // values.
    static const TClassInfo info{
        "TPzPrinter",
        &TPersistent::StaticClassInfo(),
        {
            P::Boolean("Collate", &TPzPrinter::GetCollate, &TPzPrinter::SetCollate),
            P::Enumeration<TPzDuplexType>("Duplex", {"pzSimplex", "pzHorzDuplex", "pzVertDuplex"},
                                          &TPzPrinter::GetDuplexType, &TPzPrinter::SetDuplexType),
            P::Integer("PrintCopies", &TPzPrinter::GetPrintCopies, &TPzPrinter::SetPrintCopies),
            P::Enumeration<TPzPrintColor>("PrintColor", {"pzColor", "pzMonochrome"},
                                          &TPzPrinter::GetPrintColor, &TPzPrinter::SetPrintColor),
            P::Enumeration<TPzDitherType>("DitherType",
                                          {"pzNone", "pzCourse", "pzFine", "pzLineArt", "pzGrayScale"},
                                          &TPzPrinter::GetDitherType, &TPzPrinter::SetDitherType),
            P::Enumeration<TPzPrintQuality>("PrintQuality", {"pzDraft", "pzLow", "pzMedium", "pzHigh"},
                                            &TPzPrinter::GetPrintQuality, &TPzPrinter::SetPrintQuality),
            P::Boolean("ReversePrintOrder", &TPzPrinter::GetReversePrintOrder,
                       &TPzPrinter::SetReversePrintOrder),
            P::String("Title", &TPzPrinter::GetTitle, &TPzPrinter::SetTitle),
        }};
    return info;
}

TPzPrinter::TPzPrinter()
    : binNames_(std::make_unique<TStringList>()), info_(std::make_unique<TPzPrinterInfo>()) {
    // Measures again when printers exist, after the info object's own construction.
    if (!Printer().Printers().empty())
        info_->ResetPrinter();
}

// Only a job this wrapper started is aborted.
TPzPrinter::~TPzPrinter() {
    // A job of this wrapper must not keep the printer busy after it.
    if (printing_ && Printer().Printing())
        Printer().Abort();
}

void TPzPrinter::Fire(const TNotifyEvent& event) {
    if (event)
        event(this);
}

const std::vector<std::string>& TPzPrinter::GetPrinters() const {
    return Printer().Printers();
}

int TPzPrinter::GetPrinterIndex() const {
    return Printer().GetPrinterIndex();
}

void TPzPrinter::SetPrinterIndex(int index) {
    Printer().SetPrinterIndex(index);
    TDeviceModeHandle mode;
    std::string device, driver, port;
    Printer().GetPrinter(device, driver, port, mode);
    // The info is refreshed before OnChangePrinter fires, so handlers see the new printer's
    // measurements.
    info_->UpdatePrinter();
    Fire(OnChangePrinter);
}

int TPzPrinter::GetIndexOf(const std::string& name) const {
    const auto& printers = GetPrinters();
    const auto it = std::find(printers.begin(), printers.end(), name);
    // The first printer with that name, or -1 when none has it.
    return it == printers.end() ? -1 : static_cast<int>(it - printers.begin());
}

bool TPzPrinter::GetPrinterSelected() const {
    return !GetPrinters().empty();
}

QPainter* TPzPrinter::GetHandle() const {
    return Printer().Painter();
}

TCanvas* TPzPrinter::GetCanvas() const {
    return &Printer().Canvas();
}

TPzSize TPzPrinter::GetPaperDimensions(TPzMeasurement measurement) const {
    // The info answers in inches, and these convert to the measurement asked for.
    return ConvertPzSize({info_->GetPhysicalSizeX(), info_->GetPhysicalSizeY()}, TPzMeasurement::pzInches,
                         measurement);
}

long double TPzPrinter::GetAvailableWidth(TPzMeasurement measurement) const {
    // Printable pixels are divided by the resolution of the current orientation and converted from
    // inches.
    return ConvertValue(static_cast<long double>(info_->GetAvailableWidth()) / info_->GetPpiX(),
                        TPzMeasurement::pzInches, measurement);
}

long double TPzPrinter::GetAvailableHeight(TPzMeasurement measurement) const {
    return ConvertValue(static_cast<long double>(info_->GetAvailableHeight()) / info_->GetPpiY(),
                        TPzMeasurement::pzInches, measurement);
}

long double TPzPrinter::GetPrinterWidth(TPzMeasurement measurement) const {
    return ConvertValue(info_->GetPhysicalSizeX(), TPzMeasurement::pzInches, measurement);
}

long double TPzPrinter::GetPrinterHeight(TPzMeasurement measurement) const {
    return ConvertValue(info_->GetPhysicalSizeY(), TPzMeasurement::pzInches, measurement);
}

bool TPzPrinter::GetIsColorPrinter() const {
    // A printer that cannot be opened counts as not colour.
    if (!info_->PzOpenPrinter())
        return false;
    const TPrinterCapabilities* caps = Printer().Capabilities();
    const bool color = caps && caps->Color;
    info_->PzClosePrinter();
    return color;
}

TStrings* TPzPrinter::GetPrinterBins() {
    // The owned list is cleared even when the printer cannot be opened, so it is then returned
    // empty. The returned pointer lives as long as this object, and each call replaces its
    // contents.
    binNames_->Clear();
    if (!info_->PzOpenPrinter())
        return binNames_.get();
    if (const TPrinterCapabilities* caps = Printer().Capabilities())
        for (const TBinInfo& bin : caps->Bins)
            binNames_->Add(bin.Name);
    info_->PzClosePrinter();
    return binNames_.get();
}

int TPzPrinter::GetPrinterBinIndex() const {
    if (!info_->PzOpenPrinter())
        return -1;
    int index = -1;
    // When several bins share the current source code, the last one wins.
    if (const TPrinterCapabilities* caps = Printer().Capabilities())
        for (size_t i = 0; i < caps->Bins.size(); ++i)
            if (caps->Bins[i].Code == info_->DevMode()->dmDefaultSource)
                index = static_cast<int>(i);
    info_->PzClosePrinter();
    return index;
}

void TPzPrinter::SetPrinterBinIndex(int index) {
    if (!info_->PzOpenPrinter())
        return;
    const TPrinterCapabilities* caps = Printer().Capabilities();
    // An index outside the printer's bins is logged and the mode is left as it was.
    if (caps && index >= 0 && index < static_cast<int>(caps->Bins.size()))
        info_->DevMode()->dmDefaultSource = caps->Bins[static_cast<size_t>(index)].Code;
    else
        LogPrinter("no paper bin " + std::to_string(index) + " on this printer");
    info_->PzClosePrinter();
}

void TPzPrinter::GetPaperNames(TStrings& strings) const {
    if (!info_->PzOpenPrinter())
        return;
    const TPrinterCapabilities* caps = Printer().Capabilities();
    // The list is left untouched when the printer cannot be opened or lists no papers.
    if (caps && !caps->Papers.empty()) {
        strings.Clear();
        for (const TPaperInfo& paper : caps->Papers)
            strings.AddObject(paper.Name, reinterpret_cast<TObject*>(static_cast<std::intptr_t>(paper.Code)));
    }
    info_->PzClosePrinter();
}

std::int32_t TPzPrinter::PaperCodeOf(const TObject* object) {
    // Reverses the pointer packing done in GetPaperNames.
    return static_cast<std::int32_t>(reinterpret_cast<std::intptr_t>(object));
}

void TPzPrinter::ResetPrinteDevice() {
    std::string device, driver, port;
    TDeviceModeHandle mode;
    Printer().GetPrinter(device, driver, port, mode);
    // Reselects the current printer with no mode, the same step PzClosePrinter uses to fall back
    // to the printer's defaults.
    Printer().SetPrinter(device, driver, port, nullptr);
}

bool TPzPrinter::EditDevMode(std::uint32_t flag, const std::function<void(TDeviceMode&)>& edit) const {
    // When the printer cannot be opened, edit is never called and false is returned.
    if (!info_->PzOpenPrinter())
        return false;
    struct TCloser {
        TPzPrinterInfo& Info;
        // Closing in a destructor writes the mode back even when edit throws.
        ~TCloser() { Info.PzClosePrinter(); }
    } closer{*info_};
    // The flag is set before edit runs. Reads go through here too, so a read also marks its field
    // and writes the mode back.
    info_->DevMode()->dmFields |= flag;
    edit(*info_->DevMode());
    return true;
}

template <class T>
T TPzPrinter::ReadDevMode(std::uint32_t flag, T fallback,
                          const std::function<T(const TDeviceMode&)>& read) const {
    T value = fallback;
    // The fallback stays when the printer cannot be opened.
    EditDevMode(flag, [&](TDeviceMode& mode) { value = read(mode); });
    return value;
}

bool TPzPrinter::GetCollate() const {
    return ReadDevMode<bool>(DM_COLLATE, false, [](const TDeviceMode& m) { return m.dmCollate == 1; });
}

void TPzPrinter::SetCollate(bool value) {
    EditDevMode(DM_COLLATE, [&](TDeviceMode& m) { m.dmCollate = value ? DMCOLLATE_TRUE : DMCOLLATE_FALSE; });
}

TPzDuplexType TPzPrinter::GetDuplexType() const {
    // Flag 0 leaves dmFields as it was; any duplex value other than vertical or horizontal reads
    // as simplex.
    return ReadDevMode<TPzDuplexType>(0, TPzDuplexType::pzSimplex, [](const TDeviceMode& m) {
        return m.dmDuplex == DMDUP_VERTICAL     ? TPzDuplexType::pzVertDuplex
               : m.dmDuplex == DMDUP_HORIZONTAL ? TPzDuplexType::pzHorzDuplex
                                                : TPzDuplexType::pzSimplex;
    });
}

void TPzPrinter::SetDuplexType(TPzDuplexType value) {
    EditDevMode(0, [&](TDeviceMode& m) {
        m.dmDuplex = value == TPzDuplexType::pzVertDuplex   ? DMDUP_VERTICAL
                     : value == TPzDuplexType::pzHorzDuplex ? DMDUP_HORIZONTAL
                                                            : DMDUP_SIMPLEX;
    });
}

int TPzPrinter::GetPrintCopies() const {
    return ReadDevMode<int>(DM_COPIES, 1, [](const TDeviceMode& m) { return m.dmCopies; });
}

void TPzPrinter::SetPrintCopies(int value) {
    // Clamped here: the device mode's 16 bits would wrap a large count.
    const TPrinterCapabilities* caps = Printer().Capabilities();
    // A missing or odd maximum is held to the range 1 to 9999. Asking for 0 copies gives 1 and
    // reports it, but only when the mode was written.
    const int most = std::clamp(caps ? caps->MaxCopies : 9999, 1, 9999);
    const int copies = std::clamp(value, 1, most);
    if (EditDevMode(DM_COPIES, [&](TDeviceMode& m) { m.dmCopies = static_cast<std::int16_t>(copies); }) &&
        copies != value)
        ReportChangedSettings(GetPrinters().at(static_cast<size_t>(GetPrinterIndex())),
                              {"copies " + std::to_string(value) + " is outside 1 to " +
                               std::to_string(most) + "; " + std::to_string(copies) + " is used"});
}

TPzPrintColor TPzPrinter::GetPrintColor() const {
    return ReadDevMode<TPzPrintColor>(DM_COLOR, TPzPrintColor::pzColor, [](const TDeviceMode& m) {
        return m.dmColor == DMCOLOR_MONOCHROME ? TPzPrintColor::pzMonochrome : TPzPrintColor::pzColor;
    });
}

void TPzPrinter::SetPrintColor(TPzPrintColor value) {
    EditDevMode(DM_COLOR, [&](TDeviceMode& m) {
        m.dmColor = value == TPzPrintColor::pzMonochrome ? DMCOLOR_MONOCHROME : DMCOLOR_COLOR;
    });
}

TPzDitherType TPzPrinter::GetDitherType() const {
    return ReadDevMode<TPzDitherType>(DM_DITHERTYPE, TPzDitherType::pzNone, [](const TDeviceMode& m) {
        switch (m.dmDitherType) {
        case 2:
            return TPzDitherType::pzCourse;
        case 3:
            return TPzDitherType::pzFine;
        case 4:
            return TPzDitherType::pzLineArt;
        case 10:
            return TPzDitherType::pzGrayScale;
        default:
            return TPzDitherType::pzNone;
        }
    });
}

void TPzPrinter::SetDitherType(TPzDitherType value) {
    // Indexed by the enumeration's position, in the published order.
    static constexpr std::uint32_t codes[] = {1, 2, 3, 4, 10};
    EditDevMode(DM_DITHERTYPE, [&](TDeviceMode& m) { m.dmDitherType = codes[static_cast<int>(value)]; });
}

TPzPrintQuality TPzPrinter::GetPrintQuality() const {
    return ReadDevMode<TPzPrintQuality>(DM_PRINTQUALITY, TPzPrintQuality::pzMedium, [](const TDeviceMode& m) {
        // Any value other than high, low or draft reads as medium.
        switch (m.dmPrintQuality) {
        case DMRES_HIGH:
            return TPzPrintQuality::pzHigh;
        case DMRES_LOW:
            return TPzPrintQuality::pzLow;
        case DMRES_DRAFT:
            return TPzPrintQuality::pzDraft;
        default:
            return TPzPrintQuality::pzMedium;
        }
    });
}

void TPzPrinter::SetPrintQuality(TPzPrintQuality value) {
    static constexpr std::int16_t codes[] = {DMRES_DRAFT, DMRES_LOW, DMRES_MEDIUM, DMRES_HIGH};
    // The printer's measurements are read again after a quality change is written.
    if (EditDevMode(DM_PRINTQUALITY,
                    [&](TDeviceMode& m) { m.dmPrintQuality = codes[static_cast<int>(value)]; }))
        info_->UpdatePrinter();
}

TPzPaperSize TPzPrinter::GetPaperSize() const {
    return ReadDevMode<TPzPaperSize>(DM_PAPERSIZE, TPzPaperSize::Custom,
                                     [](const TDeviceMode& m) { return AsPzPaperSize(m.dmPaperSize); });
}

// A paper code makes the sheet standard again: the custom width and length of
// an earlier job must not win over it.
static void WritePaperCode(TDeviceMode& mode, std::int32_t code) {
    // Only the low 16 bits of the code fit the field.
    mode.dmPaperSize = static_cast<std::int16_t>(code & 0xFFFF);
    mode.dmFields &= ~static_cast<std::uint32_t>(DM_PAPERWIDTH | DM_PAPERLENGTH);
    mode.dmPaperWidth = 0;
    mode.dmPaperLength = 0;
}

void TPzPrinter::SetPzPaperSize(TPzPaperSize paperSize) {
    // Forgetting the custom page stops a later orientation change from writing the custom sheet
    // back.
    customPage_.reset();
    EditDevMode(DM_PAPERSIZE, [&](TDeviceMode& m) { WritePaperCode(m, AsDmPaperSize(paperSize)); });
}

void TPzPrinter::SetDMPaperSize(std::int32_t code) {
    customPage_.reset();
    if (EditDevMode(DM_PAPERSIZE, [&](TDeviceMode& m) { WritePaperCode(m, code); }))
        info_->UpdatePrinter();
}

int TPzPrinter::GetPrinterPaperSize_Width() const {
    // -1 when the printer cannot be opened.
    return ReadDevMode<int>(DM_PAPERWIDTH, -1, [](const TDeviceMode& m) { return m.dmPaperWidth; });
}

int TPzPrinter::GetPrinterPaperSize_Height() const {
    return ReadDevMode<int>(DM_PAPERLENGTH, -1, [](const TDeviceMode& m) { return m.dmPaperLength; });
}

void TPzPrinter::SetPzPaperSize_SupportCustom(TPzPaperSize paperSize, const TPzSize& size) {
    if (paperSize != TPzPaperSize::Custom) {
        SetPzPaperSize(paperSize);
        return;
    }
    // Tenths of a millimetre, as the device mode holds them: a card stock of
    // 4 x 6 in is 101.6 x 152.4 mm, not a sheet of whole millimetres.
    std::int64_t width = 0, length = 0;
    try {
        // A 4 in width is 101.6 mm, stored as 1016 tenths. A failed conversion leaves the value 0,
        // so the paper is refused below.
        width = platform::Round(
            ConvertValue(size.Width, TPzMeasurement::pzInches, TPzMeasurement::pzMillimeters) * 10);
        length = platform::Round(
            ConvertValue(size.Height, TPzMeasurement::pzInches, TPzMeasurement::pzMillimeters) * 10);
    } catch (const EConvertError&) {
    }
    // The 16-bit field allows up to 32767 tenths, that is 3276.7 mm, either way.
    if (width <= 0 || length <= 0 || width > INT16_MAX || length > INT16_MAX) {
        LogPrinter("a custom paper of " + std::to_string(width / 10) + " x " + std::to_string(length / 10) +
                   " mm cannot be printed; the paper stays as it was");
        return;
    }
    customPage_ = {static_cast<std::int16_t>(width), static_cast<std::int16_t>(length)};
    // Asked for, so written whatever sheet the mode currently holds.
    WriteCustomSheet(true);
}

// The printer turns the sheet for landscape, so the sheet it is given is the
// page turned back: a landscape page of 150 x 100 mm is a 100 x 150 mm sheet.
void TPzPrinter::WriteCustomSheet(bool asked) {
    if (!customPage_)
        return;
    const auto [width, height] = *customPage_;
    const bool landscape = orientation_ == TPzOrientation::pzLandscape;
    EditDevMode(DM_PAPERLENGTH | DM_PAPERWIDTH, [&](TDeviceMode& m) {
        // A turn follows only a sheet that is still this page's.
        const bool ours = m.HasCustomPaper() && ((m.dmPaperWidth == width && m.dmPaperLength == height) ||
                                                 (m.dmPaperWidth == height && m.dmPaperLength == width));
        // On an orientation change (asked false) the sheet is rewritten only when the mode's
        // custom sheet is still this page, either way round.
        if (!asked && !ours)
            return;
        // A landscape page stored as 1500 x 1000 tenths is written as a 1000-wide, 1500-long
        // sheet.
        m.dmPaperWidth = landscape ? height : width;
        m.dmPaperLength = landscape ? width : height;
    });
}

void TPzPrinter::DebugPrinterPaperSize() {
    // Shows the device mode's current custom width and length in a message.
    EditDevMode(DM_PAPERLENGTH | DM_PAPERWIDTH, [](TDeviceMode& m) {
        ShowMessage("ATTN:DEBUG - called DebugPrinterPaperSize width=" + std::to_string(m.dmPaperWidth) +
                    " x height=" + std::to_string(m.dmPaperLength));
    });
}

void TPzPrinter::SetOrientation(TPzOrientation orientation) {
    if (orientation == orientation_)
        return;
    orientation_ = orientation;
    info_->SetOrientationField(orientation);
    // During a job only the fields change; NewPage turns the device when the next sheet begins.
    if (!printing_) {
        WriteCustomSheet(false);
        info_->UpdatePrinter();
    }
}

void TPzPrinter::AlterOrientation() {
    // Only two pages per sheet flip the orientation, and the flip changes the stored orientation_
    // itself.
    if (pagesPerSheet_ != TPzPagesPerSheet::pzTwoPage)
        return;
    orientation_ =
        orientation_ == TPzOrientation::pzPortrait ? TPzOrientation::pzLandscape : TPzOrientation::pzPortrait;
}

void TPzPrinter::BeginDoc() {
    if (!info_->GetPrinterAvailable()) {
        ShowMessage("Unable to print... No Printer available.");
        return;
    }
    // A second BeginDoc during a job, or no printers at all, does nothing.
    if (printing_ || GetPrinters().empty())
        return;
    // printing_ is set before BeforePrint fires, so a handler can call Abort, which sets aborted_
    // and ends the start here.
    printing_ = true;
    aborted_ = false;
    const int index = Printer().GetPrinterIndex();
    Fire(BeforePrint);
    if (aborted_)
        return;
    try {
        // A handler that chose another printer gets it measured and reported through
        // SetPrinterIndex.
        if (Printer().GetPrinterIndex() != index)
            SetPrinterIndex(Printer().GetPrinterIndex());
        AlterOrientation();
        Printer().SetOrientation(orientation_ == TPzOrientation::pzLandscape
                                     ? TPrinterOrientation::poLandscape
                                     : TPrinterOrientation::poPortrait);
        info_->UpdatePrinter();
        Printer().Title = title_;
        Printer().BeginDoc();
    } catch (...) {
        // A job that never started must not leave the wrapper printing.
        printing_ = false;
        throw;
    }
    // Recorded after the job starts: NewPage compares against it to decide whether to reset the
    // device.
    deviceOrientation_ = orientation_;
    pageCounter_ = 1;
    SetDrawingArea(1);
    sheetOrientation_ = orientation_;
}

void TPzPrinter::NewPage() {
    // page is the page just drawn. With two per sheet, after page 1 no sheet ends and the drawing
    // area moves to page 2's half; after page 2 a new sheet starts.
    const int page = pageCounter_++;
    const bool newSheet = pagesPerSheet_ == TPzPagesPerSheet::pzOnePage ||
                          (pagesPerSheet_ == TPzPagesPerSheet::pzTwoPage && page % 2 == 0) ||
                          (pagesPerSheet_ == TPzPagesPerSheet::pzFourPage && page % 4 == 0);
    if (newSheet) {
        std::string device, driver, port;
        TDeviceModeHandle mode;
        Printer().GetPrinter(device, driver, port, mode);
        try {
            if (mode) {
                // The orientation is written into the mode for every new sheet, but the device is
                // reset only when it differs.
                mode->dmFields |= DM_ORIENTATION;
                mode->dmOrientation =
                    orientation_ == TPzOrientation::pzLandscape ? DMORIENT_LANDSCAPE : DMORIENT_PORTRAIT;
            }
            Printer().EndPage();
            // The sheet is turned only when the next one lies otherwise than the last.
            if (mode && orientation_ != deviceOrientation_) {
                Printer().ResetDC(*mode);
                deviceOrientation_ = orientation_;
            }
        } catch (...) {
            // A page is started again before rethrowing, so the job still has an open page.
            Printer().StartPage();
            throw;
        }
        Printer().StartPage();
    }
    SetDrawingArea(pageCounter_);
}

void TPzPrinter::EndDoc() {
    if (!printing_)
        return;
    // Cleared first: a job the printer did not take is over all the same.
    printing_ = false;
    Printer().EndDoc();
    // AfterPrint fires only when the platform's EndDoc returns without throwing.
    Fire(AfterPrint);
}

void TPzPrinter::Abort() {
    if (!printing_)
        return;
    if (Printer().Printing())
        Printer().Abort();
    // BeginDoc checks aborted_ after BeforePrint, so an abort from that handler stops the job
    // before it starts.
    aborted_ = true;
    printing_ = false;
    Fire(OnAbortPrint);
}

void TPzPrinter::SetDrawingArea(int pageNumber) {
    // The full sheet in pixels of the printer's current orientation.
    const int w = platform::Round32(info_->GetPhysicalSizeX() * info_->GetPpiX());
    const int h = platform::Round32(info_->GetPhysicalSizeY() * info_->GetPpiY());
    const bool landscape = Printer().GetOrientation() == TPrinterOrientation::poLandscape;
    const TRect gutters =
        info_->GetGutters(landscape ? TPzOrientation::pzLandscape : TPzOrientation::pzPortrait);
    TRect area{0, 0, w, h};
    int scale = 100;
    if (pagesPerSheet_ == TPzPagesPerSheet::pzTwoPage) {
        const bool first = pageNumber % 2 == 1;
        // Landscape sheets split into left and right halves, portrait ones into top and bottom.
        if (orientation_ == TPzOrientation::pzLandscape)
            area = first ? TRect{0, 0, w / 2, h} : TRect{w / 2, 0, w, h};
        else
            area = first ? TRect{0, 0, w, h / 2} : TRect{0, h / 2, w, h};
        // The ratio of the sheet's sides, truncated: 2481 x 3507 gives 70.7, so 70 percent.
        scale = platform::Trunc32(static_cast<long double>(std::min(w, h)) / std::max(w, h) * 100);
    } else if (pagesPerSheet_ == TPzPagesPerSheet::pzFourPage) {
        // Pages 1, 2 and 3 take the top left, top right and bottom left; a multiple of 4 takes the
        // bottom right.
        switch (pageNumber % 4) {
        case 1:
            area = {0, 0, w / 2, h / 2};
            break;
        case 2:
            area = {w / 2, 0, w, h / 2};
            break;
        case 3:
            area = {0, h / 2, w / 2, h};
            break;
        default:
            area = {w / 2, h / 2, w, h};
            break;
        }
        // At 49 percent a full page fits its quarter: 2481 x 0.49 is about 1216 pixels, under half
        // of 2481.
        scale = 49;
    }
    drawingArea_.Area = area;
    drawingArea_.Scale = scale;
    // The device origin is the corner of the printable area, so the gutters are subtracted to
    // reach the part's corner on the sheet.
    drawingArea_.ViewportOrigin = {area.Left - gutters.Left, area.Top - gutters.Top};
    ApplyDrawingArea();
}

void TPzPrinter::ApplyDrawingArea() {
    // Outside a job there is no device to map; the area is kept and applied once printing starts.
    if (!Printer().Printing())
        return;
    // Logical (0, 0) lands on the corner of the sheet's part, which lies the
    // gutters away from the device's origin at the printable area.
    TCanvas& canvas = Printer().Canvas();
    const TRect& a = drawingArea_.Area;
    canvas.SetMapMode(MM_ANISOTROPIC);
    canvas.SetWindowExtEx(a.Right - a.Left, a.Bottom - a.Top);
    canvas.SetViewportExtEx(a.Right - a.Left, a.Bottom - a.Top);
    // Equal window and viewport extents give 1:1, and the viewport is then scaled by Scale / 100,
    // so at 49 one logical unit covers 0.49 device pixels.
    canvas.ScaleViewportExtEx(drawingArea_.Scale, 100, drawingArea_.Scale, 100);
    canvas.SetViewportOrgEx(drawingArea_.ViewportOrigin.X, drawingArea_.ViewportOrigin.Y);
}

} // namespace printengine
