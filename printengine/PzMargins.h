#pragma once
// Page settings that draw themselves on a device canvas: the user's margins
// (a dotted frame, optional clipping, and the printer's unprintable edges), the
// shadow beside the paper in the preview, and the preview's page grid. Lengths
// are inches; each reports every change through one OnChange (sender: itself).

#include "platform/gui/Canvas.h"
#include "platform/gui/Graphics.h"
#include "printengine/PzTypes.h"

#include <memory>

namespace printengine {

class TPzMargins;
class TPzPrinter;

// The margins as plain numbers in ValueMeasurement, for stored forms.
class TPzMarginValues : public platform::TPersistent {
public:
    explicit TPzMarginValues(TPzMargins& margins) : margins_(margins) {}

    static const platform::TClassInfo& StaticClassInfo();
    const platform::TClassInfo& ClassType() const override { return StaticClassInfo(); }

    // Index 0 left, 1 top, 2 right, 3 bottom; single precision.
    float GetValue(int index) const;
    void SetValue(int index, float value);
    float GetLeft() const { return GetValue(0); }
    float GetTop() const { return GetValue(1); }
    float GetRight() const { return GetValue(2); }
    float GetBottom() const { return GetValue(3); }
    void SetLeft(float v) { SetValue(0, v); }
    void SetTop(float v) { SetValue(1, v); }
    void SetRight(float v) { SetValue(2, v); }
    void SetBottom(float v) { SetValue(3, v); }
    TPzMeasurement GetValueMeasurement() const { return measurement_; }
    // Converts nothing and notifies nothing.
    void SetValueMeasurement(TPzMeasurement value) { measurement_ = value; }

private:
    TPzMargins& margins_;
    TPzMeasurement measurement_ = TPzMeasurement::pzInches;
};

class TPzMargins : public platform::TPersistent {
public:
    // printer (not owned, may be null) gives the unprintable edges.
    explicit TPzMargins(TPzPrinter* printer);
    ~TPzMargins() override;

    static const platform::TClassInfo& StaticClassInfo();
    const platform::TClassInfo& ClassType() const override { return StaticClassInfo(); }

    TPzValue& Left() { return *left_; }
    TPzValue& Top() { return *top_; }
    TPzValue& Right() { return *right_; }
    TPzValue& Bottom() { return *bottom_; }
    // Index 0 left, 1 top, 2 right, 3 bottom.
    TPzValue& Margin(int index);
    TPzMarginValues& Values() { return *values_; }
    TPzMarginValues* GetValues() const { return values_.get(); }

    TPzRect GetAsInches() const;
    // Left, top, right, bottom, each notifying when it changes.
    void SetAsInches(const TPzRect& r);
    // The printer's unprintable edges for the orientation, in unit; zero
    // without a printer.
    TPzRect GetPrinterMargins(TPzMeasurement unit, TPzOrientation orientation) const;

    bool GetClipMargins() const { return clipMargins_; }
    bool GetVisible() const { return visible_; }
    bool GetShowPrinterMargins() const { return showPrinterMargins_; }
    bool GetUsePrinterMargins() const { return usePrinterMargins_; }
    void SetClipMargins(bool value);
    void SetVisible(bool value);
    void SetShowPrinterMargins(bool value);
    void SetUsePrinterMargins(bool value);
    platform::TPen* GetPen() const { return pen_.get(); }
    platform::TPen* GetPrinterMarginPen() const { return printerMarginPen_.get(); }
    void SetPen(const platform::TPen* pen);
    void SetPrinterMarginPen(const platform::TPen* pen);
    TPzPrinter* Printer() const { return printer_; }

    // From TPzMargins: the margins, pens, ShowPrinterMargins and Visible (not
    // ClipMargins or UsePrinterMargins).
    void Assign(const platform::TPersistent& source) override;
    // Clips the canvas to the margin frame when ClipMargins is on.
    void Clip(const TPzSize& pageSize, TPzOrientation orientation, platform::TCanvas& canvas, int ppi);
    // The dotted margin frame (and the printer's edges) when Visible.
    void Draw(const TPzSize& pageSize, TPzOrientation orientation, platform::TCanvas& canvas, int ppi);
    // The margin rectangle in device pixels.
    TRect MarginRect(const TPzSize& pageSize, int ppi) const;

    // A value-list block ("MV", "CLM") and the pen's block.
    void SaveToStream(platform::TStream& stream) const;
    void LoadFromStream(platform::TStream& stream);

    void Changed(platform::TObject* sender = nullptr);
    platform::TNotifyEvent OnChange;

private:
    bool PrinterAvailable() const;
    // The margins become the printer's edges when asked and a printer answers.
    void TakePrinterMargins(TPzOrientation orientation);

    std::unique_ptr<TPzValue> left_, top_, right_, bottom_;
    bool clipMargins_ = false;
    bool visible_ = false;
    std::unique_ptr<platform::TPen> pen_;
    std::unique_ptr<platform::TPen> printerMarginPen_;
    bool showPrinterMargins_ = false;
    bool usePrinterMargins_ = false;
    std::unique_ptr<TPzMarginValues> values_;
    TPzPrinter* printer_;
};

class TPzShadow : public platform::TPersistent {
public:
    static const platform::TClassInfo& StaticClassInfo();
    const platform::TClassInfo& ClassType() const override { return StaticClassInfo(); }

    platform::TColor GetColor() const { return color_; }
    int GetWidth() const { return width_; }
    bool GetVisible() const { return visible_; }
    void SetColor(platform::TColor value);
    void SetWidth(int value);
    void SetVisible(bool value);

    void Assign(const platform::TPersistent& source) override;
    // Bands right of and below the page rectangle (device pixels), clip off.
    void Draw(platform::TCanvas& canvas, const TRect& page);

    void Changed();
    platform::TNotifyEvent OnChange;

private:
    platform::TColor color_ = platform::clBlack;
    int width_ = 3;
    bool visible_ = true;
};

class TPzPageGrid : public platform::TPersistent {
public:
    TPzPageGrid();
    ~TPzPageGrid() override;

    static const platform::TClassInfo& StaticClassInfo();
    const platform::TClassInfo& ClassType() const override { return StaticClassInfo(); }

    TPzGridStyle GetGridStyle() const { return gridStyle_; }
    void SetGridStyle(TPzGridStyle value);
    platform::TPen* GetGridPen() const { return gridPen_.get(); }
    void SetGridPen(const platform::TPen* pen);
    TPzValue& GridSpacing() { return *gridSpacing_; }

    // Lines or dots every GridSpacing from the page's corner, none at 0. A
    // spacing of zero or less draws nothing.
    void DrawToCanvas(platform::TCanvas& canvas, const TPzSize& pageSize, int ppi);

    void Changed();
    platform::TNotifyEvent OnChange;

private:
    TPzGridStyle gridStyle_ = TPzGridStyle::pzNoGrid;
    std::unique_ptr<platform::TPen> gridPen_;
    std::unique_ptr<TPzValue> gridSpacing_;
};

} // namespace printengine
