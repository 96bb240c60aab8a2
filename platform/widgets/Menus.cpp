/*
 * Builds menu trees on Qt actions. Each TMenuItem owns a QAction, and the items below it sit in
 * items_ in the same order as their actions in its container: the menu bar for a main menu's root,
 * otherwise a QMenu made on demand. TMainMenu and TPopupMenu each create an invisible root item. A
 * main menu gives that root its bar and puts the bar on an owning form's window, while a popup
 * menu uses the root's own drop-down as its window. Signal connections use a per-item signals_
 * object as their context, so they can be cut before the item's Qt objects go.
 */
#include "platform/widgets/Menus.h"

#include "platform/widgets/AppEvnts.h"
#include "platform/widgets/Forms.h"

#include <QAction>
#include <QMenu>
#include <QMenuBar>
#include <algorithm>

namespace platform {

// TMenuItem

const TClassInfo& TMenuItem::StaticClassInfo() {
    using P = Published<TMenuItem>;
    // Each entry pairs a published property name with this class's getter and setter, and the base
    // class info is chained as the parent.
    static const TClassInfo info{
        "TMenuItem",
        &TComponent::StaticClassInfo(),
        {
            P::String("Caption", &TMenuItem::GetCaption, &TMenuItem::SetCaption),
            P::String("Hint", &TMenuItem::GetHint, &TMenuItem::SetHint),
            P::Boolean("Enabled", &TMenuItem::GetEnabled, &TMenuItem::SetEnabled),
            P::Boolean("Visible", &TMenuItem::GetVisible, &TMenuItem::SetVisible),
            P::Boolean("Checked", &TMenuItem::GetChecked, &TMenuItem::SetChecked),
            P::Integer("ImageIndex", &TMenuItem::GetImageIndex, &TMenuItem::SetImageIndex),
        }};
    return info;
}

TMenuItem::TMenuItem(TComponent* owner)
    : TComponent(owner), action_(std::make_unique<QAction>()), signals_(std::make_unique<QObject>()) {
    // Both connections use signals_ as context, so they end when it is reset and can no longer
    // call back into this item.
    QObject::connect(action_.get(), &QAction::triggered, signals_.get(), [this] { Click(); });
    QObject::connect(action_.get(), &QAction::hovered, signals_.get(), [this] { SetApplicationHint(hint_); });
}

TMenuItem::~TMenuItem() {
    // The items below go with this one; each takes itself out of items_.
    while (!items_.empty())
        delete items_.back();
    // Leaving the parent also takes this item's action out of the parent's container.
    if (parent_)
        parent_->Remove(this);
    // Reset first so that no triggered, hovered or aboutToHide signal reaches this item while its
    // menu and action are torn down.
    signals_.reset();
    // The menu before the action that shows it.
    submenu_.reset();
    action_.reset();
}

void TMenuItem::SetCaption(const std::string& value) {
    // The caption is stored as given, so GetCaption returns "-" for a separator even though the
    // action's text is empty.
    caption_ = value;
    action_->setSeparator(value == "-");
    // Some styles draw a separator's text as a section title.
    action_->setText(value == "-" ? QString() : QString::fromStdString(value));
}

bool TMenuItem::GetEnabled() const {
    return action_->isEnabled();
}
void TMenuItem::SetEnabled(bool value) {
    action_->setEnabled(value);
}
bool TMenuItem::GetVisible() const {
    return action_->isVisible();
}
void TMenuItem::SetVisible(bool value) {
    action_->setVisible(value);
}
bool TMenuItem::GetChecked() const {
    return action_->isChecked();
}

// The action is made checkable before it is checked, because setChecked has no effect on a
// non-checkable QAction; unchecking leaves it checkable.
void TMenuItem::SetChecked(bool value) {
    if (value)
        action_->setCheckable(true);
    action_->setChecked(value);
}

// Linear search by pointer that looks only at the items directly below this one.
int TMenuItem::IndexOf(const TMenuItem* item) const {
    auto it = std::find(items_.begin(), items_.end(), item);
    return it == items_.end() ? -1 : static_cast<int>(it - items_.begin());
}

// The first item added to a plain item turns it into a submenu holder; Remove only calls this
// after a match, when the menu already exists.
QWidget* TMenuItem::Container() {
    if (bar_)
        return bar_.data();
    if (!submenu_) {
        submenu_ = std::make_unique<QMenu>();
        // A closed menu highlights nothing.
        QObject::connect(submenu_.get(), &QMenu::aboutToHide, signals_.get(),
                         [] { SetApplicationHint(std::string()); });
        action_->setMenu(submenu_.get());
    }
    return submenu_.get();
}

void TMenuItem::Add(TMenuItem* item) {
    Insert(Count(), item);
}

void TMenuItem::Insert(int index, TMenuItem* item) {
    // Also rejects this item itself, the simplest case of a cycle.
    if (!item || item == this)
        throw EListError("A menu item cannot be inserted there");
    // The item leaves its old parent before the range check, so for a move within this menu
    // Count() is already one less. With 3 items, moving the last to index 3 throws, because
    // Count() is then 2 and the item is left without a parent.
    if (item->parent_)
        item->parent_->Remove(item);
    if (index < 0 || index > Count())
        throw EListError("Menu index out of range (" + std::to_string(index) + ")");
    items_.insert(items_.begin() + index, item);
    item->parent_ = this;
    // The action goes before that of the item now following it, or at the end. Example: inserting
    // at 1 into [A, B] gives [A, new, B], and since 2 < 3 the action goes before B's.
    QAction* before = index + 1 < Count() ? items_[static_cast<size_t>(index) + 1]->action_.get() : nullptr;
    Container()->insertAction(before, item->action_.get());
}

void TMenuItem::Delete(int index) {
    if (index < 0 || index >= Count())
        throw EListError("Menu index out of range (" + std::to_string(index) + ")");
    Remove(items_[static_cast<size_t>(index)]);
}

// An item that is not directly below this one is ignored without an error.
void TMenuItem::Remove(TMenuItem* item) {
    int index = IndexOf(item);
    if (index < 0)
        return;
    items_.erase(items_.begin() + index);
    item->parent_ = nullptr;
    Container()->removeAction(item->action_.get());
}

void TMenuItem::Clear() {
    // Each deleted item's destructor takes it out of items_, so the loop ends.
    while (!items_.empty())
        delete items_.back();
}

void TMenuItem::Click() {
    if (OnClick)
        OnClick(this);
}

// TMainMenu

const TClassInfo& TMainMenu::StaticClassInfo() {
    static const TClassInfo info{"TMainMenu", &TComponent::StaticClassInfo(), {}};
    return info;
}

// The root is owned by this menu, and bar_ makes the bar its container. The bar joins a window
// only when the owner is a form that already has one.
TMainMenu::TMainMenu(TComponent* owner) : TComponent(owner), bar_(new QMenuBar), items_(new TMenuItem(this)) {
    items_->bar_ = bar_;
    if (auto* form = dynamic_cast<TForm*>(owner); form && form->Window())
        form->Window()->setMenuBar(bar_.data());
}

QMenuBar* TMainMenu::MenuBar() const {
    return bar_.data();
}

TMainMenu::~TMainMenu() {
    // The root and its tree go first. Since bar_ is a QPointer, it reads null if the form's
    // window, which took the bar over, has already deleted it, and the delete then does nothing.
    DestroyComponents();
    delete bar_.data();
}

// TPopupMenu

const TClassInfo& TPopupMenu::StaticClassInfo() {
    using P = Published<TPopupMenu>;
    static const TClassInfo info{
        "TPopupMenu",
        &TComponent::StaticClassInfo(),
        {P::Boolean("AutoPopup", &TPopupMenu::GetAutoPopup, &TPopupMenu::SetAutoPopup)}};
    return info;
}

// This root never gets a bar, so its container is its own drop-down, which serves as the popup
// window.
TPopupMenu::TPopupMenu(TComponent* owner) : TComponent(owner), items_(new TMenuItem(this)) {}

TPopupMenu::~TPopupMenu() {
    // The root and the items below it, with the menu window.
    DestroyComponents();
}

QMenu* TPopupMenu::Menu() const {
    // Calling this creates the root's menu if no item has done so yet.
    return static_cast<QMenu*>(items_->Container());
}

void TPopupMenu::SetPopupComponent(TComponent* component) {
    popupComponent_ = component;
    // FreeNotification has the component report its removal here, so Notification can drop the
    // pointer before it dangles.
    if (component)
        component->FreeNotification(this);
}

void TPopupMenu::Notification(TComponent* component, TOperation operation) {
    TComponent::Notification(component, operation);
    if (operation == TOperation::opRemove && component == popupComponent_)
        popupComponent_ = nullptr;
}

void TPopupMenu::Popup(int x, int y) {
    // OnPopup runs before the empty check, so a handler can fill the menu just before it shows.
    if (OnPopup)
        OnPopup(this);
    QMenu* menu = Menu();
    if (menu->actions().isEmpty())
        return;
    menu->popup(QPoint(x, y));
}

} // namespace platform
