#pragma once
// Menus: a form's main menu bar, popup menus and their items.
//
// A menu item is a component (its owner frees it) that also sits in a tree of
// items: freeing an item frees the items below it and takes it out of its
// parent. Its caption may mark an accelerator with '&'; the caption "-" makes a
// separator. While the mouse is on an item its Hint is the application's hint.

#include "platform/core/Classes.h"

#include <QPointer>
#include <memory>
#include <vector>

class QAction;
class QMenu;
class QMenuBar;
class QWidget;

namespace platform {

class TMainMenu;

class TMenuItem : public TComponent {
public:
    explicit TMenuItem(TComponent* owner);
    ~TMenuItem() override;

    static const TClassInfo& StaticClassInfo();
    const TClassInfo& ClassType() const override { return StaticClassInfo(); }

    QAction* Action() const { return action_.get(); }

    const std::string& GetCaption() const { return caption_; }
    void SetCaption(const std::string& value);
    const std::string& GetHint() const { return hint_; }
    void SetHint(const std::string& value) { hint_ = value; }
    bool GetEnabled() const;
    void SetEnabled(bool value);
    bool GetVisible() const;
    void SetVisible(bool value);
    bool GetChecked() const;
    void SetChecked(bool value);
    // Kept for the menu's image list; nothing is drawn from it.
    int GetImageIndex() const { return imageIndex_; }
    void SetImageIndex(int value) { imageIndex_ = value; }

    // The items below this one.
    int Count() const { return static_cast<int>(items_.size()); }
    TMenuItem* Items(int index) const { return items_.at(static_cast<size_t>(index)); }
    TMenuItem* GetParent() const { return parent_; }
    int IndexOf(const TMenuItem* item) const;
    // Position among its parent's items, -1 without a parent.
    int MenuIndex() const { return parent_ ? parent_->IndexOf(this) : -1; }
    void Add(TMenuItem* item);
    // index may be Count() (append). An item already elsewhere is moved.
    void Insert(int index, TMenuItem* item);
    // Takes an item out without freeing it.
    void Delete(int index);
    void Remove(TMenuItem* item);
    // Frees all items below this one.
    void Clear();

    // As choosing the item does.
    void Click();

    TNotifyEvent OnClick;

private:
    friend class TMainMenu;
    friend class TPopupMenu;
    // Where the items below show: the menu bar for a main menu's root, else a
    // drop-down menu made when the first item comes (for a popup menu's root,
    // the popup itself).
    QWidget* Container();

    std::unique_ptr<QAction> action_;
    std::unique_ptr<QMenu> submenu_;
    QPointer<QMenuBar> bar_; // only for a main menu's root item
    std::unique_ptr<QObject> signals_;
    std::vector<TMenuItem*> items_;
    TMenuItem* parent_ = nullptr;
    std::string caption_;
    std::string hint_;
    int imageIndex_ = -1;
};

// The menu bar of a form: made on a form as its owner, it becomes the form's
// menu bar. Items() is the invisible root whose items are the bar's menus.
class TMainMenu : public TComponent {
public:
    explicit TMainMenu(TComponent* owner);
    ~TMainMenu() override;

    static const TClassInfo& StaticClassInfo();
    const TClassInfo& ClassType() const override { return StaticClassInfo(); }

    TMenuItem* Items() const { return items_; }
    QMenuBar* MenuBar() const;

private:
    QPointer<QMenuBar> bar_;
    TMenuItem* items_;
};

// A menu shown at a point: by a right click or the menu key on a control whose
// PopupMenu it is, or by Popup. Items() is the invisible root whose items are
// the menu's entries.
class TPopupMenu : public TComponent {
public:
    explicit TPopupMenu(TComponent* owner);
    ~TPopupMenu() override;

    static const TClassInfo& StaticClassInfo();
    const TClassInfo& ClassType() const override { return StaticClassInfo(); }

    TMenuItem* Items() const { return items_; }
    // The menu window.
    QMenu* Menu() const;

    // Fires OnPopup, then shows the menu with its corner at the screen point
    // and returns at once: the chosen item's OnClick runs from the event loop.
    // A menu without items shows nothing.
    virtual void Popup(int x, int y);
    // The control the menu was last shown for (null when shown by code or when
    // that control is gone).
    TComponent* GetPopupComponent() const { return popupComponent_; }
    void SetPopupComponent(TComponent* component);
    // Off: a right click on the controls shows nothing; Popup still does.
    bool GetAutoPopup() const { return autoPopup_; }
    void SetAutoPopup(bool value) { autoPopup_ = value; }

    TNotifyEvent OnPopup;

    void Notification(TComponent* component, TOperation operation) override;

private:
    TMenuItem* items_;
    TComponent* popupComponent_ = nullptr;
    bool autoPopup_ = true;
};

} // namespace platform
