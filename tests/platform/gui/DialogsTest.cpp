/*
 * Tests that the file and print dialogs put their questions through the scripted interaction
 * installed by TScopedInteraction, and not through real windows. Each Execute takes the next
 * scripted answer and records a call with its kind, caption and text. The tests check that a
 * confirmed answer is copied back into the dialog, and that a cancelled one leaves the dialog's
 * properties as they were.
 */
#include "platform/widgets/Dialogs.h"
#include "platform/core/UserInteraction.h"

#include <gtest/gtest.h>

using namespace platform;

TEST(FileDialogs, ExecuteGoesThroughTheSeamAndKeepsTheChoice) {
    // The first answer confirms a path for the open dialog; the second, nullopt, cancels the later
    // save dialog.
    auto scripted = std::make_shared<TScriptedInteraction>();
    scripted->FileAnswers = {std::string("/home/u/Projects/party.ini"), std::nullopt};
    // The script answers every dialog created while this scope lives.
    TScopedInteraction scope(scripted);
    TComponent owner;
    auto* open = new TOpenDialog(&owner);
    open->SetName("OpenDialog");
    // InitialDir joined to the bare FileName set below gives the offered text
    // /home/u/Projects/old.ini.
    SetPropFromText(*open, "InitialDir", "/home/u/Projects");
    EXPECT_EQ(GetPropAsText(*open, "InitialDir"), "/home/u/Projects");
    open->SetTitle("Browse for Project File");
    open->SetFileName("old.ini");
    open->SetFilter("Project Files (*.ini)|*.ini|All Files (*.*)|*.*");
    open->SetDefaultExt(".ini");
    ASSERT_TRUE(open->Execute());
    EXPECT_EQ(open->GetFileName(), "/home/u/Projects/party.ini");
    ASSERT_EQ(scripted->Calls.size(), 1u);
    EXPECT_EQ(scripted->Calls[0].Kind, "open");
    EXPECT_EQ(scripted->Calls[0].Caption, "Browse for Project File");
    EXPECT_EQ(scripted->Calls[0].Text, "/home/u/Projects/old.ini")
        << "a bare name is offered in the start folder";

    // The save dialog shares the script and takes its second answer, so Execute returns false.
    TSaveDialog save(nullptr);
    save.SetFileName("/keep/this.ini");
    EXPECT_FALSE(save.Execute());
    EXPECT_EQ(save.GetFileName(), "/keep/this.ini") << "a cancelled dialog changes nothing";
    EXPECT_EQ(scripted->Calls.back().Kind, "save");
}

TEST(PrintDialog, ConfirmedChoiceIsReadBackCancelledChangesNothing) {
    auto scripted = std::make_shared<TScriptedInteraction>();
    // Each answer may edit the request and returns whether the user confirmed it.
    scripted->PrintAnswers = {[](TPrintDialogRequest& r) {
                                  r.PrinterIndex = 1;
                                  r.Copies = 3;
                                  r.Collate = true;
                                  return true;
                              },
                              [](TPrintDialogRequest& r) {
                                  // The change to 9 copies is made but cancelled; the test expects
                                  // Copies to stay 3.
                                  r.Copies = 9;
                                  return false;
                              }};
    TScopedInteraction scope(scripted);
    TPrintDialog dialog(nullptr);
    // Two printers, so PrinterIndex 1 refers to a real entry.
    dialog.Printers = {"Office", "Lab"};
    ASSERT_TRUE(dialog.Execute());
    EXPECT_EQ(dialog.PrinterIndex, 1);
    EXPECT_EQ(GetPropAsText(dialog, "Copies"), "3");
    EXPECT_TRUE(dialog.GetCollate());
    EXPECT_FALSE(dialog.Execute());
    EXPECT_EQ(dialog.GetCopies(), 3);
}
