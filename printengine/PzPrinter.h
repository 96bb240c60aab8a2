#pragma once
// The printer wrapper: the one place where the engine talks to a printer. Its
// print settings live in the selected printer's device mode (opened, flagged,
// edited and handed back for every read and write); it runs print jobs and
// places one, two or four pages on each sheet.

#include "platform/core/Classes.h"
#include "platform/core/StringList.h"
#include "platform/gui/Canvas.h"
#include "platform/gui/PrintDevice.h"
#include "printengine/PzFuncs.h"
#include "printengine/PzTypes.h"

#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <utility>
#include <vector>

class QPainter;

namespace printengine {

// AsDmPaperSize and AsPzPaperSize (paper codes) are in PzTypes.h, IsPrinterCanvas
// (whether a canvas draws on a printer) in PzFuncs.h.

// The selected printer's capabilities in device pixels, and its device mode
// opened for editing.
class TPzPrinterInfo : public platform::TObject {
public:
    TPzPrinterInfo();

    // Opens the selected printer's device mode; false when there is none.
    bool PzOpenPrinter();
    // Hands the edited device mode back to the printer (not while it prints; a
    // device mode the printer refuses gives way to its defaults) and closes it.
    void PzClosePrinter();
    // The open device mode, null while closed.
    platform::TDeviceMode* DevMode() const { return devMode_; }

    // Whether the selected printer answers (an information context can be made).
    bool GetPrinterAvailable();
    bool PrinterAvailable() { return GetPrinterAvailable(); }
    void ResetPrinter();
    void UpdatePrinter();
    void UseDefaultValues();
    TPzPrinterRotation GetOrientationRotation();
    TPzOrientation GetOrientation();

    int GetPpiX();
    int GetPpiY();
    // Inches, in the printer's current orientation.
    long double GetPhysicalSizeX();
    long double GetPhysicalSizeY();
    // Inches and pixels, always portrait.
    long double GetPrintableSizeX();
    long double GetPrintableSizeY();
    int GetAvailableWidth();
    int GetAvailableHeight();
    // The unprintable edges (left, top, right, bottom), turned for landscape.
    TRect GetGutters(TPzOrientation orientation);
    TPzRect GetGuttersInch(TPzOrientation orientation);

    void SetOrientationField(TPzOrientation orientation) { orientation_ = orientation; }
    TPzOrientation OrientationField() const { return orientation_; }
    bool Updated() const { return updated_; }
    bool NoDeviceContext() const { return noDeviceContext_; }

private:
    void EnsureUpdated();
    bool PrinterLandscape() const;

    std::string deviceName_, driverName_, portName_;
    platform::TDeviceModeHandle handle_;
    platform::TDeviceMode* devMode_ = nullptr;
    // Device pixels, portrait.
    int physicalWidth_ = 0, physicalHeight_ = 0, printableWidth_ = 0, printableHeight_ = 0;
    int gutterLeft_ = 0, gutterTop_ = 0, gutterRight_ = 0, gutterBottom_ = 0;
    TPzOrientation orientation_ = TPzOrientation::pzPortrait;
    int ppiX_ = 0, ppiY_ = 0;
    TPzPrinterRotation rotation_ = TPzPrinterRotation::pzRotate90;
    bool updated_ = false;
    bool noDeviceContext_ = false;
};

class TPzPrinter : public platform::TPersistent {
public:
    TPzPrinter();
    ~TPzPrinter() override;

    static const platform::TClassInfo& StaticClassInfo();
    const platform::TClassInfo& ClassType() const override { return StaticClassInfo(); }

    // Printer choice.
    const std::vector<std::string>& GetPrinters() const;
    int GetPrinterIndex() const;
    // -1 selects the default printer.
    void SetPrinterIndex(int index);
    int GetIndexOf(const std::string& name) const;
    bool GetPrinterSelected() const;
    // The printer's canvas: while a job runs it draws on the current page,
    // mapped by SetDrawingArea so that logical (0, 0) is the corner of the
    // sheet (or of the page's part of it) and one logical unit one device pixel
    // at the page's scale; the pixels per inch are the info's.
    platform::TCanvas* GetCanvas() const;
    // The page's painter in device pixels (origin at the printable area); null
    // when no job runs.
    QPainter* GetHandle() const;

    TPzSize GetPaperDimensions(TPzMeasurement measurement) const;
    long double GetAvailableWidth(TPzMeasurement measurement) const;
    long double GetAvailableHeight(TPzMeasurement measurement) const;
    // The sheet's width and height in the unit, in the printer's orientation.
    long double GetPrinterWidth(TPzMeasurement measurement) const;
    long double GetPrinterHeight(TPzMeasurement measurement) const;
    bool GetIsColorPrinter() const;

    platform::TStrings* GetPrinterBins();
    int GetPrinterBinIndex() const;
    // An index outside the printer's bins is refused.
    void SetPrinterBinIndex(int index);
    // Paper names, each with its code as the line's object (see PaperCodeOf).
    void GetPaperNames(platform::TStrings& strings) const;
    static std::int32_t PaperCodeOf(const platform::TObject* object);
    void ResetPrinteDevice();

    // Settings kept in the device mode.
    bool GetCollate() const;
    void SetCollate(bool value);
    TPzDuplexType GetDuplexType() const;
    void SetDuplexType(TPzDuplexType value);
    int GetPrintCopies() const;
    void SetPrintCopies(int value);
    TPzPrintColor GetPrintColor() const;
    void SetPrintColor(TPzPrintColor value);
    TPzDitherType GetDitherType() const;
    void SetDitherType(TPzDitherType value);
    TPzPrintQuality GetPrintQuality() const;
    void SetPrintQuality(TPzPrintQuality value);
    TPzPaperSize GetPaperSize() const;
    void SetPzPaperSize(TPzPaperSize paperSize);
    void SetDMPaperSize(std::int32_t code);
    // Tenths of a millimetre; -1 when there is no device mode.
    int GetPrinterPaperSize_Width() const;
    int GetPrinterPaperSize_Height() const;
    // Size in inches; a Custom size goes to the printer in whole millimetres.
    void SetPzPaperSize_SupportCustom(TPzPaperSize paperSize, const TPzSize& size);
    void DebugPrinterPaperSize();

    TPzOrientation GetOrientation() const { return orientation_; }
    void SetOrientation(TPzOrientation orientation);
    TPzPagesPerSheet GetPagesPerSheet() const { return pagesPerSheet_; }
    void SetPagesPerSheet(TPzPagesPerSheet value) { pagesPerSheet_ = value; }
    bool GetReversePrintOrder() const { return reversePrintOrder_; }
    void SetReversePrintOrder(bool value) { reversePrintOrder_ = value; }
    const std::string& GetTitle() const { return title_; }
    void SetTitle(const std::string& value) { title_ = value; }

    // The job.
    void BeginDoc();
    void NewPage();
    void EndDoc();
    void Abort();
    void AlterOrientation();
    void SetDrawingArea(int pageNumber);
    bool GetAborted() const { return aborted_; }
    bool GetPrinting() const { return printing_; }
    int GetPageCounter() const { return pageCounter_; }
    TPzOrientation GetSheetOrientation() const { return sheetOrientation_; }

    // Where the current page lies on the sheet (device pixels) and its scale in
    // percent; logical (0, 0) is the corner of the sheet or of its part.
    struct TDrawingArea {
        TRect Area;
        int Scale = 100;
        TPoint ViewportOrigin; // from the printable area's corner
    };
    const TDrawingArea& GetDrawingArea() const { return drawingArea_; }

    TPzPrinterInfo& Info() const { return *info_; }

    platform::TNotifyEvent OnAbortPrint;
    platform::TNotifyEvent AfterPrint;
    platform::TNotifyEvent BeforePrint;
    platform::TNotifyEvent OnChangePrinter;

private:
    // Opens the device mode, adds the flag, runs the edit and closes; false
    // (nothing done) when there is no device mode.
    bool EditDevMode(std::uint32_t flag, const std::function<void(platform::TDeviceMode&)>& edit) const;
    template <class T>
    T ReadDevMode(std::uint32_t flag, T fallback,
                  const std::function<T(const platform::TDeviceMode&)>& read) const;
    void Fire(const platform::TNotifyEvent& event);
    void ApplyDrawingArea();
    // Writes the custom page into the device mode turned for the orientation;
    // unless asked, only while the device mode still holds that page's sheet.
    void WriteCustomSheet(bool asked);

    bool aborted_ = false;
    TPzOrientation sheetOrientation_ = TPzOrientation::pzPortrait;
    TPzOrientation orientation_ = TPzOrientation::pzPortrait;
    // The orientation the job's sheets are drawn in now.
    TPzOrientation deviceOrientation_ = TPzOrientation::pzPortrait;
    TPzPagesPerSheet pagesPerSheet_ = TPzPagesPerSheet::pzOnePage;
    int pageCounter_ = 0;
    std::unique_ptr<platform::TStringList> binNames_;
    bool printing_ = false;
    std::unique_ptr<TPzPrinterInfo> info_;
    bool reversePrintOrder_ = false;
    std::string title_ = "<document>";
    TDrawingArea drawingArea_;
    // The custom page as it is shown (width, height in tenths of a millimetre).
    std::optional<std::pair<std::int16_t, std::int16_t>> customPage_;
};

} // namespace printengine
