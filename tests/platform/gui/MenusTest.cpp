/*
 * Tests the main menu, menu item and popup menu wrappers by reading back the QActions they keep in
 * the Qt menu bar and menus. Items are built with NewItem and nested with Add and Insert, and the
 * tests check Tag, Hint, OnClick, Enabled and Visible on the matching actions. Other tests delete
 * items, parents, menus and controls in mixed orders. A popup menu is shown by code, by a
 * control's context menu event, or not at all when AutoPopup is off. The tests expect the links
 * between a control and its popup menu to be cleared when either side is destroyed.
 */
#include "platform/widgets/Menus.h"
#include "platform/widgets/AppEvnts.h"
#include "platform/widgets/Forms.h"

#include "platform/core/TypInfo.h"
#include "platform/widgets/Controls.h"

#include <QAction>
#include <QContextMenuEvent>
#include <QCoreApplication>
#include <QMainWindow>
#include <QMenu>
#include <QMenuBar>
#include <gtest/gtest.h>

using namespace platform;

namespace {

// Lists the container's actions in order, with separators as "-", so tests compare the Qt menus
// directly.
std::vector<std::string> Texts(QWidget* container) {
    std::vector<std::string> out;
    for (QAction* a : container->actions())
        out.push_back(a->isSeparator() ? "-" : a->text().toStdString());
    return out;
}

// A caption of "-" makes a separator, as Texts reports.
TMenuItem* NewItem(TComponent* owner, const std::string& caption) {
    auto* item = new TMenuItem(owner);
    item->SetCaption(caption);
    return item;
}

} // namespace

TEST(MainMenu, RunTimeItemsCarryTagHintAndHandler) {
    // The Projects menu: fixed items, a separator, then one item per project
    // whose Tag indexes the project list; rebuilding deletes the old ones.
    TForm form(nullptr);
    // Created with the form as owner, the menu becomes the form window's menu bar.
    auto* menu = new TMainMenu(&form);
    EXPECT_EQ(form.Window()->menuBar(), menu->MenuBar());
    auto* projects = NewItem(&form, "&Projects");
    menu->Items()->Add(projects);
    projects->Add(NewItem(&form, "&New Project"));
    projects->Add(NewItem(&form, "-"));
    std::vector<int> loaded;
    // The handler reads the clicked item's Tag, which fill sets to the project's index in the
    // list.
    TNotifyEvent load = [&](TObject* sender) { loaded.push_back(static_cast<TMenuItem*>(sender)->GetTag()); };
    std::vector<TMenuItem*> dynamic;
    auto fill = [&](const std::vector<std::string>& names) {
        // Deleting the old items also removes them from the Projects menu: after refilling with
        // one name, Count is 3 (New Project, separator, Holiday).
        for (auto* old : dynamic)
            delete old;
        dynamic.clear();
        for (size_t i = 0; i < names.size(); ++i) {
            auto* item = NewItem(&form, names[i]);
            item->SetTag(static_cast<int>(i));
            item->SetHint("/home/u/Projects/" + names[i] + ".ini");
            item->OnClick = load;
            projects->Add(item);
            dynamic.push_back(item);
        }
    };
    fill({"Party", "Work/Party"});
    // An item that has children gets a drop-down QMenu on its action.
    QMenu* dropDown = projects->Action()->menu();
    ASSERT_NE(dropDown, nullptr);
    EXPECT_EQ(Texts(menu->MenuBar()), std::vector<std::string>{"&Projects"});
    EXPECT_EQ(Texts(dropDown), (std::vector<std::string>{"&New Project", "-", "Party", "Work/Party"}));
    fill({"Holiday"});
    EXPECT_EQ(Texts(dropDown), (std::vector<std::string>{"&New Project", "-", "Holiday"}));
    EXPECT_EQ(projects->Count(), 3);

    TApplicationEvents events(nullptr);
    std::vector<std::string> hints;
    // Hovering an item sets the application hint to that item's Hint and fires OnHint.
    events.OnHint = [&](TObject*) { hints.push_back(ApplicationHint()); };
    // Index 2 is Holiday, after New Project and the separator.
    projects->Items(2)->Action()->hover();
    EXPECT_EQ(hints, std::vector<std::string>{"/home/u/Projects/Holiday.ini"});
    projects->Items(2)->Action()->trigger();
    // Holiday got Tag 0 as the first entry of the rebuilt list.
    EXPECT_EQ(loaded, std::vector<int>{0});

    // Inserting at 1 places the item before the separator, in the item list and in the QMenu
    // alike.
    projects->Insert(1, NewItem(&form, "&Open Project.."));
    EXPECT_EQ(Texts(dropDown), (std::vector<std::string>{"&New Project", "&Open Project..", "-", "Holiday"}));
    SetPropFromText(*projects->Items(1), "Enabled", "False");
    SetPropFromText(*projects->Items(1), "Visible", "False");
    // Enabled and Visible, set as text, reach the QAction.
    EXPECT_FALSE(dropDown->actions().at(1)->isEnabled());
    EXPECT_FALSE(dropDown->actions().at(1)->isVisible());
}

TEST(MainMenu, FreedWithItsFormWhateverTheOrder) {
    // Items made before and after the menu, a parent freed before its items:
    // each is freed once and leaves no dangling link (ASan).
    auto* form = new TForm(nullptr);
    // Created before the menu and attached to File later, it is still owned by the form.
    auto* early = new TMenuItem(form);
    auto* menu = new TMainMenu(form);
    auto* file = NewItem(form, "&File");
    menu->Items()->Add(file);
    file->Add(early);
    file->Add(NewItem(form, "&Exit"));
    auto* help = NewItem(form, "&Help");
    menu->Items()->Add(help);
    help->Add(NewItem(form, "Check for &Updates online"));
    // Deleting a top-level item drops it from the menu bar's items along with the item under it.
    delete help;
    EXPECT_EQ(menu->Items()->Count(), 1);
    // Remove detaches without freeing; the form still frees early when it is deleted.
    file->Remove(early);
    EXPECT_EQ(file->Count(), 1);
    EXPECT_EQ(early->GetParent(), nullptr);
    delete form;
}

TEST(PopupMenu, ShowsAtThePointForTheControlAndLinksAreDroppedWhenEitherGoes) {
    auto menu = std::make_unique<TPopupMenu>(nullptr);
    int popups = 0;
    menu->OnPopup = [&](TObject*) { ++popups; };
    // Without entries nothing shows, but the owner could still fill it in OnPopup.
    menu->Popup(40, 50);
    // OnPopup fires even with no entries, though nothing is shown.
    EXPECT_EQ(popups, 1);
    EXPECT_FALSE(menu->Menu()->isVisible());
    menu->Items()->Add(NewItem(menu.get(), "&Copy"));
    menu->Items()->Add(NewItem(menu.get(), "-"));
    menu->Items()->Add(NewItem(menu.get(), "&Paste"));
    EXPECT_EQ(Texts(menu->Menu()), (std::vector<std::string>{"&Copy", "-", "&Paste"}));
    menu->Popup(40, 50);
    EXPECT_TRUE(menu->Menu()->isVisible());
    // Popup places the QMenu at the given screen coordinates.
    EXPECT_EQ(menu->Menu()->pos(), QPoint(40, 50));
    menu->Menu()->hide();

    // A control shows it for its context menu event; with AutoPopup off only code does.
    auto control = std::make_unique<TWinControl>(nullptr, new QWidget);
    // Linking the menu lets the control answer context menu events with it.
    control->SetPopupMenu(menu.get());
    QContextMenuEvent mouse(QContextMenuEvent::Mouse, QPoint(2, 2), QPoint(70, 80));
    QCoreApplication::sendEvent(control->Widget(), &mouse);
    EXPECT_TRUE(mouse.isAccepted());
    EXPECT_TRUE(menu->Menu()->isVisible());
    // The control whose event opened the menu is recorded as the popup component.
    EXPECT_EQ(menu->GetPopupComponent(), control.get());
    menu->Menu()->hide();
    SetPropFromText(*menu, "AutoPopup", "False");
    QContextMenuEvent key(QContextMenuEvent::Keyboard, QPoint(2, 2), QPoint(70, 80));
    key.ignore();
    QCoreApplication::sendEvent(control->Widget(), &key);
    // With AutoPopup off the keyboard event opens nothing.
    EXPECT_FALSE(menu->Menu()->isVisible());
    menu->SetAutoPopup(true);

    // The control goes: the menu forgets it; the menu goes: the control forgets it.
    control.reset();
    // Destroying the control clears the menu's popup component.
    EXPECT_EQ(menu->GetPopupComponent(), nullptr);
    control = std::make_unique<TWinControl>(nullptr, new QWidget);
    control->SetPopupMenu(menu.get());
    menu.reset();
    // Destroying the menu clears the control's link, so the context event sent next does not reach
    // the freed menu.
    EXPECT_EQ(control->GetPopupMenu(), nullptr);
    QContextMenuEvent after(QContextMenuEvent::Mouse, QPoint(2, 2), QPoint(70, 80));
    QCoreApplication::sendEvent(control->Widget(), &after);
}
