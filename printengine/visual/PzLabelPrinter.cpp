/*
 * Computes where each label of a template's grid goes and drives the drawing. WalkLabelGrid moves
 * a cursor cell by cell in inches and calls the caller's steps for each label. LayoutLabels
 * records those steps as placements. TPzLabelPrinter::DrawLabels sets the preview's paper from the
 * current template, then uses the same walk to record each outline, set the clip and call
 * OnDrawLabel. The current template is either one from the printer's own list, found again by its
 * id when the list changes, or one the caller owns.
 */
#include "printengine/visual/PzLabelPrinter.h"

#include "printengine/PzCanvas.h"
#include "printengine/PzErrors.h"
#include "printengine/visual/PzPreview.h"

namespace printengine {

void WalkLabelGrid(const TPzLabelTemplateInfo& info, TPzLabelDrawOrder order, int count, int startLabel,
                   const TPzLabelGridSteps& steps) {
    const int across = info.GetNumLabelsHorz();
    const int down = info.GetNumLabelsVert();
    // An empty grid has no last cell, so the walk could never wrap; it returns before the loop.
    if (across <= 0 || down <= 0)
        return;
    const auto in = TPzMeasurement::pzInches;
    const long double width = info.GetLabelWidth(in);
    const long double pitchHorz = info.GetLabelSpacingHorz(in);
    // Rows are a fixed pitchVert apart in both orders; only the column walk lets the callback
    // change the step.
    const long double pitchVert = info.GetSpacingVert(in);
    const TPzPoint start = PzPoint(info.GetOffsetX(in), info.GetOffsetY(in));

    TPzPoint cursor = start;
    // col and row count from 1, so the last-cell test is col == across && row == down.
    int col = 1;
    int row = 1;
    int position = 0;
    int drawn = 0;
    while (drawn < count) {
        ++position;
        long double height = info.GetLabelHeight(in);
        long double step = pitchVert;
        // The callback is asked for skipped positions too, always with drawn + 1, the number the
        // next drawn label will get. It changes only this cell's height and the step down to the
        // next cell.
        if (order == TPzLabelDrawOrder::pzColumns && steps.GetLabelHeight)
            steps.GetLabelHeight(drawn + 1, col, row, height, step);
        bool pageBreak = false;
        // Example: 3 across, 2 down, rows order, startLabel 5, count 4. Positions 1 to 4 are
        // skipped. Label 1 goes to (2,2) and label 2 to (3,2). The grid is full, so NewPage is
        // called, and labels 3 and 4 go to (1,1) and (2,1) of the next page.
        if (position >= startLabel) {
            ++drawn;
            if (steps.DrawLabel)
                pageBreak =
                    steps.DrawLabel(drawn, PzRect(cursor.X, cursor.Y, cursor.X + width, cursor.Y + height));
        }
        // The drawn < count test means no empty page follows the last label. A startLabel beyond
        // across times down still passes whole pages, each with a NewPage call and nothing drawn.
        if ((pageBreak || (col == across && row == down)) && drawn < count) {
            if (steps.NewPage)
                steps.NewPage();
            cursor = start;
            col = 1;
            row = 1;
        } else if (order == TPzLabelDrawOrder::pzRows) {
            cursor.X += pitchHorz;
            if (col == across) {
                cursor.X = start.X;
                cursor.Y += pitchVert;
                col = 1;
                ++row;
            } else {
                ++col;
            }
        } else {
            // In columns order step, which the callback may have changed, moves the cursor down.
            // At the bottom cell Y goes back to the top and X moves one column pitch right.
            cursor.Y += step;
            if (row == down) {
                cursor.Y = start.Y;
                cursor.X += pitchHorz;
                ++col;
                row = 1;
            } else {
                ++row;
            }
        }
    }
}

std::vector<TPzLabelPlacement> LayoutLabels(const TPzLabelTemplateInfo& info, TPzLabelDrawOrder order,
                                            int count, int startLabel, const std::set<int>& newPageAfter) {
    // The lambdas capture placements and page by reference, so both must outlive the walk, which
    // they do because the walk ends inside this function.
    std::vector<TPzLabelPlacement> placements;
    int page = 1;
    TPzLabelGridSteps steps;
    // Each placement takes the page number as it stands at the time. The NewPage step raises it
    // only between labels.
    steps.DrawLabel = [&](int labelNum, const TPzRect& rect) {
        placements.push_back({labelNum, page, rect});
        return newPageAfter.contains(labelNum);
    };
    steps.NewPage = [&] { ++page; };
    WalkLabelGrid(info, order, count, startLabel, steps);
    return placements;
}

// ---- TPzLabelPrinter ----

namespace {

// The names are taken in enum order, so index i of the published enumeration is TPzLabelTemplate
// value i.
std::vector<std::string> TemplateNames() {
    std::vector<std::string> names;
    for (int i = 0; i < PzLabelTemplateCount; ++i)
        names.push_back(LabelTemplateToStr(static_cast<TPzLabelTemplate>(i)));
    return names;
}

} // namespace

const platform::TClassInfo& TPzCustomLabelPrinter::StaticClassInfo() {
    static const platform::TClassInfo info{"TPzCustomLabelPrinter", &TPzComponent::StaticClassInfo(), {}};
    return info;
}

const platform::TClassInfo& TPzLabelPrinter::StaticClassInfo() {
    using P = platform::Published<TPzLabelPrinter>;
    static const platform::TClassInfo info{
        "TPzLabelPrinter",
        &TPzCustomLabelPrinter::StaticClassInfo(),
        {P::Boolean("ClipLabels", &TPzLabelPrinter::GetClipLabels, &TPzLabelPrinter::SetClipLabels),
         P::Enumeration<TPzLabelDrawOrder>("DrawOrder", {"pzRows", "pzColumns"},
                                           &TPzLabelPrinter::GetDrawOrder, &TPzLabelPrinter::SetDrawOrder),
         P::Class<platform::TBrush>("LabelBrush", &platform::TBrush::StaticClassInfo,
                                    &TPzLabelPrinter::GetLabelBrushObject, &TPzLabelPrinter::SetLabelBrush),
         P::Class<platform::TPen>("LabelPen", &platform::TPen::StaticClassInfo,
                                  &TPzLabelPrinter::GetLabelPenObject, &TPzLabelPrinter::SetLabelPen),
         // Read only: it follows the template.
         platform::TPropInfo{"LabelsPerPage",
                             platform::TPropKind::Integer,
                             {},
                             [](const platform::TObject& o) {
                                 return platform::TPropValue(
                                     std::int64_t(static_cast<const TPzLabelPrinter&>(o).GetLabelsPerPage()));
                             },
                             {}},
         P::Class<TPzPreview>("Preview", &TPzPreview::StaticClassInfo, &TPzLabelPrinter::GetPreview,
                              &TPzLabelPrinter::SetPreview),
         P::Integer("StartLabel", &TPzLabelPrinter::GetStartLabel, &TPzLabelPrinter::SetStartLabel),
         P::Enumeration<TPzLabelTemplate>("Template", TemplateNames(), &TPzLabelPrinter::GetLabelTemplate,
                                          &TPzLabelPrinter::SetLabelTemplate)}};
    return info;
}

TPzLabelPrinter::TPzLabelPrinter(platform::TComponent* owner)
    : TPzCustomLabelPrinter(owner), templates_(std::make_unique<TPzLabelTemplateList>()) {
    // The label brush is made solid here, so outlines are filled with its colour unless a brush is
    // assigned later.
    labelBrush_->SetStyle(platform::TBrushStyle::bsSolid);
    // The list is created in the initializer list, so it already exists when the callback is
    // hooked and when the first entry is read.
    templates_->OnChange = [this](platform::TObject*) { TemplatesChanged(); };
    // Starts on the list's first entry, or null for an empty list. With null, GetLabelsPerPage is
    // 0 and DrawLabels draws nothing.
    current_ = templates_->Count() > 0 ? templates_->GetTemplate(0) : nullptr;
}

void TPzLabelPrinter::SetLabelBrush(platform::TBrush* brush) {
    if (!brush)
        throw platform::EConvertError("Cannot assign a nil to a TBrush");
    // Assigns into the printer's own brush, so the caller keeps ownership of the one passed in.
    SetBrush(*brush);
}

void TPzLabelPrinter::SetLabelPen(platform::TPen* pen) {
    if (!pen)
        throw platform::EConvertError("Cannot assign a nil to a TPen");
    SetPen(*pen);
}

TPzLabelPrinter::~TPzLabelPrinter() {
    // Unhooks the callback before the member list is destroyed, so nothing the list fires from
    // then on reaches TemplatesChanged.
    templates_->OnChange = nullptr;
}

void TPzLabelPrinter::TemplatesChanged() {
    // Entries may have been freed: look the template up again by its id.
    if (!currentIsOwnedByCaller_)
        current_ = templates_->PreDefinedTemplate(templateId_);
}

void TPzLabelPrinter::SetLabelTemplate(TPzLabelTemplate id) {
    templateId_ = id;
    // PreDefinedTemplate may give null, and then DrawLabels does nothing.
    current_ = templates_->PreDefinedTemplate(id);
    currentIsOwnedByCaller_ = false;
}

void TPzLabelPrinter::UseTemplate(TPzLabelTemplateInfo* info) {
    if (!info)
        return;
    // templateId_ is left as it was, so GetLabelTemplate still reports the last id set.
    current_ = info;
    currentIsOwnedByCaller_ = true;
}

int TPzLabelPrinter::GetLabelsPerPage() const {
    if (!current_ || current_->GetNumLabelsHorz() <= 0 || current_->GetNumLabelsVert() <= 0)
        return 0;
    // Example: 3 across by 7 down gives 21.
    return current_->GetNumLabelsHorz() * current_->GetNumLabelsVert();
}

void TPzLabelPrinter::SetPreview(TPzPreview* preview) {
    // The free notification moves from the old preview to the new one, so Notification can clear
    // preview_ when the preview is freed.
    if (preview_)
        preview_->RemoveFreeNotification(this);
    preview_ = preview;
    if (preview_)
        preview_->FreeNotification(this);
}

void TPzLabelPrinter::Notification(platform::TComponent* component, platform::TOperation operation) {
    TPzCustomLabelPrinter::Notification(component, operation);
    if (operation == platform::TOperation::opRemove && component == preview_)
        preview_ = nullptr;
}

void TPzLabelPrinter::DrawOutline(TPzCanvas& canvas, const TPzRect& r, long double corner) {
    const auto in = TPzMeasurement::pzInches;
    platform::TBrush brush;
    platform::TPen pen;
    // The canvas's own brush and pen are copied first, so Restore can put them back once the
    // outline is recorded.
    brush.Assign(canvas.Brush());
    pen.Assign(canvas.Pen());
    canvas.SetBrush(*labelBrush_);
    canvas.SetPen(*labelPen_);
    TPzBaseObject* outline = nullptr;
    {
        struct Restore {
            TPzCanvas& canvas;
            platform::TBrush& brush;
            platform::TPen& pen;
            // This runs at the end of the inner block even when a drawing call throws, so the
            // label brush and pen never stay on the canvas.
            ~Restore() {
                canvas.SetBrush(brush);
                canvas.SetPen(pen);
            }
        } restore{canvas, brush, pen};
        switch (current_->LabelShape) {
        case TPzLabelShape::pzLabelRoundRect:
            outline = canvas.RoundRect(r.Left, r.Top, r.Right, r.Bottom, corner, corner, in);
            break;
        case TPzLabelShape::pzLabelEllipse:
            outline = canvas.Ellipse(r.Left, r.Top, r.Right, r.Bottom, in);
            break;
        default:
            outline = canvas.Rectangle(r.Left, r.Top, r.Right, r.Bottom, in);
            break;
        }
    }
    // The outline shows on screen only; this is the object just recorded.
    if (auto* visible = dynamic_cast<TPzVisibleObject*>(outline))
        visible->SetPrintable(false);
    // The clip is set only after Restore has put back the brush and pen. It uses the same shape
    // and corner as the outline, so content drawn by OnDrawLabel stays inside it.
    if (!clipLabels_)
        return;
    switch (current_->LabelShape) {
    case TPzLabelShape::pzLabelRoundRect:
        canvas.SetClipRoundRect(r.Left, r.Top, r.Right, r.Bottom, corner, corner, in);
        break;
    case TPzLabelShape::pzLabelEllipse:
        canvas.SetClipEllipse(r.Left, r.Top, r.Right, r.Bottom, in);
        break;
    default:
        canvas.SetClipRect(r.Left, r.Top, r.Right, r.Bottom, in);
        break;
    }
}

void TPzLabelPrinter::DrawLabels(int count) {
    if (!preview_) {
        ShowPzError(*this, "The \"Preview\" property must be set to a TPzPreview component");
        return;
    }
    // This covers both a missing template and an empty grid, so current_ is known to be non-null
    // below.
    if (GetLabelsPerPage() == 0)
        return;
    TPzPreview& preview = *preview_;
    TPzCanvas& canvas = preview.Canvas();
    const TPzLabelTemplateInfo& info = *current_;
    const auto in = TPzMeasurement::pzInches;

    // These are paired with LoadCanvasProperties and EndUpdate in Restore. Restore is declared
    // after them, so it undoes only steps that have already been taken.
    canvas.SaveCanvasProperties();
    preview.BeginUpdate();
    // Whatever OnDrawLabel raises, the canvas, its clip and the batch come back.
    struct Restore {
        TPzCanvas& canvas;
        TPzPreview& preview;
        bool clipped = false;
        ~Restore() {
            // Errors while removing the clip are swallowed, so the canvas properties and the
            // preview batch are restored in every case.
            try {
                if (clipped)
                    canvas.RemoveClipRgn();
            } catch (...) {
            }
            canvas.LoadCanvasProperties();
            preview.EndUpdate();
        }
    } restore{canvas, preview};
    // The rectangles from the walk are inches from the paper's corner, so coordinates are set to
    // page-relative. A clip left from earlier drawing is removed first.
    canvas.SetCoordsRelativeTo(TPzCoordsRelative::pzFromPage);
    canvas.RemoveClipRgn();

    if (BeforeDrawLabels)
        BeforeDrawLabels(this);
    pageBreak_ = false;
    // The corner's width and height are passed as twice the radius. Example: radius 0.1 gives 0.2
    // for both.
    const long double corner = 2 * info.GetCornerRadius(in);
    // For a custom size the orientation is set before the page extent. For a standard size the
    // paper size is set first.
    if (info.GetPaperSize() != TPzPaperSize::Custom) {
        preview.SetPaperSize(info.GetPaperSize());
        preview.SetOrientation(info.Orientation);
    } else {
        preview.SetOrientation(info.Orientation);
        const TPzSize extent = info.GetPageExtent(in);
        preview.SetCustomPageSize(extent.Width, extent.Height, in);
    }

    TPzLabelGridSteps steps;
    if (OnGetLabelHeight)
        steps.GetLabelHeight = [this](int labelNum, int col, int row, long double& height,
                                      long double& pitch) {
            // The inch values are wrapped in TPzValue, so the handler may read or write them in
            // any unit. They are read back as inches for the walk.
            TPzValue h(height, TPzMeasurement::pzInches);
            TPzValue v(pitch, TPzMeasurement::pzInches);
            OnGetLabelHeight(this, labelNum, col, row, h, v);
            height = h.GetAsInches();
            pitch = v.GetAsInches();
        };
    steps.DrawLabel = [&](int labelNum, const TPzRect& rect) {
        DrawOutline(canvas, rect, corner);
        // Marks the clip as set, so if OnDrawLabel throws, Restore removes it before restoring the
        // canvas.
        restore.clipped = clipLabels_;
        // Cleared before the handler runs, so a NewPage call inside OnDrawLabel applies to this
        // label only.
        pageBreak_ = false;
        if (OnDrawLabel) {
            TPzValueRect valueRect;
            valueRect.SetAsInchRect(rect);
            OnDrawLabel(this, labelNum, valueRect, canvas);
        }
        canvas.RemoveClipRgn();
        restore.clipped = false;
        return pageBreak_;
    };
    // The walk asks for a new page only when another label follows.
    steps.NewPage = [&] { preview.NewPage(); };
    WalkLabelGrid(info, drawOrder_, count, startLabel_, steps);
}

} // namespace printengine
