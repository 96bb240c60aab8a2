#pragma once
// The label-sheet layout: walks the grid of a label template over the pages of
// a preview, draws each label's outline for the screen only, clips to the
// label and hands each label to OnDrawLabel.

#include "platform/gui/Graphics.h"
#include "printengine/PzLabelTemplates.h"
#include "printengine/PzTypes.h"

#include <functional>
#include <memory>
#include <set>
#include <vector>

namespace printengine {

// What the grid walk asks of its caller, in drawing order.
struct TPzLabelGridSteps {
    // Asked for each position in pzColumns order only (when set): the height
    // and vertical pitch of label labelNum at (col, row), in inches.
    std::function<void(int labelNum, int col, int row, long double& height, long double& vertPitch)>
        GetLabelHeight;
    // Draws label labelNum (from 1) in rect (inches from the paper's corner);
    // answers whether a new page was asked for after it.
    std::function<bool(int labelNum, const TPzRect& rect)> DrawLabel;
    // Starts the next page.
    std::function<void()> NewPage;
};

// Walks count labels over the template's grid from position startLabel (from
// 1) of the first page. Positions before startLabel are skipped but still
// advance the grid, and past the last cell the page; no page is started after
// the last label. A count of 0 or less across or down is an empty grid:
// nothing is walked.
void WalkLabelGrid(const TPzLabelTemplateInfo& info, TPzLabelDrawOrder order, int count, int startLabel,
                   const TPzLabelGridSteps& steps);

// Where one label went: its number (from 1), its page (1 is the page the walk
// started on) and its rectangle in inches.
struct TPzLabelPlacement {
    int LabelNum = 0;
    int Page = 0;
    TPzRect Rect;
};

// The walk without drawing; newPageAfter holds the label numbers after which
// a new page is asked for.
std::vector<TPzLabelPlacement> LayoutLabels(const TPzLabelTemplateInfo& info, TPzLabelDrawOrder order,
                                            int count, int startLabel,
                                            const std::set<int>& newPageAfter = {});

class TPzCanvas;
class TPzPreview;

using TPzDrawLabelEvent =
    std::function<void(platform::TObject* sender, int labelNum, TPzValueRect& rect, TPzCanvas& canvas)>;
using TPzGetLabelHeightEvent = std::function<void(platform::TObject* sender, int labelNum, int col, int row,
                                                  TPzValue& height, TPzValue& vertSpacing)>;

class TPzCustomLabelPrinter : public TPzComponent {
public:
    using TPzComponent::TPzComponent;
    static const platform::TClassInfo& StaticClassInfo();
    const platform::TClassInfo& ClassType() const override { return StaticClassInfo(); }
};

// Lays labels out on the pages of Preview: each label's outline is recorded
// for the screen only (never printed), the drawing is clipped to the label,
// and OnDrawLabel draws its content on the preview's canvas.
class TPzLabelPrinter : public TPzCustomLabelPrinter {
public:
    explicit TPzLabelPrinter(platform::TComponent* owner);
    ~TPzLabelPrinter() override;

    static const platform::TClassInfo& StaticClassInfo();
    const platform::TClassInfo& ClassType() const override { return StaticClassInfo(); }

    // Lays out count labels from StartLabel of the current page. Without a
    // preview it shows an error; without a template, or with an empty grid, it
    // does nothing. The canvas, its clip and the preview's update batch are
    // restored also when OnDrawLabel raises.
    void DrawLabels(int count);
    // From OnDrawLabel: the next label goes to a new page.
    void NewPage() { pageBreak_ = true; }

    // The list's last template of that id, or none (Custom_Template).
    void SetLabelTemplate(TPzLabelTemplate id);
    TPzLabelTemplate GetLabelTemplate() const { return templateId_; }
    // A template the caller owns and keeps alive while it is current; null is ignored.
    void UseTemplate(TPzLabelTemplateInfo* info);
    TPzLabelTemplateInfo* CurrentTemplate() const { return current_; }
    TPzLabelTemplateList& Templates() { return *templates_; }
    // Across times down of the current template; 0 without one or for an empty grid.
    int GetLabelsPerPage() const;

    bool GetClipLabels() const { return clipLabels_; }
    void SetClipLabels(bool value) { clipLabels_ = value; }
    TPzLabelDrawOrder GetDrawOrder() const { return drawOrder_; }
    void SetDrawOrder(TPzLabelDrawOrder value) { drawOrder_ = value; }
    platform::TBrush& GetLabelBrush() const { return *labelBrush_; }
    void SetBrush(const platform::TBrush& brush) { labelBrush_->Assign(brush); }
    platform::TPen& GetLabelPen() const { return *labelPen_; }
    void SetPen(const platform::TPen& pen) { labelPen_->Assign(pen); }
    // Published forms: reading gives the component's own brush or pen, setting
    // assigns a copy (EConvertError for none).
    platform::TBrush* GetLabelBrushObject() const { return labelBrush_.get(); }
    void SetLabelBrush(platform::TBrush* brush);
    platform::TPen* GetLabelPenObject() const { return labelPen_.get(); }
    void SetLabelPen(platform::TPen* pen);
    TPzPreview* GetPreview() const { return preview_; }
    void SetPreview(TPzPreview* preview);
    int GetStartLabel() const { return startLabel_; }
    void SetStartLabel(int value) { startLabel_ = value; }

    void Notification(platform::TComponent* component, platform::TOperation operation) override;

    platform::TNotifyEvent BeforeDrawLabels;
    TPzDrawLabelEvent OnDrawLabel;
    TPzGetLabelHeightEvent OnGetLabelHeight;

private:
    void TemplatesChanged();
    // Records the outline (not printable) and the clip of one label.
    void DrawOutline(TPzCanvas& canvas, const TPzRect& rect, long double corner);

    std::unique_ptr<TPzLabelTemplateList> templates_;
    TPzLabelTemplateInfo* current_ = nullptr;
    bool currentIsOwnedByCaller_ = false;
    TPzLabelTemplate templateId_ = TPzLabelTemplate::L7159_Address;
    bool clipLabels_ = true;
    TPzLabelDrawOrder drawOrder_ = TPzLabelDrawOrder::pzRows;
    std::unique_ptr<platform::TBrush> labelBrush_ = std::make_unique<platform::TBrush>();
    std::unique_ptr<platform::TPen> labelPen_ = std::make_unique<platform::TPen>();
    TPzPreview* preview_ = nullptr;
    int startLabel_ = 1;
    bool pageBreak_ = false;
};

} // namespace printengine
