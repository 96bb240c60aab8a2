#pragma once
// Page thumbnails: a scrolling strip of small pictures of a preview's pages,
// in a row, a column or a grid, each with its page number under it. The
// current page's picture is marked; a click on a picture makes its page the
// preview's current page. The strip follows the preview's notifications.

#include "platform/gui/Graphics.h"
#include "platform/widgets/Menus.h"
#include "printengine/PzMargins.h"
#include "printengine/visual/PzControls.h"
#include "printengine/visual/PzPreview.h"

#include <memory>
#include <string>
#include <vector>

namespace printengine {

class TPzThumbnails;

// One page on the strip: a paper image at the strip's zoom with room for the
// caption below it.
class TPzThumbnail : public TPzPaperImage {
public:
    // Owned by the strip; shows pages of the preview.
    TPzThumbnail(TPzThumbnails* strip, TPzPreview* preview);

    TPzThumbnails* Strip() const { return strip_; }
    bool GetSelected() const { return selected_; }
    // Repaints when the flag changes.
    void SetSelected(bool value);
    // The caption with every "#" replaced by the page number.
    std::string Caption() const;

    void Paint(QPainter& painter) override;
    void MouseDown(platform::TMouseButton button, platform::TShiftState shift, int x, int y) override;
    void MouseMove(platform::TShiftState shift, int x, int y) override;
    void MouseUp(platform::TMouseButton button, platform::TShiftState shift, int x, int y) override;

private:
    TPzThumbnails* strip_;
    bool selected_ = false;
};

class TPzThumbnails : public TPzScrollingPageControl, public IPzPreviewListener {
public:
    explicit TPzThumbnails(platform::TComponent* owner);
    ~TPzThumbnails() override;

    static const platform::TClassInfo& StaticClassInfo();
    const platform::TClassInfo& ClassType() const override { return StaticClassInfo(); }

    // ---- properties ----
    platform::TFont* GetCaptionFont() const { return captionFont_.get(); }
    // Assigns the font; the thumbnails are made again.
    void SetCaptionFont(const platform::TFont& font);
    // Thumbnails per row of the grid; 0 or less counts as 1.
    int GetGridWidth() const { return gridWidth_; }
    void SetGridWidth(int value);
    bool GetHighlight() const { return highlight_; }
    void SetHighlight(bool value);
    TPzHighlightStyle GetHighlightStyle() const { return highlightStyle_; }
    void SetHighlightStyle(TPzHighlightStyle value);
    TPzThumbNailLayout GetLayout() const { return layout_; }
    void SetLayout(TPzThumbNailLayout value);
    // "#" stands for the page number, every time it occurs.
    const std::string& GetPageCaptions() const { return pageCaptions_; }
    void SetCaptions(const std::string& value);
    // Blank sheets without the pages' contents.
    bool GetPlainPages() const { return plainPages_; }
    void SetPlainPages(bool value);
    TPzPreview* GetPreview() const { return preview_; }
    void SetPreview(TPzPreview* value);
    bool GetScrollIntoView() const { return scrollIntoView_; }
    void SetScrollIntoView(bool value) { scrollIntoView_ = value; }
    platform::TColor GetSelectedColor() const { return selectedColor_; }
    void SetSelectedColor(platform::TColor value);
    TPzShadow* GetShadow() const { return shadow_.get(); }
    void SetShadow(const TPzShadow& shadow);
    bool GetShowCaption() const { return showCaption_; }
    void SetShowCaption(bool value);
    // The popup menu of every thumbnail, those made later too; not owned,
    // dropped when it is freed.
    platform::TPopupMenu* GetThumbPopup() const { return thumbPopup_; }
    void SetThumbPopup(platform::TPopupMenu* menu);
    // The size step: the thumbnails show the pages at ThumbSize + 2 percent.
    int GetThumbSize() const { return thumbSize_; }
    void SetThumbSize(int value);
    // Pixels around each page.
    int GetThumbSpacing() const { return thumbSpacing_; }
    void SetThumbSpacing(int value);

    // ---- what the strip shows ----
    int Count() const { return static_cast<int>(thumbnails_.size()); }
    // Index i shows page i + 1; null for any index outside the list.
    TPzThumbnail* GetThumbnail(int index) const;
    // Replaces (and frees) the thumbnail at index; an index outside the list,
    // or no thumbnail, changes nothing.
    void SetThumbnail(int index, TPzThumbnail* thumbnail);
    // The marked thumbnail, -1 for none.
    int GetItemIndex() const { return itemIndex_; }
    void SetItemIndex(int index);
    // The percent the pages show at: ThumbSize + 2, at least 1.
    int Zoom() const;
    // Pixels under each page for its caption: 4 and the caption's text height.
    int CaptionSpace() const;
    int GetUpdateCount() const { return updateCount_; }

    // Frees every thumbnail and makes them again for the preview's pages.
    void UpdateThumbnails();
    void ResizeThumbList();
    // Thumbnail i shows page i + 1.
    void Repaginate();
    void RescaleThumbnails();
    void RedrawThumbnails();
    // A click on a thumbnail: its page becomes current (not during a batch).
    void ThumbMouseDown(platform::TObject* sender, platform::TMouseButton button, platform::TShiftState shift,
                        int x, int y);

    // The preview's notifications, dispatched by PreviewMessage.
    // Between begin and end the strip neither repaints nor takes clicks; the
    // outermost end rebuilds it.
    void PzBeginUpdate();
    void PzEndUpdate();
    void PzHeaderFooterChanged();
    void PzNumPagesChanged();
    // Every changed page's thumbnail is drawn again, and the mark is set anew.
    void PzPageContentChanged();
    void PzPageNumChanged();
    void PzPaperSizeChanged();
    void PreviewMessage(int message) override;
    void Notification(platform::TComponent* component, platform::TOperation operation) override;

private:
    void AddThumbnail();
    void DeleteThumbnail();
    void ClearThumbnails();
    // Every thumbnail draws its sheet again.
    void RepaintSheets();
    void ScrollToThumbnail(const TPzThumbnail& thumbnail);

    std::unique_ptr<platform::TFont> captionFont_;
    int gridWidth_ = 4;
    bool highlight_ = true;
    TPzHighlightStyle highlightStyle_ = TPzHighlightStyle::pzThickLine;
    TPzThumbNailLayout layout_ = TPzThumbNailLayout::pzThumbHorz;
    std::string pageCaptions_ = "#";
    bool plainPages_ = false;
    TPzPreview* preview_ = nullptr;
    bool scrollIntoView_ = true;
    platform::TColor selectedColor_ = 0xFF0000;
    std::unique_ptr<TPzShadow> shadow_;
    bool showCaption_ = true;
    platform::TPopupMenu* thumbPopup_ = nullptr;
    int thumbSize_ = 4;
    int thumbSpacing_ = 8;
    std::vector<TPzThumbnail*> thumbnails_; // owned as components
    int itemIndex_ = 0;
    int updateCount_ = 0;
};

} // namespace printengine
