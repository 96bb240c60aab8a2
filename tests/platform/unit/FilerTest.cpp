// Object streams at the class library level: what the reader tells about the
// entries it skips, collections read into a collection, references named
// across owners, and objects that would nest without end.

#include "platform/core/Filer.h"
#include "platform/core/Collections.h"
#include "platform/core/Streams.h"

#include <gtest/gtest.h>

using namespace platform;

namespace {

// A collection item with one published Width. SetWidth calls Changed(), while writing the public
// width field directly, as the tests do, sets the value without that call.
class TColumn : public TCollectionItem {
public:
    // Built once on first call. It chains to TCollectionItem's info and lists Width by name with
    // its getter and setter, which the filer uses to write the value and set it again.
    static const TClassInfo& StaticClassInfo() {
        static const TClassInfo info{
            "TColumn",
            &TCollectionItem::StaticClassInfo(),
            {Published<TColumn>::Integer("Width", &TColumn::GetWidth, &TColumn::SetWidth)}};
        return info;
    }
    const TClassInfo& ClassType() const override { return StaticClassInfo(); }
    int GetWidth() const { return width; }
    void SetWidth(int v) {
        width = v;
        Changed();
    }
    int width = 0;
};

// A component with a collection, a link to another component and a chain of
// sub-objects (each node may hold the next).
class TGrid : public TComponent {
public:
    using TComponent::TComponent;
    // Columns is published as a sub-object with a getter only, so reading fills the grid's own
    // collection. Buddy is a component reference with a setter, and Rows goes through SetRows,
    // which can refuse.
    static const TClassInfo& StaticClassInfo() {
        using P = Published<TGrid>;
        static const TClassInfo info{
            "TGrid",
            &TComponent::StaticClassInfo(),
            {
                P::SubObject("Columns", &TCollection::StaticClassInfo, &TGrid::GetColumns),
                P::Class<TComponent>("Buddy", &TComponent::StaticClassInfo, &TGrid::GetBuddy,
                                     &TGrid::SetBuddy),
                P::Integer("Rows", &TGrid::GetRows, &TGrid::SetRows),
            }};
        return info;
    }
    const TClassInfo& ClassType() const override { return StaticClassInfo(); }
    TCollection* GetColumns() const { return columns.get(); }
    TComponent* GetBuddy() const { return buddy; }
    void SetBuddy(TComponent* v) { buddy = v; }
    int GetRows() const { return rows; }
    void SetRows(int v) {
        // The refusal is an EConvertError thrown before rows changes. The third test expects the
        // reader to report it as a skipped entry and leave rows as it was.
        if (v < 0)
            throw EConvertError("Rows cannot be negative");
        rows = v;
    }

    // Every grid starts with its own empty collection of TColumn items.
    std::unique_ptr<TCollection> columns = TCollection::Of<TColumn>();
    TComponent* buddy = nullptr;
    int rows = 0;
};

// Next is published as a sub-object of TNode's own class, so writing a node also writes the node
// it points at, and a node pointing at itself never ends.
class TNode : public TPersistent {
public:
    static const TClassInfo& StaticClassInfo() {
        static const TClassInfo info{
            "TNode",
            &TPersistent::StaticClassInfo(),
            {Published<TNode>::SubObject("Next", &TNode::StaticClassInfo, &TNode::GetNext)}};
        return info;
    }
    const TClassInfo& ClassType() const override { return StaticClassInfo(); }
    TNode* GetNext() const { return next; }
    TNode* next = nullptr;
};

// Writes the grid as a root component into a fresh memory stream and returns that stream's bytes.
std::string WriteGrid(const TGrid& grid) {
    TMemoryStream stream;
    TWriter(stream).WriteComponent(grid);
    return stream.Bytes();
}

} // namespace

TEST(Filer, ACollectionReadsBackItemForItemInOneChange) {
    TComponent form;
    form.SetName("Form");
    auto* grid = new TGrid(&form);
    grid->SetName("Grid");
    for (int w : {10, 20, 30})
        static_cast<TColumn*>(grid->columns->Add())->width = w;
    const std::string bytes = WriteGrid(*grid);

    TGrid copy;
    // The copy starts with one column, so a count of 3 after reading shows the read replaced the
    // items rather than adding to them, which would give 4.
    copy.columns->Add();
    int changes = 0;
    copy.columns->OnChange = [&](TObject*) { ++changes; };
    TMemoryStream in(bytes);
    TReader(in).ReadComponent(copy);
    ASSERT_EQ(copy.columns->Count(), 3);
    for (int i = 0; i < 3; ++i)
        EXPECT_EQ(static_cast<TColumn*>(copy.columns->Items(i))->width, 10 * (i + 1));
    // One notification for the whole read, not one for each item read.
    EXPECT_EQ(changes, 1);
    EXPECT_EQ(copy.GetName(), "Grid");
}

TEST(Filer, ReferencesAreNamedFromTheRootAndFoundAgainUnderIt) {
    TComponent app;
    auto* form = new TComponent(&app);
    form->SetName("Form");
    auto* other = new TComponent(&app);
    other->SetName("Other");
    auto* near = new TComponent(form);
    near->SetName("Near");
    auto* far = new TComponent(other);
    far->SetName("Far");
    auto* grid = new TGrid(form);
    grid->SetName("Grid");

    // Near is under the root, Far is under a sibling of the root, and the root itself is the third
    // target. Each must come back as the same object, with nothing skipped.
    for (TComponent* target : {near, far, form}) {
        grid->buddy = target;
        TGrid copy;
        TMemoryStream in(WriteGrid(*grid));
        TReader reader(in, form);
        reader.ReadComponent(copy);
        EXPECT_EQ(copy.buddy, target) << target->GetName();
        EXPECT_TRUE(reader.Skipped().empty());
    }
    EXPECT_EQ(ComponentReferenceName(*near, form), "Near");
    EXPECT_EQ(ComponentReferenceName(*far, form), "Other.Far");
    // A lowercase path still finds Far under Other, so names are matched regardless of case.
    EXPECT_EQ(FindReferencedComponent("other.far", form), far);
    EXPECT_EQ(FindReferencedComponent("Nobody", form), nullptr);
}

TEST(Filer, WhatCannotBeSetIsToldOnceEachAndTheRestIsSet) {
    TComponent form;
    auto* grid = new TGrid(&form);
    grid->SetName("Grid");
    auto* buddy = new TComponent(&form);
    buddy->SetName("Buddy");
    grid->buddy = buddy;
    grid->rows = 4;
    static_cast<TColumn*>(grid->columns->Add())->width = 8;
    const std::string bytes = WriteGrid(*grid);

    // Read under a root that has no Buddy, into a grid whose setter refuses
    // nothing; then with Rows refused by its setter through a stream of -1.
    TComponent elsewhere;
    TGrid copy;
    std::vector<std::string> told;
    TMemoryStream in(bytes);
    // This root has no child named Buddy, so that reference cannot be resolved, while Rows and
    // Columns still can be.
    TReader reader(in, &elsewhere);
    reader.OnSkip = [&](const std::string& m) { told.push_back(m); };
    reader.ReadComponent(copy);
    ASSERT_EQ(told.size(), 1u);
    EXPECT_NE(told[0].find("TGrid.Buddy"), std::string::npos) << told[0];
    EXPECT_EQ(copy.rows, 4);
    EXPECT_EQ(copy.columns->Count(), 1);

    grid->rows = 0;
    std::string negative = WriteGrid(*grid);
    const std::string rowsEntry = std::string("\x04Rows\x01", 6);
    const size_t at = negative.find(rowsEntry);
    ASSERT_NE(at, std::string::npos);
    // The eight bytes after the Rows entry's bytes are each set to 0xFF, and the reader then meets
    // a value that SetRows refuses.
    negative.replace(at + rowsEntry.size(), 8, std::string(8, '\xff'));
    TMemoryStream in2(negative);
    TReader reader2(in2, &form);
    // Set to 2 beforehand, so that 2 afterwards shows the refused value changed nothing.
    copy.rows = 2;
    reader2.ReadComponent(copy);
    EXPECT_EQ(copy.rows, 2);
    // No OnSkip handler is set on this reader, yet Skipped() still holds the message.
    ASSERT_EQ(reader2.Skipped().size(), 1u);
    EXPECT_NE(reader2.Skipped()[0].find("negative"), std::string::npos) << reader2.Skipped()[0];
}

TEST(Filer, ObjectsNestedWithoutEndAreRefusedOnWriting) {
    TNode loop;
    loop.next = &loop;
    TMemoryStream out;
    // The writer throws here instead of recursing without end through loop's Next.
    EXPECT_THROW(TWriter(out).WritePersistent(loop), EWriteError);

    TNode a, b;
    a.next = &b;
    TMemoryStream ok;
    // A finite chain of two nodes is written and read back without an error, so the refusal is not
    // of nesting as such.
    TWriter(ok).WritePersistent(a);
    TMemoryStream in(ok.Bytes());
    TReader(in).ReadPersistent(a);
}
