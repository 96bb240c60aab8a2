/*
 * Draws the navigator's button pictures in code and runs the bar that drives a preview. One button
 * is made for each TPzNavigateBtn kind and stored in buttons_ by kind. RedrawButtons centres the
 * visible buttons, with gaps between groups, and parks the hidden ones past the right edge.
 * UpdateButtonStates enables each button from the preview's page count, current page and zoom. The
 * preview's messages, such as update batches, page changes and zoom changes, reach PreviewMessage,
 * which refreshes the states. A click calls the matching preview method and then OnClickButton.
 */
#include "printengine/visual/PzNavigator.h"

#include <QAbstractButton>
#include <QIcon>
#include <QPainter>
#include <QPainterPath>
#include <QToolButton>

#include <algorithm>

namespace printengine {

using platform::TClassInfo;

namespace {

struct TNavButtonInfo {
    const char* Picture;
    const char* Hint;
};

// Indexed by TPzNavigateBtn value, so the entries must follow the enum's order. The at() calls
// below throw std::out_of_range for a value past the end.
constexpr std::array<TNavButtonInfo, PzNavigateBtnCount> kButtons = {{
    {"FIRST", "First Page"},
    {"PREV", "Previous Page"},
    {"NEXT", "Next Page"},
    {"LAST", "Last Page"},
    {"ADDPAGE", "Add Page"},
    {"DELETEPAGE", "Delete Current Page"},
    {"CLEAR", "Clear"},
    {"ZOOMIN", "Zoom In"},
    {"ZOOMOUT", "Zoom Out"},
    {"ACTUALSIZE", "Actual Size"},
    {"FITWIDTH", "Fit Width"},
    {"FITHEIGHT", "Fit Height"},
    {"FITWHOLEPAGE", "Fit Whole Page"},
}};

// Colours of the sixteen-colour palette used by the pictures.
const QColor kBlack(0, 0, 0);
const QColor kNavy(0, 0, 128);
const QColor kMaroon(128, 0, 0);
const QColor kGray(128, 128, 128);
const QColor kWhite(255, 255, 255);
const QColor kRed(255, 0, 0);
const QColor kGreen(0, 128, 0);
const QColor kYellow(255, 255, 0);

// A sheet of paper with a folded corner inside rect.
void DrawSheet(QPainter& p, const QRect& r) {
    QPainterPath sheet;
    // The top-right corner is cut 4 pixels in, and the two lines after the path draw the fold.
    sheet.moveTo(r.left(), r.top());
    sheet.lineTo(r.right() - 4, r.top());
    sheet.lineTo(r.right(), r.top() + 4);
    sheet.lineTo(r.right(), r.bottom());
    sheet.lineTo(r.left(), r.bottom());
    sheet.closeSubpath();
    p.setPen(QPen(kBlack, 1));
    p.setBrush(kWhite);
    p.drawPath(sheet);
    p.drawLine(r.right() - 4, r.top(), r.right() - 4, r.top() + 4);
    p.drawLine(r.right() - 4, r.top() + 4, r.right(), r.top() + 4);
}

// A triangle pointing left (dir -1) or right (dir 1) with its tip at x.
void DrawArrow(QPainter& p, int x, int dir) {
    // The base lies 7 pixels behind the tip, from y 5 to 19. Example: tip 9 with dir -1 puts the
    // base at x 16, so the arrow points left.
    const QPolygon tri({QPoint(x, 12), QPoint(x - dir * 7, 5), QPoint(x - dir * 7, 19)});
    p.setPen(QPen(kNavy, 1));
    p.setBrush(kNavy);
    p.drawPolygon(tri);
}

void DrawBar(QPainter& p, int x) {
    // A bar 3 pixels wide and 15 high, from y 5.
    p.fillRect(QRect(x, 5, 3, 15), kNavy);
}

void DrawMagnifier(QPainter& p, const char* sign) {
    // The handle is drawn first, so the lens drawn after it covers its inner end.
    p.setPen(QPen(kMaroon, 3, Qt::SolidLine, Qt::RoundCap));
    p.drawLine(15, 15, 21, 21);
    p.setPen(QPen(kBlack, 1));
    p.setBrush(kWhite);
    p.drawEllipse(QRect(3, 3, 14, 14));
    p.setPen(QPen(kBlack, 2));
    // Only the first character is looked at: '+' draws both strokes, '-' only the horizontal one,
    // and '1' the text "1:1".
    if (sign[0] == '+' || sign[0] == '-')
        p.drawLine(6, 10, 14, 10);
    if (sign[0] == '+')
        p.drawLine(10, 6, 10, 14);
    if (sign[0] == '1') {
        p.setPen(QPen(kBlack, 1));
        QFont f = p.font();
        f.setPixelSize(9);
        f.setBold(true);
        p.setFont(f);
        p.drawText(QRect(4, 4, 13, 13), Qt::AlignCenter, "1:1");
    }
}

// A sheet with arrows showing which of its sides meet the window.
void DrawFit(QPainter& p, bool width, bool height) {
    // The sheet is always drawn. Then red arrows span the full 24 pixels across for width, down
    // for height, or both.
    DrawSheet(p, QRect(6, 3, 12, 17));
    p.setPen(QPen(kRed, 1));
    p.setBrush(kRed);
    if (width) {
        p.drawLine(1, 12, 22, 12);
        p.drawPolygon(QPolygon({QPoint(1, 12), QPoint(4, 9), QPoint(4, 15)}));
        p.drawPolygon(QPolygon({QPoint(22, 12), QPoint(19, 9), QPoint(19, 15)}));
    }
    if (height) {
        p.drawLine(12, 0, 12, 23);
        p.drawPolygon(QPolygon({QPoint(12, 0), QPoint(9, 3), QPoint(15, 3)}));
        p.drawPolygon(QPolygon({QPoint(12, 23), QPoint(9, 20), QPoint(15, 20)}));
    }
}

} // namespace

TPzButtonGroup ButtonGroup(TPzNavigateBtn kind) {
    switch (kind) {
    case TPzNavigateBtn::pzFirstPage:
    case TPzNavigateBtn::pzPrevPage:
    case TPzNavigateBtn::pzNextPage:
    case TPzNavigateBtn::pzLastPage:
        return TPzButtonGroup::pzNavigateGroup;
    case TPzNavigateBtn::pzAddPage:
    case TPzNavigateBtn::pzDeletePage:
    case TPzNavigateBtn::pzClear:
        return TPzButtonGroup::pzEditGroup;
    case TPzNavigateBtn::pzZoomIn:
    case TPzNavigateBtn::pzZoomOut:
    case TPzNavigateBtn::pzActualSize:
        return TPzButtonGroup::pzZoomGroup;
    case TPzNavigateBtn::pzFitWidth:
    case TPzNavigateBtn::pzFitHeight:
    case TPzNavigateBtn::pzFitWholePage:
        return TPzButtonGroup::pzFitPageGroup;
    }
    // Reached only for a value outside the enum's cases.
    return TPzButtonGroup::pzUnknownGroup;
}

const char* PzNavButtonPictureName(TPzNavigateBtn kind) {
    return kButtons.at(static_cast<size_t>(kind)).Picture;
}

const char* PzNavButtonHint(TPzNavigateBtn kind) {
    return kButtons.at(static_cast<size_t>(kind)).Hint;
}

QPixmap PzNavButtonPicture(TPzNavigateBtn kind) {
    // A transparent 24 by 24 image, so the button face shows around the picture.
    QImage image(24, 24, QImage::Format_ARGB32);
    image.fill(Qt::transparent);
    QPainter p(&image);
    switch (kind) {
    case TPzNavigateBtn::pzFirstPage:
        // The bar sits at x 5 to 7, just before the first arrow's tip at 9. The second arrow
        // points at the first arrow's base at 16.
        DrawBar(p, 5);
        DrawArrow(p, 9, -1);
        DrawArrow(p, 16, -1);
        break;
    case TPzNavigateBtn::pzPrevPage:
        DrawArrow(p, 8, -1);
        break;
    case TPzNavigateBtn::pzNextPage:
        DrawArrow(p, 16, 1);
        break;
    case TPzNavigateBtn::pzLastPage:
        // This mirrors the first-page picture: the tips are at 8 and 15 and the bar starts at 16.
        DrawArrow(p, 8, 1);
        DrawArrow(p, 15, 1);
        DrawBar(p, 16);
        break;
    case TPzNavigateBtn::pzAddPage:
        DrawSheet(p, QRect(3, 2, 14, 19));
        p.setPen(QPen(kGreen, 3));
        p.drawLine(14, 18, 22, 18);
        p.drawLine(18, 14, 18, 22);
        break;
    case TPzNavigateBtn::pzDeletePage:
        DrawSheet(p, QRect(3, 2, 14, 19));
        p.setPen(QPen(kRed, 3));
        p.drawLine(13, 13, 21, 21);
        p.drawLine(21, 13, 13, 21);
        break;
    case TPzNavigateBtn::pzClear:
        DrawSheet(p, QRect(5, 2, 14, 19));
        p.setPen(QPen(kYellow, 1));
        p.setBrush(kYellow);
        p.drawEllipse(QRect(1, 14, 8, 8));
        p.setPen(QPen(kMaroon, 2));
        p.drawLine(5, 18, 14, 7);
        break;
    case TPzNavigateBtn::pzZoomIn:
        DrawMagnifier(p, "+");
        break;
    case TPzNavigateBtn::pzZoomOut:
        DrawMagnifier(p, "-");
        break;
    case TPzNavigateBtn::pzActualSize:
        DrawMagnifier(p, "1");
        break;
    case TPzNavigateBtn::pzFitWidth:
        DrawFit(p, true, false);
        break;
    case TPzNavigateBtn::pzFitHeight:
        DrawFit(p, false, true);
        break;
    case TPzNavigateBtn::pzFitWholePage:
        DrawFit(p, true, true);
        break;
    }
    p.setPen(QPen(kGray, 1));
    // Painting must end before the image is converted to a pixmap.
    p.end();
    return QPixmap::fromImage(image);
}

// ---- TPzNavButton ----

TPzNavButton::TPzNavButton(TPzPageNavigator* navigator, TPzNavigateBtn kind)
    : TSpeedButton(navigator), navigator_(navigator), kind_(kind) {
    // The underlying button widget may be absent, and then the picture is not set.
    if (QAbstractButton* b = Button()) {
        b->setIcon(QIcon(PzNavButtonPicture(kind)));
        b->setIconSize(QSize(24, 24));
    }
}

void TPzNavButton::SetFlat(bool flat) {
    // Only a tool button can auto-raise; other button widgets ignore Flat.
    if (auto* b = qobject_cast<QToolButton*>(Button()))
        b->setAutoRaise(flat);
}

// ---- TPzPageNavigator ----

TPzPageNavigator::TPzPageNavigator(platform::TComponent* owner) : TPzWinControl(owner) {
    for (int i = 0; i < PzNavigateBtnCount; ++i) {
        const auto kind = static_cast<TPzNavigateBtn>(i);
        // The navigator owns each button. The slot is filled only after the button is set up, and
        // RedrawButtons does nothing until the last slot is filled.
        auto* button = new TPzNavButton(this, kind);
        button->SetHint(PzNavButtonHint(kind));
        button->SetShowHint(true);
        button->SetPopupMenu(GetPopupMenu());
        button->OnClick = [this](platform::TObject* sender) { ButtonClicked(sender); };
        buttons_[static_cast<size_t>(i)] = button;
    }
    // The first size is the buttons' total width plus 18 and the button height plus 16. SetBounds
    // then places the buttons.
    SetBounds(GetLeft(), GetTop(), GetTotalWidth() + 18, buttonHeight_ + 16);
    RedrawButtons();
    UpdateButtonStates();
}

void TPzPageNavigator::SetPopupMenu(platform::TPopupMenu* menu) {
    TPzWinControl::SetPopupMenu(menu);
    // A right click on a button shows the navigator's menu.
    for (TPzNavButton* b : buttons_)
        if (b)
            b->SetPopupMenu(menu);
}

TPzPageNavigator::~TPzPageNavigator() {
    // Unregisters from the preview, so it neither keeps this navigator among its associated
    // components nor notifies it once it is freed.
    if (preview_) {
        preview_->RemoveAssociatedComponent(this);
        preview_->RemoveFreeNotification(this);
    }
    FreeButtons();
}

void TPzPageNavigator::FreeButtons() {
    for (TPzNavButton*& b : buttons_) {
        delete b;
        // Slots are nulled, so the guards in RedrawButtons and UpdateButtonStates see that the
        // buttons are gone.
        b = nullptr;
    }
}

const TClassInfo& TPzPageNavigator::StaticClassInfo() {
    using P = platform::Published<TPzPageNavigator>;
    static const TClassInfo info{
        "TPzPageNavigator",
        &TPzWinControl::StaticClassInfo(),
        {P::Boolean("AutoSize", &TPzPageNavigator::GetAutoSize, &TPzPageNavigator::SetAutoSize),
         P::Integer("BorderWidth", &TPzPageNavigator::GetBorderWidth, &TPzPageNavigator::SetBorderWidth),
         P::Integer("ButtonHeight", &TPzPageNavigator::GetButtonHeight, &TPzPageNavigator::SetButtonHeight),
         P::Integer("ButtonWidth", &TPzPageNavigator::GetButtonWidth, &TPzPageNavigator::SetButtonWidth),
         P::Boolean("Flat", &TPzPageNavigator::GetFlat, &TPzPageNavigator::SetFlat),
         P::Boolean("GroupButtons", &TPzPageNavigator::GetGroupButtons, &TPzPageNavigator::SetGroupButtons),
         P::Integer("GroupSpacing", &TPzPageNavigator::GetGroupSpacing, &TPzPageNavigator::SetGroupSpacing),
         P::Boolean("ShowButtonHints", &TPzPageNavigator::GetShowButtonHints,
                    &TPzPageNavigator::SetShowButtonHints),
         P::Set("VisibleButtons",
                {"pzFirstPage", "pzPrevPage", "pzNextPage", "pzLastPage", "pzAddPage", "pzDeletePage",
                 "pzClear", "pzZoomIn", "pzZoomOut", "pzActualSize", "pzFitWidth", "pzFitHeight",
                 "pzFitWholePage"},
                &TPzPageNavigator::GetVisibleButtonBits, &TPzPageNavigator::SetVisibleButtonBits)}};
    return info;
}

namespace {

template <class T> void SetAndRedraw(TPzPageNavigator& navigator, T& field, T value) {
    // An unchanged value causes no re-layout.
    if (field == value)
        return;
    field = value;
    navigator.RedrawButtons();
}

} // namespace

void TPzPageNavigator::SetAutoSize(bool value) {
    SetAndRedraw(*this, autoSize_, value);
}
void TPzPageNavigator::SetBorderWidth(int value) {
    SetAndRedraw(*this, borderWidth_, value);
}
void TPzPageNavigator::SetButtonHeight(int value) {
    SetAndRedraw(*this, buttonHeight_, value);
}
void TPzPageNavigator::SetButtonWidth(int value) {
    SetAndRedraw(*this, buttonWidth_, value);
}
void TPzPageNavigator::SetFlat(bool value) {
    SetAndRedraw(*this, flat_, value);
}
void TPzPageNavigator::SetGroupButtons(bool value) {
    SetAndRedraw(*this, groupButtons_, value);
}
void TPzPageNavigator::SetGroupSpacing(int value) {
    SetAndRedraw(*this, groupSpacing_, value);
}

void TPzPageNavigator::SetShowButtonHints(bool value) {
    if (value == showButtonHints_)
        return;
    // Hints are set on each button directly; the layout does not change, so no redraw is needed.
    for (TPzNavButton* b : buttons_)
        b->SetShowHint(value);
    showButtonHints_ = value;
}

void TPzPageNavigator::SetVisibleButtons(TPzNavButtonSet value) {
    // Bits beyond the known buttons are dropped. Each button's visibility is set before the
    // re-layout moves the hidden ones out of view.
    visibleButtons_ = value & PzAllNavButtons;
    for (int i = 0; i < PzNavigateBtnCount; ++i)
        buttons_[static_cast<size_t>(i)]->SetVisible(IsVisible(static_cast<TPzNavigateBtn>(i)));
    RedrawButtons();
}

void TPzPageNavigator::SetPreview(TPzPreview* value) {
    if (preview_) {
        preview_->RemoveAssociatedComponent(this);
        preview_->RemoveFreeNotification(this);
    }
    preview_ = value;
    if (preview_) {
        preview_->AddAssociatedComponent(this);
        preview_->FreeNotification(this);
    }
    UpdateButtonStates();
}

void TPzPageNavigator::Notification(platform::TComponent* component, platform::TOperation operation) {
    TPzWinControl::Notification(component, operation);
    // When the preview is freed the pointer is cleared, and every button is disabled.
    if (operation == platform::TOperation::opRemove && component == preview_) {
        preview_ = nullptr;
        UpdateButtonStates();
    }
}

void TPzPageNavigator::Loaded() {
    // After loading, the handler may change each button's default hint, once.
    if (OnGetButtonHint)
        for (int i = 0; i < PzNavigateBtnCount; ++i) {
            TPzNavButton* b = buttons_[static_cast<size_t>(i)];
            std::string hint = b->GetHint();
            OnGetButtonHint(this, static_cast<TPzNavigateBtn>(i), hint);
            b->SetHint(hint);
        }
    RedrawButtons();
    UpdateButtonStates();
}

int TPzPageNavigator::GetTotalWidth() const {
    int width = 0;
    bool first = true;
    TPzButtonGroup previous = TPzButtonGroup::pzNavigateGroup;
    for (int i = 0; i < PzNavigateBtnCount; ++i) {
        const auto kind = static_cast<TPzNavigateBtn>(i);
        if (!IsVisible(kind))
            continue;
        // Example: all 13 buttons visible, 25 wide, with grouping and spacing 6. There are four
        // groups and three gaps, so 13 × 25 + 3 × 6 = 343.
        if (groupButtons_ && !first && ButtonGroup(kind) != previous)
            width += groupSpacing_;
        width += buttonWidth_;
        previous = ButtonGroup(kind);
        first = false;
    }
    return width;
}

int TPzPageNavigator::BevelWidth() const {
    // 4 pixels for a single border plus the border width on both sides. Example: bsSingle with
    // BorderWidth 2 gives 8.
    return (GetBorderStyle() == TBorderStyle::bsSingle ? 4 : 0) + 2 * borderWidth_;
}

void TPzPageNavigator::SetBounds(int left, int top, int width, int height) {
    // Every size change re-lays the buttons. When RedrawButtons itself is running, the placing_
    // guard turns that call into a no-op.
    TPzWinControl::SetBounds(left, top, width, height);
    RedrawButtons();
}

void TPzPageNavigator::RedrawButtons() {
    // placing_ stops the recursion that auto-sizing causes through SetBounds. Done clears the flag
    // even when placing throws.
    if (placing_ || !Widget() || buttons_.back() == nullptr)
        return;
    placing_ = true;
    struct Done {
        bool& flag;
        ~Done() { flag = false; }
    } done{placing_};
    // Buttons are centred, and the offsets are clamped at 0. Example: a width of 400 and a total
    // of 343 start x at 28.
    const int top = std::max(0, (GetHeight() - buttonHeight_) / 2);
    int x = std::max(0, (GetWidth() - GetTotalWidth()) / 2);
    TPzButtonGroup previous = TPzButtonGroup::pzNavigateGroup;
    for (int i = 0; i < PzNavigateBtnCount; ++i) {
        const auto kind = static_cast<TPzNavigateBtn>(i);
        TPzNavButton* b = buttons_[static_cast<size_t>(i)];
        if (!IsVisible(kind)) {
            // A hidden button is parked just past the right edge.
            b->SetLeft(GetWidth() + 1);
            continue;
        }
        // A group gap is added before a button whose group differs from the last one placed, once
        // x is past 0.
        if (groupButtons_ && ButtonGroup(kind) != previous && x > 0)
            x += groupSpacing_;
        b->SetFlat(flat_);
        if (b->GetParent() != this)
            b->SetParent(this);
        b->SetBounds(x, top, buttonWidth_, buttonHeight_);
        x += buttonWidth_;
        previous = ButtonGroup(kind);
    }
    // With AutoSize on, the bar is resized to fit the buttons and the bevel.
    if (autoSize_)
        SetBounds(GetLeft(), GetTop(), GetTotalWidth() + BevelWidth(), BevelWidth() + buttonHeight_);
}

void TPzPageNavigator::UpdateButtonStates() {
    // The first slot is null once FreeButtons has run, and then there is nothing to update.
    if (buttons_.front() == nullptr)
        return;
    const auto enable = [this](TPzNavigateBtn kind, bool on) { Button(kind).SetEnabled(on); };
    if (!preview_) {
        for (TPzNavButton* b : buttons_)
            b->SetEnabled(false);
        return;
    }
    const int page = preview_->GetCurrentPageNum();
    const int count = preview_->GetNumPages();
    // Every button is enabled first, so only navigation and zoom can be turned off below. Example:
    // page 1 of 1 disables all four navigation buttons.
    for (TPzNavButton* b : buttons_)
        b->SetEnabled(true);
    enable(TPzNavigateBtn::pzFirstPage, page > 1);
    enable(TPzNavigateBtn::pzPrevPage, page > 1);
    enable(TPzNavigateBtn::pzNextPage, page < count);
    enable(TPzNavigateBtn::pzLastPage, page < count);
    // The zoom buttons are turned off at the preview's zoom limits.
    enable(TPzNavigateBtn::pzZoomIn, preview_->GetZoom() < preview_->GetMaxZoom());
    enable(TPzNavigateBtn::pzZoomOut, preview_->GetZoom() > preview_->GetMinZoom());
}

void TPzPageNavigator::ButtonClicked(platform::TObject* sender) {
    auto* button = dynamic_cast<TPzNavButton*>(sender);
    // Nothing happens without a preview, so OnClickButton also fires only when a preview is set.
    if (!preview_ || !button)
        return;
    const TPzNavigateBtn kind = button->GetKind();
    switch (kind) {
    case TPzNavigateBtn::pzFirstPage:
        preview_->FirstPage();
        break;
    case TPzNavigateBtn::pzPrevPage:
        preview_->PrevPage();
        break;
    case TPzNavigateBtn::pzNextPage:
        preview_->NextPage();
        break;
    case TPzNavigateBtn::pzLastPage:
        preview_->LastPage();
        break;
    case TPzNavigateBtn::pzAddPage:
        preview_->NewPage();
        break;
    case TPzNavigateBtn::pzDeletePage:
        preview_->DeleteCurrentPage();
        break;
    case TPzNavigateBtn::pzClear:
        preview_->Clear();
        break;
    case TPzNavigateBtn::pzZoomIn:
        preview_->ZoomIn();
        break;
    case TPzNavigateBtn::pzZoomOut:
        preview_->ZoomOut();
        break;
    case TPzNavigateBtn::pzActualSize:
        // Actual size is zoom 100.
        preview_->SetZoom(100);
        break;
    case TPzNavigateBtn::pzFitWidth:
        preview_->FitWidth();
        break;
    case TPzNavigateBtn::pzFitHeight:
        preview_->FitHeight();
        break;
    case TPzNavigateBtn::pzFitWholePage:
        preview_->FitWholePage();
        break;
    }
    // The handler runs after the preview has acted, so it sees the new page or zoom.
    if (OnClickButton)
        OnClickButton(this, kind);
}

void TPzPageNavigator::BeginUpdate() {
    // The whole bar is disabled while the preview updates.
    SetEnabled(false);
}

void TPzPageNavigator::EndUpdate() {
    // It is re-enabled only when the preview's batch has fully ended, so nested batches keep it
    // disabled. Without a preview it stays disabled.
    if (preview_ && !preview_->GetIsUpdating()) {
        SetEnabled(true);
        UpdateButtonStates();
    }
}

void TPzPageNavigator::NumPagesChanged() {
    UpdateButtonStates();
}

void TPzPageNavigator::PageChanged() {
    UpdateButtonStates();
}

void TPzPageNavigator::PreviewUpdated() {
    UpdateButtonStates();
}

void TPzPageNavigator::PreviewZoomChanged() {
    UpdateButtonStates();
}

void TPzPageNavigator::PreviewMessage(int message) {
    switch (message) {
    case PZ_BEGINUPDATE:
        BeginUpdate();
        break;
    case PZ_ENDUPDATE:
        EndUpdate();
        break;
    case PZ_NUMPAGESCHANGED:
        NumPagesChanged();
        break;
    case PZ_PAGENUMCHANGED:
        PageChanged();
        break;
    case PZ_PREVIEWUPDATED:
        PreviewUpdated();
        break;
    case PZ_ZOOMCHANGED:
        PreviewZoomChanged();
        break;
    // Other messages are ignored.
    default:
        break;
    }
}

void TPzPageNavigator::Resize() {
    NavigatorResize();
}

void TPzPageNavigator::NavigatorResize() {
    // The base resize runs first, so the buttons are then placed in the new size.
    TPzWinControl::Resize();
    RedrawButtons();
}

void TPzPageNavigator::CMColorChanged() {
    // The buttons keep their own face; only the bar takes the colour.
    TPzWinControl::CMColorChanged();
}

} // namespace printengine
