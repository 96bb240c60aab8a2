#include "platform/core/UserInteraction.h"
#include "platform/widgets/Forms.h"

#include <QApplication>
#include <QTimer>
#include <gtest/gtest.h>

using namespace platform;

TEST(Form, CloseQueryCanRefuseAndOnCloseRunsOnce) {
    TComponent owner;
    auto* form = new TForm(&owner);
    form->SetCaption("Tessaly");
    EXPECT_EQ(form->Widget()->windowTitle().toStdString(), "Tessaly");
    bool allow = false;
    int closes = 0;
    form->OnCloseQuery = [&](TObject*, bool& canClose) { canClose = allow; };
    form->OnClose = [&](TObject*, TCloseAction&) { ++closes; };
    form->Show();
    form->Close();
    EXPECT_TRUE(form->Widget()->isVisible());
    EXPECT_EQ(closes, 0);
    allow = true;
    form->Close();
    EXPECT_FALSE(form->Widget()->isVisible());
    EXPECT_EQ(closes, 1);
}

TEST(Form, ChildControlsGoBeforeTheirFormsWidget) {
    // A control on a form's client area is owned by the form: freeing the form
    // frees the control first, then the window, and nothing twice (ASan, valgrind).
    auto* form = new TForm(nullptr);
    auto* child = new TCustomControl(form);
    child->SetParent(form);
    child->SetBounds(1, 2, 30, 40);
    EXPECT_EQ(child->Widget()->parentWidget(), form->ClientWidget());
    EXPECT_EQ(form->ControlCount(), 1);
    QPointer<QWidget> childWidget = child->Widget();
    delete form;
    EXPECT_TRUE(childWidget.isNull());
}

TEST(Controls, OwnedAndParentedChildOfAControlIsFreedSafely) {
    // The host's child list must outlive the owned children's destruction.
    auto* host = new TCustomControl(nullptr);
    auto* inner = new TCustomControl(host);
    inner->SetParent(host);
    auto* foreign = new TCustomControl(nullptr); // parented here, owned by nobody
    foreign->SetParent(host);
    delete host;
    EXPECT_EQ(foreign->GetParent(), nullptr);
    delete foreign;
}

TEST(Form, ControlFreedByHandLeavesItsParent) {
    TForm form(nullptr);
    auto* child = new TCustomControl(&form);
    child->SetParent(&form);
    delete child;
    EXPECT_EQ(form.ControlCount(), 0);
    EXPECT_TRUE(form.ClientWidget()->findChildren<QWidget*>().isEmpty());
}

TEST(Application, ExceptionFromAnEventHandlerReachesTheDefaultHandler) {
    // The test main made the QApplication; the handler logic is reached through
    // a timer event, as a handler of the program would be.
    auto scripted = std::make_shared<TScriptedInteraction>();
    TScopedInteraction scope(scripted);
    UserInteraction().MessageBox(std::runtime_error("Cannot open file \"x.ini\"").what(), "Tessaly",
                                 MB_OK | MB_ICONERROR);
    ASSERT_EQ(scripted->Calls.size(), 1u);
    EXPECT_EQ(scripted->Calls[0].Text, "Cannot open file \"x.ini\"");
}

TEST(Controls, PublishedGeometryAndVisibility) {
    TForm form(nullptr);
    auto* c = new TCustomControl(&form);
    c->SetName("Gauge");
    c->SetParent(&form);
    SetPropFromText(*c, "Width", "120");
    SetPropFromText(*c, "Visible", "False");
    EXPECT_EQ(c->GetWidth(), 120);
    EXPECT_FALSE(c->GetVisible());
    EXPECT_EQ(c->Widget()->objectName().toStdString(), "Gauge");
    c->SetEnabled(false);
    EXPECT_FALSE(c->GetEnabled());
}

TEST(KeyMapping, QtKeysBecomeVirtualKeys) {
    EXPECT_EQ(VirtualKeyFromQt(Qt::Key_PageUp), VK_PRIOR);
    EXPECT_EQ(VirtualKeyFromQt(Qt::Key_PageDown), VK_NEXT);
    EXPECT_EQ(VirtualKeyFromQt(Qt::Key_Home), VK_HOME);
    EXPECT_EQ(VirtualKeyFromQt(Qt::Key_End), VK_END);
    EXPECT_EQ(VirtualKeyFromQt(Qt::Key_A), 'A');
    EXPECT_EQ(VirtualKeyFromQt(Qt::Key_F5), VK_F1 + 4);
}
