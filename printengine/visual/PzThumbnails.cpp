/*
 * A scrolling strip of page thumbnails for a preview. TPzThumbnails owns the TPzThumbnail objects,
 * one per preview page, and forwards their clicks to the preview. UpdateThumbnails rebuilds the
 * strip in a fixed order: ClearThumbnails frees every thumbnail, ResizeThumbList makes one per
 * page and Repaginate binds each to its page, RescaleThumbnails sizes each from the zoom and
 * gutters, RedrawThumbnails positions them and sets the scroll ranges, and SetItemIndex marks the
 * current page. Preview messages either rebuild the strip, repaint the sheets or move the mark.
 * While the strip's update count is above zero, thumbnails skip painting and clicks are ignored.
 */
#include "printengine/visual/PzThumbnails.h"

#include "platform/gui/Canvas.h"
#include "printengine/PzFuncs.h"

#include <QPainter>

#include <algorithm>
#include <cstdlib>

namespace printengine {

using platform::TClassInfo;

namespace {

// Caption fonts are drawn and measured at screen resolution.
constexpr int CaptionPpi = 96;

} // namespace

// ---- TPzThumbnail ----

TPzThumbnail::TPzThumbnail(TPzThumbnails* strip, TPzPreview* preview)
    : TPzPaperImage(preview), strip_(strip) {
    // Made by the preview's paper image constructor under the preview; the strip owns it.
    if (preview)
        preview->RemoveComponent(this);
    // The preview may be null, in which case the removal is skipped; either way the strip becomes
    // the owner, so freeing it is the strip's job (DeleteThumbnail, SetThumbnail).
    strip->InsertComponent(this);
    // Objects may draw themselves differently on a thumbnail.
    SetDrawingFlag(true);
    // Drags over a thumbnail are not drags over the page.
    SetDropTarget(false);
}

// A repeated value returns early, so setting the same mark again causes no repaint.
void TPzThumbnail::SetSelected(bool value) {
    if (value == selected_)
        return;
    selected_ = value;
    Invalidate();
}

std::string TPzThumbnail::Caption() const {
    const TPzPage* page = GetPage();
    const int number = page ? page->GetPageNum() : 0;
    // A thumbnail with no page shows 0; with captions "Page #" and page 3 the text is "Page 3".
    return ReplaceStringFields(strip_->GetPageCaptions(), "#", std::to_string(number));
}

void TPzThumbnail::Paint(QPainter& painter) {
    // Inside a PzBeginUpdate/PzEndUpdate batch nothing is drawn; the outermost PzEndUpdate
    // rebuilds the strip anyway.
    if (strip_->GetUpdateCount() > 0)
        return;
    // A selected thumbnail is drawn plain when the strip's Highlight is off.
    const bool marked = selected_ && strip_->GetHighlight();
    const TPzHighlightStyle style = strip_->GetHighlightStyle();
    platform::TCanvas canvas(&painter, CaptionPpi, CaptionPpi, platform::TCanvasKind::Screen);
    // The background fill covers the whole thumbnail, gutters included, and comes first so the
    // sheet and shadow are painted over it.
    if (marked && style == TPzHighlightStyle::pzBackground) {
        canvas.Brush().SetColor(strip_->GetSelectedColor());
        canvas.Brush().SetStyle(platform::TBrushStyle::bsSolid);
        canvas.Pen().SetColor(platform::clBlack);
        canvas.Pen().SetWidth(1);
        canvas.Rectangle(0, 0, GetWidth(), GetHeight());
    }

    // The sheet, its outline and its shadow, as a paper image shows them.
    const TRect page = PageRect();
    PaintSheet(painter, page);
    if (TPzShadow* shadow = strip_->GetShadow())
        shadow->Draw(canvas, page);

    if (strip_->GetShowCaption()) {
        const std::string caption = Caption();
        canvas.Font().Assign(*strip_->GetCaptionFont());
        canvas.Brush().SetStyle(platform::TBrushStyle::bsClear);
        if (marked) {
            platform::TColor color = strip_->GetSelectedColor();
            // On the marked background the caption takes the opposite colour.
            if (style == TPzHighlightStyle::pzBackground)
                color = InvertColor(color);
            canvas.Font().SetColor(color);
        }
        // Centred over the whole thumbnail: width 120 and text 40 give x = 40. The caption starts
        // 4 pixels below the page, the same gap CaptionSpace reserves.
        const int x = (GetWidth() - canvas.TextWidth(caption)) / 2;
        canvas.TextOut(x, page.Bottom + 4, caption);
    }

    // Line styles are drawn last, 2 pixels outside the page rectangle so they do not cover the
    // sheet; only pzThickLine uses a 2-pixel pen.
    if (marked && style != TPzHighlightStyle::pzBackground) {
        canvas.Brush().SetStyle(platform::TBrushStyle::bsClear);
        canvas.Pen().SetColor(strip_->GetSelectedColor());
        canvas.Pen().SetWidth(style == TPzHighlightStyle::pzThickLine ? 2 : 1);
        canvas.Rectangle(page.Left - 2, page.Top - 2, page.Right + 2, page.Bottom + 2);
    }
}

// The strip decides whether the click counts and which page it selects.
void TPzThumbnail::MouseDown(platform::TMouseButton button, platform::TShiftState shift, int x, int y) {
    strip_->ThumbMouseDown(this, button, shift, x, y);
}

// A thumbnail is no place to draw or drag on.
void TPzThumbnail::MouseMove(platform::TShiftState, int, int) {}
void TPzThumbnail::MouseUp(platform::TMouseButton, platform::TShiftState, int, int) {}

// ---- TPzThumbnails ----

TPzThumbnails::TPzThumbnails(platform::TComponent* owner)
    : TPzScrollingPageControl(owner), captionFont_(std::make_unique<platform::TFont>()),
      shadow_(std::make_unique<TPzShadow>()) {
    // Keeps the position and sets the default size of 240 x 115.
    SetBounds(GetLeft(), GetTop(), 240, 115);
    // The caption font is fixed at the same resolution as the paint canvas, so the height
    // CaptionSpace reads matches the drawn text.
    captionFont_->SetPixelsPerInch(CaptionPpi);
    // A font change alters the caption height and therefore each thumbnail's size, so it rebuilds
    // everything; a shadow change only repaints.
    captionFont_->OnChange = [this](platform::TObject*) { UpdateThumbnails(); };
    shadow_->SetWidth(2);
    shadow_->OnChange = [this](platform::TObject*) { RepaintSheets(); };
}

TPzThumbnails::~TPzThumbnails() {
    // The change handlers are detached first so nothing fired during teardown calls back into the
    // strip; the preview link is dropped before the thumbnails are freed.
    captionFont_->OnChange = nullptr;
    shadow_->OnChange = nullptr;
    if (preview_) {
        preview_->RemoveAssociatedComponent(this);
        preview_->RemoveFreeNotification(this);
    }
    ClearThumbnails();
}

const TClassInfo& TPzThumbnails::StaticClassInfo() {
    using P = platform::Published<TPzThumbnails>;
    static const TClassInfo info{
        "TPzThumbnails",
        &TPzScrollingPageControl::StaticClassInfo(),
        {P::SubObject("CaptionFont", &platform::TFont::StaticClassInfo, &TPzThumbnails::GetCaptionFont),
         P::Integer("GridWidth", &TPzThumbnails::GetGridWidth, &TPzThumbnails::SetGridWidth),
         P::Boolean("Highlight", &TPzThumbnails::GetHighlight, &TPzThumbnails::SetHighlight),
         P::Enumeration<TPzHighlightStyle>("HighlightStyle", {"pzThinLine", "pzThickLine", "pzBackground"},
                                           &TPzThumbnails::GetHighlightStyle,
                                           &TPzThumbnails::SetHighlightStyle),
         P::Enumeration<TPzThumbNailLayout>("Layout", {"pzThumbHorz", "pzThumbVert", "pzThumbGrid"},
                                            &TPzThumbnails::GetLayout, &TPzThumbnails::SetLayout),
         P::String("PageCaptions", &TPzThumbnails::GetPageCaptions, &TPzThumbnails::SetCaptions),
         P::Boolean("PlainPages", &TPzThumbnails::GetPlainPages, &TPzThumbnails::SetPlainPages),
         P::Class<TPzPreview>("Preview", &TPzPreview::StaticClassInfo, &TPzThumbnails::GetPreview,
                              &TPzThumbnails::SetPreview),
         P::Boolean("ScrollIntoView", &TPzThumbnails::GetScrollIntoView, &TPzThumbnails::SetScrollIntoView),
         P::Integer("SelectedColor", &TPzThumbnails::GetSelectedColor, &TPzThumbnails::SetSelectedColor),
         P::SubObject("Shadow", &TPzShadow::StaticClassInfo, &TPzThumbnails::GetShadow),
         P::Boolean("ShowCaption", &TPzThumbnails::GetShowCaption, &TPzThumbnails::SetShowCaption),
         P::Class<platform::TPopupMenu>("ThumbPopup", &platform::TPopupMenu::StaticClassInfo,
                                        &TPzThumbnails::GetThumbPopup, &TPzThumbnails::SetThumbPopup),
         P::Integer("ThumbSize", &TPzThumbnails::GetThumbSize, &TPzThumbnails::SetThumbSize),
         P::Integer("ThumbSpacing", &TPzThumbnails::GetThumbSpacing, &TPzThumbnails::SetThumbSpacing)}};
    return info;
}

// ---- properties ----

void TPzThumbnails::SetCaptionFont(const platform::TFont& font) {
    // Assign fires the font's change handler, which rebuilds the thumbnails; the resolution is
    // then forced back to the caption resolution in case Assign copied another.
    captionFont_->Assign(font); // its change rebuilds the thumbnails
    captionFont_->SetPixelsPerInch(CaptionPpi);
}

void TPzThumbnails::SetGridWidth(int value) {
    if (value == gridWidth_)
        return;
    gridWidth_ = value;
    // Only positions change, so RedrawThumbnails is enough and sizes are kept.
    RedrawThumbnails();
}

void TPzThumbnails::SetHighlight(bool value) {
    if (value == highlight_)
        return;
    highlight_ = value;
    // The look of the mark changes but not the layout, so the sheets are only repainted.
    RepaintSheets();
}

void TPzThumbnails::SetHighlightStyle(TPzHighlightStyle value) {
    if (value == highlightStyle_)
        return;
    highlightStyle_ = value;
    RepaintSheets();
}

void TPzThumbnails::SetLayout(TPzThumbNailLayout value) {
    if (value == layout_)
        return;
    layout_ = value;
    RedrawThumbnails();
}

void TPzThumbnails::SetCaptions(const std::string& value) {
    if (value == pageCaptions_)
        return;
    pageCaptions_ = value;
    RepaintSheets();
}

void TPzThumbnails::SetPlainPages(bool value) {
    if (value == plainPages_)
        return;
    plainPages_ = value;
    // The sheets are not rebuilt here; each thumbnail only switches its contents flag.
    for (TPzThumbnail* t : thumbnails_)
        t->SetShowContents(!plainPages_);
}

void TPzThumbnails::SetPreview(TPzPreview* value) {
    if (value == preview_)
        return;
    // The thumbnails show the old preview's pages, so they are freed before unregistering from it.
    if (preview_) {
        ClearThumbnails();
        preview_->RemoveAssociatedComponent(this);
        preview_->RemoveFreeNotification(this);
    }
    preview_ = value;
    if (preview_) {
        preview_->AddAssociatedComponent(this);
        preview_->FreeNotification(this);
        // With a new preview the strip is rebuilt for its pages; with null it stays empty.
        UpdateThumbnails();
    }
}

void TPzThumbnails::SetSelectedColor(platform::TColor value) {
    if (value == selectedColor_)
        return;
    selectedColor_ = value;
    RepaintSheets();
}

void TPzThumbnails::SetShadow(const TPzShadow& shadow) {
    shadow_->Assign(shadow);
}

void TPzThumbnails::SetShowCaption(bool value) {
    if (value == showCaption_)
        return;
    showCaption_ = value;
    UpdateThumbnails();
}

void TPzThumbnails::SetThumbPopup(platform::TPopupMenu* menu) {
    if (menu == thumbPopup_)
        return;
    thumbPopup_ = menu;
    // The free notification lets Notification clear the pointer when the menu is freed.
    if (menu)
        menu->FreeNotification(this);
    for (TPzThumbnail* t : thumbnails_)
        t->SetPopupMenu(menu);
}

void TPzThumbnails::SetThumbSize(int value) {
    if (value == thumbSize_)
        return;
    thumbSize_ = value;
    // A new size step changes the zoom and every thumbnail's size, so the strip is rebuilt.
    UpdateThumbnails();
}

void TPzThumbnails::SetThumbSpacing(int value) {
    if (value == thumbSpacing_)
        return;
    thumbSpacing_ = value;
    // Spacing sets the gutters and so each thumbnail's size, which needs a full rebuild.
    UpdateThumbnails();
}

// ---- what the strip shows ----

TPzThumbnail* TPzThumbnails::GetThumbnail(int index) const {
    // Negative indexes, including the -1 used for no mark, give null.
    if (index < 0 || index >= Count())
        return nullptr;
    return thumbnails_[static_cast<size_t>(index)];
}

// The replacement keeps its own page and size; RedrawThumbnails only places, parents, shows and
// marks it.
void TPzThumbnails::SetThumbnail(int index, TPzThumbnail* thumbnail) {
    TPzThumbnail* old = GetThumbnail(index);
    if (!old || !thumbnail || thumbnail == old)
        return;
    thumbnails_[static_cast<size_t>(index)] = thumbnail;
    if (thumbPopup_)
        thumbnail->SetPopupMenu(thumbPopup_);
    delete old;
    RedrawThumbnails();
}

// A size step of 4 gives 6 percent; a step of -5 would give -3 and is raised to 1.
int TPzThumbnails::Zoom() const {
    // A size step that would show nothing shows the smallest page there is.
    return std::max(1, thumbSize_ + 2);
}

// Empty when captions are hidden, so the gutter below the page then equals the spacing.
int TPzThumbnails::CaptionSpace() const {
    if (!showCaption_)
        return 0;
    // A negative height is a character height, a positive one a cell height;
    // either way the caption needs that much room below the gap of 4.
    int height = std::abs(captionFont_->GetHeight());
    // Height 0 falls back to 10 points at 96 pixels per inch, rounded: (960 + 36) / 72 = 13, so
    // the caption space is 17; a font height of -12 gives 16.
    if (height == 0)
        height = (10 * CaptionPpi + 36) / 72;
    return 4 + height;
}

// The old mark is cleared even when the new index lies outside the list; that index is still
// stored, and nothing is marked.
void TPzThumbnails::SetItemIndex(int index) {
    if (index == itemIndex_)
        return;
    if (TPzThumbnail* old = GetThumbnail(itemIndex_))
        old->SetSelected(false);
    itemIndex_ = index;
    TPzThumbnail* current = GetThumbnail(index);
    if (!current)
        return;
    current->SetSelected(true);
    // Scrolling happens only with a preview attached and ScrollIntoView on.
    if (preview_ && scrollIntoView_)
        ScrollToThumbnail(*current);
}

void TPzThumbnails::ScrollToThumbnail(const TPzThumbnail& thumbnail) {
    // Scrolls only as far as needed: with position 0, view 200 and a thumbnail at 250..370, the
    // position becomes min(250, 170) = 170. A thumbnail wider than the view is aligned by its left
    // edge.
    auto bring = [](TControlScrollBar& bar, int from, int to, int visible) {
        const int position = bar.GetPosition();
        if (from < position)
            bar.SetPosition(from);
        else if (to > position + visible)
            bar.SetPosition(std::min(from, to - visible));
    };
    bring(HorzScrollBar(), thumbnail.GetLeft(), thumbnail.GetLeft() + thumbnail.GetWidth(), GetClientWidth());
    bring(VertScrollBar(), thumbnail.GetTop(), thumbnail.GetTop() + thumbnail.GetHeight(), GetClientHeight());
}

void TPzThumbnails::AddThumbnail() {
    // The thumbnail shows pages of the current preview; Repaginate assigns its page.
    auto* thumbnail = new TPzThumbnail(this, preview_);
    thumbnails_.push_back(thumbnail);
    // A thumbnail freed elsewhere then reaches Notification and leaves the list.
    thumbnail->FreeNotification(this);
    if (thumbPopup_)
        thumbnail->SetPopupMenu(thumbPopup_);
}

void TPzThumbnails::DeleteThumbnail() {
    if (thumbnails_.empty())
        return;
    // The pointer leaves the list before deletion, so the free notification from the delete finds
    // nothing left to erase.
    TPzThumbnail* last = thumbnails_.back();
    thumbnails_.pop_back();
    delete last;
}

void TPzThumbnails::ClearThumbnails() {
    while (!thumbnails_.empty())
        DeleteThumbnail();
}

// Existing thumbnails are kept and only the surplus is added or removed; without a preview the
// list is left as it is.
void TPzThumbnails::ResizeThumbList() {
    if (!preview_)
        return;
    const int pages = preview_->GetNumPages();
    while (Count() < pages)
        AddThumbnail();
    while (Count() > pages)
        DeleteThumbnail();
    Repaginate();
}

void TPzThumbnails::Repaginate() {
    if (!preview_)
        return;
    for (int i = 0; i < Count(); ++i)
        thumbnails_[static_cast<size_t>(i)]->SetPage(preview_->GetPage(i + 1));
}

void TPzThumbnails::RescaleThumbnails() {
    const int space = CaptionSpace();
    // The bottom gutter holds the caption as well: spacing 8 and caption space 17 give 8, 8, 8,
    // 25.
    const TRect gutters{thumbSpacing_, thumbSpacing_, thumbSpacing_, thumbSpacing_ + space};
    for (TPzThumbnail* t : thumbnails_) {
        // BeginUpdate and EndUpdate bracket the changes to each thumbnail.
        t->BeginUpdate();
        t->SetGutters(gutters);
        t->SetZoom(Zoom());
        t->SetShowContents(!plainPages_);
        const TPoint extent = t->GetPageExtent(96);
        // Position is kept and only the size is set: a page extent of 50 x 70 with the gutters
        // above gives 66 x 103. RedrawThumbnails places them afterwards.
        t->SetBounds(t->GetLeft(), t->GetTop(), extent.X + gutters.Left + gutters.Right,
                     extent.Y + gutters.Top + gutters.Bottom);
        t->EndUpdate();
    }
}

void TPzThumbnails::RedrawThumbnails() {
    // A grid width of 0 or less lays out one thumbnail per row.
    const int across = std::max(1, gridWidth_);
    const int current = preview_ ? preview_->GetCurrentPageNum() : 0;
    int x = 0, y = 0, right = 0, bottom = 0;
    for (int i = 0; i < Count(); ++i) {
        TPzThumbnail* t = thumbnails_[static_cast<size_t>(i)];
        // The mark here follows the preview's current page directly; itemIndex_ is not touched.
        t->SetSelected(i + 1 == current);
        // Sizes come from RescaleThumbnails; only the position changes.
        t->SetBounds(x, y, t->GetWidth(), t->GetHeight());
        t->SetParent(this);
        t->SetVisible(true);
        right = std::max(right, x + t->GetWidth());
        bottom = std::max(bottom, y + t->GetHeight());
        // Neighbours share one pixel.
        switch (layout_) {
        case TPzThumbNailLayout::pzThumbHorz:
            x += t->GetWidth() - 1;
            break;
        case TPzThumbNailLayout::pzThumbVert:
            y += t->GetHeight() - 1;
            break;
        case TPzThumbNailLayout::pzThumbGrid:
            // With 3 across and width 66, x runs 0, 65, 130; after the third, x returns to 0 and y
            // moves down by the height minus 1.
            if ((i + 1) % across == 0) {
                y += t->GetHeight() - 1;
                x = 0;
            } else {
                x += t->GetWidth() - 1;
            }
            break;
        }
    }
    // The ranges cover the far edges of the laid-out thumbnails.
    HorzScrollBar().SetRange(right);
    VertScrollBar().SetRange(bottom);
    // Placed anew, the marked thumbnail stays in sight.
    if (const TPzThumbnail* marked = GetThumbnail(itemIndex_); marked && preview_ && scrollIntoView_)
        ScrollToThumbnail(*marked);
}

// The order matters: the list must match the pages before sizing, and sizes must exist before
// placement.
void TPzThumbnails::UpdateThumbnails() {
    ClearThumbnails();
    ResizeThumbList();
    RescaleThumbnails();
    RedrawThumbnails();
    if (preview_) {
        // The mark is set again on the new thumbnails.
        itemIndex_ = -1;
        SetItemIndex(preview_->GetCurrentPageNum() - 1);
    }
}

void TPzThumbnails::RepaintSheets() {
    // Each thumbnail is flagged and the strip invalidated as a whole.
    for (TPzThumbnail* t : thumbnails_)
        t->Changed();
    Invalidate();
}

void TPzThumbnails::ThumbMouseDown(platform::TObject* sender, platform::TMouseButton, platform::TShiftState,
                                   int, int) {
    // Clicks are ignored during a batch or while the preview is updating; a sender not in the list
    // is ignored too.
    if (updateCount_ > 0 || (preview_ && preview_->GetIsUpdating()))
        return;
    const auto it = std::find(thumbnails_.begin(), thumbnails_.end(), sender);
    if (it == thumbnails_.end())
        return;
    const int index = static_cast<int>(it - thumbnails_.begin());
    SetItemIndex(index);
    // Index i stands for page i + 1.
    if (preview_)
        preview_->SetCurrentPageNum(index + 1);
}

void TPzThumbnails::PzBeginUpdate() {
    ++updateCount_;
}

void TPzThumbnails::PzEndUpdate() {
    // An unbalanced end does not push the count below zero, and it still rebuilds the strip.
    if (updateCount_ > 0)
        --updateCount_;
    if (updateCount_ == 0)
        UpdateThumbnails();
}

void TPzThumbnails::PzHeaderFooterChanged() {
    RepaintSheets();
}

void TPzThumbnails::PzNumPagesChanged() {
    UpdateThumbnails();
}

void TPzThumbnails::PzPageContentChanged() {
    if (!preview_)
        return;
    // The message does not say which page changed, and any may have: every
    // sheet is drawn again when it is next shown.
    for (TPzThumbnail* t : thumbnails_)
        t->Changed();
    // Clearing first forces the mark to be set again even when the current page is unchanged.
    SetItemIndex(-1);
    SetItemIndex(preview_->GetCurrentPageNum() - 1);
}

void TPzThumbnails::PzPageNumChanged() {
    // Without a preview there is no current page, and the mark stays.
    if (preview_)
        SetItemIndex(preview_->GetCurrentPageNum() - 1);
}

void TPzThumbnails::PzPaperSizeChanged() {
    UpdateThumbnails();
}

void TPzThumbnails::PreviewMessage(int message) {
    switch (message) {
    case PZ_BEGINUPDATE:
        PzBeginUpdate();
        break;
    case PZ_ENDUPDATE:
        PzEndUpdate();
        break;
    case PZ_HEADERFOOTERCHANGED:
        PzHeaderFooterChanged();
        break;
    case PZ_NUMPAGESCHANGED:
        PzNumPagesChanged();
        break;
    case PZ_PAGECONTENTCHANGED:
        PzPageContentChanged();
        break;
    case PZ_PAGENUMCHANGED:
        PzPageNumChanged();
        break;
    case PZ_PAPERSIZECHANGED:
    // Turned pages change their thumbnails' shape as a new paper does.
    case PZ_ORIENTATIONCHANGED:
        // Both paper messages rebuild the strip, since every thumbnail's size changes.
        PzPaperSizeChanged();
        break;
    default:
        // Messages not listed are ignored.
        break;
    }
}

void TPzThumbnails::Notification(platform::TComponent* component, platform::TOperation operation) {
    // The base class runs first, for every operation.
    TPzScrollingPageControl::Notification(component, operation);
    if (operation != platform::TOperation::opRemove)
        return;
    if (component == preview_) {
        // The preview is already gone, so it is not unregistered; only the thumbnails that showed
        // its pages are freed.
        ClearThumbnails();
        preview_ = nullptr;
        return;
    }
    // Each thumbnail drops the menu itself.
    if (component == thumbPopup_) {
        thumbPopup_ = nullptr;
        return;
    }
    // A thumbnail freed by someone else leaves the list.
    thumbnails_.erase(std::remove(thumbnails_.begin(), thumbnails_.end(), component), thumbnails_.end());
}

} // namespace printengine
