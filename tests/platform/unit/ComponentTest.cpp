#include "platform/core/Classes.h"

#include <gtest/gtest.h>
#include <string>
#include <vector>

using namespace platform;

namespace {

// Records what it hears and where it goes.
class Probe : public TComponent {
public:
    Probe(TComponent* owner, std::string name, std::vector<std::string>* log) : TComponent(owner), log_(log) {
        SetName(name);
    }
    ~Probe() override { log_->push_back("free " + GetName()); }
    TComponent* linked = nullptr;

protected:
    void Notification(TComponent* component, TOperation operation) override {
        if (operation == TOperation::opRemove && component == linked) {
            log_->push_back(GetName() + " hears " + component->GetName() + " go");
            linked = nullptr;
        }
    }

private:
    std::vector<std::string>* log_;
};

class Font : public TPersistent {
public:
    int size = 8;
    void Assign(const TPersistent& source) override {
        if (auto* f = dynamic_cast<const Font*>(&source)) {
            size = f->size;
            return;
        }
        TPersistent::Assign(source);
    }
    static const TClassInfo& StaticClassInfo() {
        static const TClassInfo info{"TFont", &TPersistent::StaticClassInfo(), {}};
        return info;
    }
    const TClassInfo& ClassType() const override { return StaticClassInfo(); }
};

class Brush : public TPersistent {
public:
    static const TClassInfo& StaticClassInfo() {
        static const TClassInfo info{"TBrush", &TPersistent::StaticClassInfo(), {}};
        return info;
    }
    const TClassInfo& ClassType() const override { return StaticClassInfo(); }
};

} // namespace

// A probe logs "free" when its own destructor starts, before the base class
// frees the components it owns and tells those that asked.
TEST(ComponentOwnership, OwnerFreesComponentsLastCreatedFirst) {
    std::vector<std::string> log;
    auto* owner = new Probe(nullptr, "Form", &log);
    new Probe(owner, "A", &log);
    new Probe(owner, "B", &log);
    new Probe(owner, "C", &log);
    delete owner;
    EXPECT_EQ(log, (std::vector<std::string>{"free Form", "free C", "free B", "free A"}));
}

TEST(ComponentOwnership, ComponentFreedByHandLeavesItsOwner) {
    std::vector<std::string> log;
    Probe owner(nullptr, "Form", &log);
    auto* a = new Probe(&owner, "A", &log);
    new Probe(&owner, "B", &log);
    delete a;
    ASSERT_EQ(owner.ComponentCount(), 1);
    EXPECT_EQ(owner.Components(0)->GetName(), "B");
    EXPECT_EQ(owner.FindComponent("a"), nullptr);
}

TEST(ComponentFreeNotification, LinkedComponentHearsBeforePartnerIsFreed) {
    std::vector<std::string> log;
    Probe form(nullptr, "Form", &log);
    auto* preview = new Probe(&form, "Preview", &log);
    auto* navigator = new Probe(&form, "Navigator", &log);
    navigator->linked = preview;
    preview->FreeNotification(navigator);

    delete preview;
    EXPECT_EQ(log, (std::vector<std::string>{"free Preview", "Navigator hears Preview go"}));
    EXPECT_EQ(navigator->linked, nullptr);
}

TEST(ComponentFreeNotification, ListenerFreedFirstIsNotCalledLater) {
    std::vector<std::string> log;
    auto* preview = new Probe(nullptr, "Preview", &log);
    auto* navigator = new Probe(nullptr, "Navigator", &log);
    preview->FreeNotification(navigator);
    delete navigator; // must unlink itself from the preview
    log.clear();
    delete preview; // would touch freed memory without the unlink (ASan)
    EXPECT_EQ(log, (std::vector<std::string>{"free Preview"}));
}

TEST(ComponentFreeNotification, SiblingsFreedByOwnerTellEachOtherOnce) {
    std::vector<std::string> log;
    auto* form = new Probe(nullptr, "Form", &log);
    auto* a = new Probe(form, "A", &log);
    auto* b = new Probe(form, "B", &log);
    b->linked = a;
    a->FreeNotification(b);
    delete form; // B goes first; A then has no one to tell
    EXPECT_EQ(log, (std::vector<std::string>{"free Form", "free B", "free A"}));
}

TEST(ComponentNames, LookupFoldsAsciiCaseAndRejectsClashes) {
    TComponent owner;
    auto* spin = new TComponent(&owner);
    spin->SetName("ZQSpinEditCopies");
    EXPECT_EQ(owner.FindComponent("zqspineditcopies"), spin);
    EXPECT_EQ(owner.FindComponent("ZQSpinEditCopie"), nullptr);

    auto* other = new TComponent(&owner);
    EXPECT_THROW(other->SetName("ZQSPINEDITCOPIES"), EComponentError);
    EXPECT_THROW(other->SetName("1abc"), EComponentError);
    EXPECT_THROW(other->SetName("a b"), EComponentError);
    other->SetName("Other_2");
    EXPECT_EQ(other->GetName(), "Other_2");
}

TEST(PersistentAssign, SameClassCopiesForeignClassRaisesAssignError) {
    Font a, b;
    a.size = 12;
    b.Assign(a);
    EXPECT_EQ(b.size, 12);

    Brush brush;
    try {
        b.Assign(brush);
        FAIL() << "assigning a brush to a font must fail";
    } catch (const EConvertError& e) {
        EXPECT_STREQ(e.what(), "Cannot assign a TBrush to a TFont");
    }
}

TEST(ClassInfo, InheritanceChain) {
    TComponent c;
    EXPECT_EQ(c.ClassName(), "TComponent");
    EXPECT_TRUE(c.InheritsFrom(TPersistent::StaticClassInfo()));
    EXPECT_TRUE(c.InheritsFrom(TObject::StaticClassInfo()));
    EXPECT_FALSE(TPersistent::StaticClassInfo().InheritsFrom(TComponent::StaticClassInfo()));
}
