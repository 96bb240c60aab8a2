/*
 * Checks how message box flags pick a default button, and checks the two non-interactive
 * UserInteraction implementations. TScopedInteraction installs an implementation for its lifetime,
 * so UserInteraction() returns it. The unattended one logs each request through the sink set by
 * SetInteractionLogSink and answers at once. The scripted one replays queued answers and records
 * every call.
 */
#include "platform/core/UserInteraction.h"

#include <gtest/gtest.h>

using namespace platform;

// The first button of the set is the default unless an MB_DEFBUTTONn flag names another that
// exists. MB_OK has one button, so MB_DEFBUTTON3 still gives IDOK.
TEST(MessageBoxDefaults, FirstButtonUnlessAnotherIsNamed) {
    EXPECT_EQ(MessageBoxDefault(MB_OK), IDOK);
    EXPECT_EQ(MessageBoxDefault(MB_YESNOCANCEL | MB_ICONWARNING), IDYES);
    EXPECT_EQ(MessageBoxDefault(MB_YESNOCANCEL | MB_DEFBUTTON3), IDCANCEL);
    EXPECT_EQ(MessageBoxDefault(MB_YESNO | MB_DEFBUTTON2), IDNO);
    EXPECT_EQ(MessageBoxDefault(MB_OK | MB_DEFBUTTON3), IDOK);
}

TEST(UnattendedInteraction, LogsAndAnswersNoWithoutWaiting) {
    std::vector<std::string> logged;
    SetInteractionLogSink([&](const std::string& line) { logged.push_back(line); });
    TScopedInteraction scope(std::make_shared<TUnattendedInteraction>());
    // A question is answered No whatever its default button; other boxes take their default.
    EXPECT_EQ(UserInteraction().MessageBox("Save current project settings first?", "Tessaly",
                                           MB_YESNOCANCEL | MB_ICONWARNING),
              IDNO);
    // A Yes/No question whose default is Yes is still answered No.
    EXPECT_EQ(UserInteraction().MessageBox("Overwrite?", "Tessaly", MB_YESNO), IDNO);
    // An OK/Cancel box is not a question, so it takes its named second button, IDCANCEL.
    EXPECT_EQ(UserInteraction().MessageBox("Go on?", "Tessaly", MB_OKCANCEL | MB_DEFBUTTON2), IDCANCEL);
    EXPECT_EQ(UserInteraction().MessageBox("Done.", "Tessaly", MB_OK), IDOK);
    EXPECT_FALSE(UserInteraction().OpenFile({}));
    TPrintDialogRequest request;
    EXPECT_FALSE(UserInteraction().PrintDialog(request));
    // The sink captures the local vector by reference, so it is detached before the test ends and
    // later logging cannot write into it.
    SetInteractionLogSink(nullptr);
    // Six lines: each of the four message boxes, the file dialog and the print dialog logs one.
    ASSERT_EQ(logged.size(), 6u);
    EXPECT_NE(logged[0].find("Save current project settings first?"), std::string::npos);
    EXPECT_NE(logged[0].find("answered No"), std::string::npos);
}

TEST(ScriptedInteraction, AnswersInOrderAndRecordsCalls) {
    auto scripted = std::make_shared<TScriptedInteraction>();
    scripted->MessageAnswers = {IDNO, IDCANCEL};
    scripted->FileAnswers = {std::string("/tmp/p.ini")};
    // A print answer is a function that may edit the request and returns the dialog's result.
    scripted->PrintAnswers = {[](TPrintDialogRequest& r) {
        r.Copies = 3;
        return true;
    }};
    TScopedInteraction scope(scripted);
    EXPECT_EQ(UserInteraction().MessageBox("a", "c", MB_YESNOCANCEL), IDNO);
    EXPECT_EQ(UserInteraction().MessageBox("b", "c", MB_YESNOCANCEL), IDCANCEL);
    // Once MessageAnswers is used up, the box's default button is returned, here IDYES.
    EXPECT_EQ(UserInteraction().MessageBox("c", "c", MB_YESNOCANCEL), IDYES); // script ran out
    EXPECT_EQ(UserInteraction().SaveFile({}), "/tmp/p.ini");
    TPrintDialogRequest request;
    EXPECT_TRUE(UserInteraction().PrintDialog(request));
    EXPECT_EQ(request.Copies, 3);
    // Calls records all five requests in order, message boxes and dialogs alike. Index 1 is the
    // second box.
    ASSERT_EQ(scripted->Calls.size(), 5u);
    EXPECT_EQ(scripted->Calls[1].Text, "b");
}
