#pragma once
// The page navigator: a bar of thirteen buttons that drive a preview (pages,
// zoom, fit). It follows the preview's notifications to enable its buttons.

#include "platform/widgets/StdCtrls.h"
#include "printengine/visual/PzControls.h"
#include "printengine/visual/PzPreview.h"

#include <QPixmap>

#include <array>
#include <cstdint>
#include <functional>
#include <string>

namespace printengine {

enum class TPzNavigateBtn {
    pzFirstPage,
    pzPrevPage,
    pzNextPage,
    pzLastPage,
    pzAddPage,
    pzDeletePage,
    pzClear,
    pzZoomIn,
    pzZoomOut,
    pzActualSize,
    pzFitWidth,
    pzFitHeight,
    pzFitWholePage
};
constexpr int PzNavigateBtnCount = 13;
// A set of button kinds, one bit per kind in kind order (all 13: 8191).
using TPzNavButtonSet = std::uint16_t;
constexpr TPzNavButtonSet PzAllNavButtons = (1u << PzNavigateBtnCount) - 1;
constexpr TPzNavButtonSet PzNavButton(TPzNavigateBtn kind) {
    return static_cast<TPzNavButtonSet>(1u << static_cast<int>(kind));
}

enum class TPzButtonGroup { pzNavigateGroup, pzEditGroup, pzZoomGroup, pzFitPageGroup, pzUnknownGroup };
TPzButtonGroup ButtonGroup(TPzNavigateBtn kind);

// The button's picture ("FIRST" ... "FITWHOLEPAGE"), 24 x 24 in the sixteen
// standard colours.
QPixmap PzNavButtonPicture(TPzNavigateBtn kind);
// The resource name of the picture, and the button's initial hint.
const char* PzNavButtonPictureName(TPzNavigateBtn kind);
const char* PzNavButtonHint(TPzNavigateBtn kind);

class TPzPageNavigator;

class TPzNavButton : public platform::TSpeedButton {
public:
    TPzNavButton(TPzPageNavigator* navigator, TPzNavigateBtn kind);
    TPzNavigateBtn GetKind() const { return kind_; }
    TPzPageNavigator* Navigator() const { return navigator_; }
    void SetFlat(bool flat);

private:
    TPzPageNavigator* navigator_;
    TPzNavigateBtn kind_;
};

using TPzClickNavButtonEvent = std::function<void(platform::TObject* sender, TPzNavigateBtn button)>;
using TPzGetNavButtonHint =
    std::function<void(platform::TObject* sender, TPzNavigateBtn button, std::string& hint)>;

class TPzPageNavigator : public TPzWinControl, public IPzPreviewListener {
public:
    explicit TPzPageNavigator(platform::TComponent* owner);
    ~TPzPageNavigator() override;

    static const platform::TClassInfo& StaticClassInfo();
    const platform::TClassInfo& ClassType() const override { return StaticClassInfo(); }

    TPzNavButton& Button(TPzNavigateBtn kind) const { return *buttons_[static_cast<size_t>(kind)]; }

    bool GetAutoSize() const { return autoSize_; }
    void SetAutoSize(bool value);
    int GetBorderWidth() const { return borderWidth_; }
    void SetBorderWidth(int value);
    int GetButtonHeight() const { return buttonHeight_; }
    void SetButtonHeight(int value);
    int GetButtonWidth() const { return buttonWidth_; }
    void SetButtonWidth(int value);
    bool GetFlat() const { return flat_; }
    void SetFlat(bool value);
    bool GetGroupButtons() const { return groupButtons_; }
    void SetGroupButtons(bool value);
    int GetGroupSpacing() const { return groupSpacing_; }
    void SetGroupSpacing(int value);
    TPzPreview* GetPreview() const { return preview_; }
    void SetPreview(TPzPreview* value);
    bool GetShowButtonHints() const { return showButtonHints_; }
    void SetShowButtonHints(bool value);
    TPzNavButtonSet GetVisibleButtons() const { return visibleButtons_; }
    void SetVisibleButtons(TPzNavButtonSet value);
    std::int64_t GetVisibleButtonBits() const { return visibleButtons_; }
    void SetVisibleButtonBits(std::int64_t value) {
        SetVisibleButtons(static_cast<TPzNavButtonSet>(value & PzAllNavButtons));
    }

    // Asks OnGetButtonHint for every button's hint, then lays the buttons out.
    void Loaded();
    // Width of the row of visible buttons, with the gaps between groups.
    int GetTotalWidth() const;
    int BevelWidth() const;
    void RedrawButtons();
    void UpdateButtonStates();
    void ButtonClicked(platform::TObject* sender);

    // The preview's notifications, dispatched by PreviewMessage.
    // A batch of preview changes disables the whole bar until it ends.
    void BeginUpdate();
    void EndUpdate();
    void NumPagesChanged();
    void PageChanged();
    void PreviewUpdated();
    void PreviewZoomChanged();
    void PreviewMessage(int message) override;

    void Resize() override;
    // The size changed: the row is placed again.
    void NavigatorResize();
    void CMColorChanged() override;
    void SetBounds(int left, int top, int width, int height) override;
    void Notification(platform::TComponent* component, platform::TOperation operation) override;
    // Every button shows the navigator's popup menu too.
    void SetPopupMenu(platform::TPopupMenu* menu) override;
    void SetText(const std::string& text) override { SetCaption(text); }
    // The navigator never takes a caption.
    void SetCaption(const std::string&) {}

    TPzClickNavButtonEvent OnClickButton;
    TPzGetNavButtonHint OnGetButtonHint;

private:
    // The destructor frees the buttons before the inherited destruction, which
    // may still lay the bar out or hear from the preview: those skip them.
    void FreeButtons();
    bool IsVisible(TPzNavigateBtn kind) const { return (visibleButtons_ & PzNavButton(kind)) != 0; }

    std::array<TPzNavButton*, PzNavigateBtnCount> buttons_{};
    bool placing_ = false;
    bool autoSize_ = false;
    int borderWidth_ = 6;
    int buttonHeight_ = 34;
    int buttonWidth_ = 34;
    bool flat_ = false;
    bool groupButtons_ = true;
    int groupSpacing_ = 8;
    TPzPreview* preview_ = nullptr;
    bool showButtonHints_ = true;
    TPzNavButtonSet visibleButtons_ = PzAllNavButtons;
};

} // namespace printengine
