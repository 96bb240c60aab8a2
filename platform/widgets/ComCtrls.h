#pragma once
// Page control with tab sheets, status bar, track bar and up/down buttons.

#include "platform/widgets/StdCtrls.h"

#include <memory>
#include <vector>

class QLabel;
class QSlider;
class QStatusBar;
class QTabWidget;

namespace platform {

class TPageControl;

// One page of a page control; placing it on a page control (SetParent or
// SetPageControl) adds its tab at the end.
class TTabSheet : public TWinControl {
public:
    explicit TTabSheet(TComponent* owner);
    ~TTabSheet() override;

    static const TClassInfo& StaticClassInfo();
    const TClassInfo& ClassType() const override { return StaticClassInfo(); }

    TPageControl* GetPageControl() const { return pageControl_; }
    void SetPageControl(TPageControl* pageControl);
    void SetParent(TWinControl* parent) override;

    // The tab's caption.
    std::string GetText() const override;
    void SetText(const std::string& value) override;
    bool GetTabVisible() const { return tabVisible_; }
    void SetTabVisible(bool value);
    // Position among the page control's pages, -1 when on none.
    int GetPageIndex() const;

private:
    friend class TPageControl;
    TPageControl* pageControl_ = nullptr;
    std::string caption_;
    bool tabVisible_ = true;
};

class TPageControl : public TWinControl {
public:
    explicit TPageControl(TComponent* owner);
    ~TPageControl() override;

    static const TClassInfo& StaticClassInfo();
    const TClassInfo& ClassType() const override { return StaticClassInfo(); }

    QTabWidget* TabWidget() const;

    int PageCount() const { return static_cast<int>(pages_.size()); }
    TTabSheet* Pages(int index) const { return pages_.at(static_cast<size_t>(index)); }
    // Null when there is no page. Setting it fires no event.
    TTabSheet* GetActivePage() const;
    void SetActivePage(TTabSheet* page);
    int GetActivePageIndex() const;
    void SetActivePageIndex(int index);

    // Disabling the page control, as the program does while it prints, locks the
    // tabs only: the user cannot change pages, but the controls on the pages
    // (a Cancel button) stay usable.
    bool GetEnabled() const override { return enabled_; }
    void SetEnabled(bool value) override;

    // The user changed pages.
    TNotifyEvent OnChange;

private:
    friend class TTabSheet;
    class TTabWidget;
    void AddPage(TTabSheet* page);
    void RemovePage(TTabSheet* page);
    int TabIndexOf(const TTabSheet* page) const;

    std::vector<TTabSheet*> pages_;
    bool enabled_ = true;
    int programmatic_ = 0;
    std::unique_ptr<QObject> signals_;
};

// A status bar at the foot of a form: either one simple text across it, or
// panels side by side.
class TStatusBar : public TWinControl {
public:
    explicit TStatusBar(TComponent* owner);
    ~TStatusBar() override;

    static const TClassInfo& StaticClassInfo();
    const TClassInfo& ClassType() const override { return StaticClassInfo(); }

    QStatusBar* StatusBar() const;
    // On a form, the bar becomes the form window's status bar.
    void SetParent(TWinControl* parent) override;

    bool GetSimplePanel() const { return simplePanel_; }
    void SetSimplePanel(bool value);
    std::string GetSimpleText() const;
    void SetSimpleText(const std::string& value);

    // Adds a panel of that width in pixels (0: it takes the room left); returns its index.
    int AddPanel(int width);
    int PanelCount() const { return static_cast<int>(panels_.size()); }
    std::string GetPanelText(int index) const;
    void SetPanelText(int index, const std::string& value);

private:
    void ShowPanels();
    QLabel* simple_ = nullptr; // children of the bar's widget
    std::vector<QLabel*> panels_;
    bool simplePanel_ = true;
};

enum class TTrackBarOrientation { trHorizontal, trVertical };

// A slider; OnChange fires whenever Position changes, by the user or by code.
class TTrackBar : public TWinControl {
public:
    explicit TTrackBar(TComponent* owner);
    ~TTrackBar() override;

    static const TClassInfo& StaticClassInfo();
    const TClassInfo& ClassType() const override { return StaticClassInfo(); }

    QSlider* Slider() const;
    int GetMin() const;
    void SetMin(int value);
    int GetMax() const;
    void SetMax(int value);
    int GetPosition() const;
    void SetPosition(int value);
    int GetFrequency() const;
    void SetFrequency(int value);
    TTrackBarOrientation GetOrientation() const;
    void SetOrientation(TTrackBarOrientation value);

    TNotifyEvent OnChange;

private:
    std::unique_ptr<QObject> signals_;
};

enum class TUDBtnType { btNext, btPrev };
using TUDClickEvent = std::function<void(TObject* sender, TUDBtnType button)>;

// An up button above a down button. A click moves Position by Increment within
// Min..Max (round to the other end with Wrap), then fires OnClick; holding a
// button repeats.
class TUpDown : public TWinControl {
public:
    explicit TUpDown(TComponent* owner);
    ~TUpDown() override;

    static const TClassInfo& StaticClassInfo();
    const TClassInfo& ClassType() const override { return StaticClassInfo(); }

    int GetMin() const { return min_; }
    void SetMin(int value) { min_ = value; }
    int GetMax() const { return max_; }
    void SetMax(int value) { max_ = value; }
    int GetPosition() const { return position_; }
    void SetPosition(int value);
    int GetIncrement() const { return increment_; }
    void SetIncrement(int value) { increment_ = value; }
    bool GetWrap() const { return wrap_; }
    void SetWrap(bool value) { wrap_ = value; }
    // As a click of that button does.
    void Click(TUDBtnType button);

    TUDClickEvent OnClick;

private:
    int min_ = 0, max_ = 100, position_ = 0, increment_ = 1;
    bool wrap_ = false;
    std::unique_ptr<QObject> signals_;
};

} // namespace platform
