#include "platform/core/Classes.h"

#include <functional>
#include <gtest/gtest.h>
#include <memory>
#include <string>
#include <utility>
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

namespace {

// Hears every notification about other components; the first time, it may free
// or add a component (even free itself) while it hears.
class Listener : public TComponent {
public:
    Listener(TComponent* owner, std::string name, std::vector<std::string>* log)
        : TComponent(owner), log_(log) {
        SetName(name);
    }
    std::function<void()> whenHearing;

protected:
    void Notification(TComponent* component, TOperation operation) override {
        if (component == this)
            return;
        log_->push_back(GetName() + (operation == TOperation::opInsert ? " +" : " -") + component->GetName());
        if (auto action = std::exchange(whenHearing, nullptr))
            action(); // may free this very component: nothing of it is touched after
    }

private:
    std::vector<std::string>* log_;
};

} // namespace

// Each sibling still there hears a removal once, in the owner's order, whether
// a handler frees one that heard already, the one hearing, or one still to hear.
TEST(ComponentNotification, SiblingsFreedWhileHearingAreSkippedAndNoOneHearsTwice) {
    struct TCase {
        const char* freer;
        const char* victim;
        std::vector<std::string> heard;
    };
    const TCase cases[] = {
        {"B", "A", {"Form -X", "A -X", "B -X", "Form -A", "C -X", "D -X"}},
        {"B", "B", {"Form -X", "A -X", "B -X", "Form -B", "C -X", "D -X"}},
        {"B", "C", {"Form -X", "A -X", "B -X", "Form -C", "D -X"}},
        {"D", "A", {"Form -X", "A -X", "B -X", "C -X", "D -X", "Form -A"}},
    };
    for (const TCase& c : cases) {
        std::vector<std::string> log;
        Listener form(nullptr, "Form", &log);
        for (const char* name : {"A", "B", "C", "X", "D"})
            new Listener(&form, name, &log);
        TComponent* victim = form.FindComponent(c.victim);
        dynamic_cast<Listener*>(form.FindComponent(c.freer))->whenHearing = [victim] { delete victim; };
        log.clear();
        delete form.FindComponent("X");
        // What the siblings hear of the victim's own removal is left out.
        std::vector<std::string> heard;
        for (const std::string& line : log)
            if (line.find(" -X") != std::string::npos || line.rfind("Form ", 0) == 0)
                heard.push_back(line);
        EXPECT_EQ(heard, c.heard) << c.freer << " frees " << c.victim;
        EXPECT_EQ(form.ComponentCount(), 3);
    }
}

// A component added while the others hear of an insertion is not told of that
// one, and hears of the rest.
TEST(ComponentNotification, ComponentAddedWhileOthersHearIsToldOnlyOfLaterChanges) {
    std::vector<std::string> log;
    Listener form(nullptr, "Form", &log);
    auto* a = new Listener(&form, "A", &log);
    a->whenHearing = [&] { form.InsertComponent(new Listener(nullptr, "Late", &log)); };
    log.clear();
    auto* b = new Listener(nullptr, "B", &log);
    form.InsertComponent(b);
    EXPECT_EQ(log, (std::vector<std::string>{"Form +B", "A +B", "Form +Late", "A +Late", "B +Late"}));
    log.clear();
    delete b;
    EXPECT_EQ(log, (std::vector<std::string>{"Form -B", "A -B", "Late -B"}));
}

// Links made and undone in any number keep their order: the last linked is
// told first, and one unlinked in the middle is not told at all.
TEST(ComponentFreeNotification, ManyLinksAreToldLastLinkedFirstWithoutTheUnlinked) {
    std::vector<std::string> log;
    auto* preview = new Probe(nullptr, "Preview", &log);
    std::vector<std::unique_ptr<Probe>> listeners;
    for (int i = 0; i < 5; ++i) {
        listeners.push_back(std::make_unique<Probe>(nullptr, "L" + std::to_string(i), &log));
        listeners.back()->linked = preview;
        preview->FreeNotification(listeners.back().get());
        preview->FreeNotification(listeners.back().get()); // a second ask changes nothing
    }
    preview->RemoveFreeNotification(listeners[2].get());
    listeners[3].reset(); // gone first: unlinks itself
    log.clear();
    delete preview;
    EXPECT_EQ(log, (std::vector<std::string>{"free Preview", "L4 hears Preview go", "L1 hears Preview go",
                                             "L0 hears Preview go"}));
    EXPECT_TRUE(listeners[2]->linked != nullptr); // never told
}
