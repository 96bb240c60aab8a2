/*
 * Exercises TPzPageList on a fake printer. SetUp installs the printer before making the list and
 * hooks five list events to counters. TearDown frees the list before putting the old printer back.
 * The tests drive pages, update batches, paper size, recording through the list's canvas,
 * last-object tracking, coordinate origins and hit testing. They check the counters, the page
 * counts and the identity of page pointers. gtest builds a new fixture for each test, so every
 * counter starts at zero.
 */
#include "printengine/PzPageList.h"

#include "platform/gui/Printers.h"
#include "tests/platform/unit/PrintFakeBackend.h"

#include <gtest/gtest.h>

using namespace printengine;
using namespace platform;
// Short name for the inch unit passed to most calls.
constexpr auto inch = TPzMeasurement::pzInches;

namespace {

// A page list over a fake print server (no CUPS conversation) that counts its events.
class PzPageListTest : public testing::Test {
protected:
    void SetUp() override {
        previous =
            SetPrinterObject(std::make_unique<TPrinter>(std::make_shared<testsupport::TFakePrintBackend>()));
        list = std::make_unique<TPzPageList>();
        // count makes a handler that increments the int it was given by reference; the counters
        // are fixture members, so they outlive the list that holds the handlers.
        auto count = [](int& n) { return [&n](TObject*) { ++n; }; };
        list->OnNewPage = count(newPages);
        list->OnPageCountChanged = count(countChanges);
        list->OnPageContentChanged = count(contentChanges);
        list->OnHeaderFooterChanged = count(headerChanges);
        list->OnMarginsChanged = count(marginChanges);
    }
    void TearDown() override {
        // The list goes first, while the fake printer it was made under is still installed.
        list.reset();
        SetPrinterObject(std::move(previous));
    }
    void AddPages(int n) {
        for (int i = 0; i < n; ++i)
            list->AddPage();
    }
    std::vector<TPzPage*> Pages() const {
        std::vector<TPzPage*> pages;
        for (int n = 1; n <= list->Count(); ++n)
            pages.push_back(list->GetPage(n));
        return pages;
    }

    std::unique_ptr<TPrinter> previous;
    std::unique_ptr<TPzPageList> list;
    int newPages = 0, countChanges = 0, contentChanges = 0, headerChanges = 0, marginChanges = 0;
};

} // namespace

// OnNewPage fires at once for each page. Page-count and content events wait for the outermost
// EndUpdate and then fire once each. Header and margin changes made inside the batch are dropped,
// not replayed.
TEST_F(PzPageListTest, UpdateBatchesHoldCountAndContentEventsUntilTheOutermostEnd) {
    list->BeginUpdate();
    list->BeginUpdate();
    AddPages(10);
    list->Header().SetVisible(true);
    list->Margins().SetClipMargins(true);
    EXPECT_EQ(newPages, 10);
    list->EndUpdate();
    EXPECT_EQ(countChanges, 0);
    EXPECT_EQ(contentChanges, 0);
    EXPECT_TRUE(list->GetUpdating());
    list->EndUpdate();
    EXPECT_EQ(countChanges, 1);
    EXPECT_EQ(contentChanges, 1);
    EXPECT_EQ(headerChanges, 0); // held back, not replayed
    EXPECT_EQ(marginChanges, 0);
    // Outside a batch, a margin change is reported at once.
    list->Margins().Left().SetAsInches(1);
    EXPECT_EQ(marginChanges, 1);
    list->EndUpdate(); // one too many does nothing
    EXPECT_EQ(countChanges, 1);
    EXPECT_FALSE(list->GetUpdating());
    EXPECT_EQ(list->Count(), 10);
    // Each added page becomes current, so the tenth one is current.
    EXPECT_EQ(list->GetCurrentPage(), 10);
}

TEST_F(PzPageListTest, DeletePageKeepsTheCurrentPageOnAnExistingPage) {
    struct Case {
        const char* what;
        int pages, current, index;
        int expectedCount, expectedCurrent;
        int expectedPage; // index (from 0) among the old pages of the page now current; -1 a fresh one
    };
    // Traced for "current last page goes": three pages with page 3 current, and index 2 removed.
    // Two pages remain, and page 2, the old index 1, becomes current. An index outside 0 to Count
    // - 1 removes nothing, and removing the only page leaves one fresh empty page.
    const Case cases[] = {
        {"earlier page goes", 3, 3, 0, 2, 2, 2},        {"earlier page, middle current", 3, 2, 0, 2, 1, 1},
        {"current middle page goes", 3, 2, 1, 2, 2, 2}, {"current last page goes", 3, 3, 2, 2, 2, 1},
        {"later last page goes", 3, 1, 2, 2, 1, 0},     {"first and current goes", 3, 1, 0, 2, 1, 1},
        {"index past the end", 3, 2, 3, 3, 2, 1},       {"negative index", 3, 2, -1, 3, 2, 1},
        {"only page goes", 1, 1, 0, 1, 1, -1},
    };
    for (const Case& c : cases) {
        // Empties the list entirely, as the recording test shows, so each case starts from fresh
        // pages.
        list->ClearPages(true, true);
        AddPages(c.pages);
        list->SetCurrentPage(c.current);
        // Taken before the delete so the current page can be checked by identity.
        const auto old = Pages();
        list->DeletePage(c.index);
        EXPECT_EQ(list->Count(), c.expectedCount) << c.what;
        ASSERT_EQ(list->GetCurrentPage(), c.expectedCurrent) << c.what;
        TPzPage* current = list->CurrentPagePtr();
        ASSERT_NE(current, nullptr) << c.what;
        if (c.expectedPage >= 0)
            EXPECT_EQ(current, old[static_cast<size_t>(c.expectedPage)]) << c.what;
        else
            EXPECT_EQ(current->GetCount(), 0) << c.what;
    }
}

TEST_F(PzPageListTest, InsertPageRefusesABadIndexBeforeAnyPageIsMade) {
    AddPages(3);
    // The count is unchanged after the throws, which shows the index is checked before any page is
    // made.
    const int events = newPages;
    EXPECT_THROW(list->InsertPage(4), EListError);
    EXPECT_THROW(list->InsertPage(-2), EListError);
    EXPECT_EQ(list->Count(), 3);
    EXPECT_EQ(newPages, events);
    TPzPage* first = list->InsertPage(0);
    EXPECT_EQ(list->GetPage(1), first);
    EXPECT_EQ(list->GetCurrentPage(), 4); // an inserted page leaves the last page current
    // Valid indexes run from 0 to Count inclusive: 4 was refused on three pages but is accepted on
    // four, where it appends.
    list->InsertPage(4);
    EXPECT_EQ(list->Count(), 5);
}

TEST_F(PzPageListTest, PaperSizeAndOrientationReachEveryPage) {
    AddPages(2);
    // Landscape swaps the A4 width and height on every page and in the list's own page size.
    list->SetOrientation(TPzOrientation::pzLandscape);
    const TPzSize a4 = GetPaperSizeInch(TPzPaperSize::A4);
    for (TPzPage* page : Pages()) {
        EXPECT_EQ(page->PageSize().Width, a4.Height);
        EXPECT_EQ(page->PageSize().Height, a4.Width);
    }
    EXPECT_EQ(list->GetPageSize(inch).Width, a4.Height);
    // Letter stays landscape: 11 by 8.5 inches.
    list->SetPaperSize(TPzPaperSize::Letter);
    for (TPzPage* page : Pages()) {
        EXPECT_EQ(page->PageSize().Width, 11);
        EXPECT_EQ(page->PageSize().Height, 8.5);
    }
    // An explicit size makes the paper Custom and reaches every page.
    list->SetPageSize(4, 6, inch);
    EXPECT_EQ(list->GetPaperSize(), TPzPaperSize::Custom);
    EXPECT_EQ(list->GetPage(2)->PageSize().Width, 4);
    // A list without pages turns without complaint and keeps a sound page size.
    list->ClearPages(true, true);
    EXPECT_NO_THROW(list->SetOrientation(TPzOrientation::pzPortrait));
    EXPECT_EQ(list->GetPageSize(inch).Width, 4);
    // The list's page size follows paper and orientation even with no pages.
    list->SetPaperSize(TPzPaperSize::A4);
    list->SetOrientation(TPzOrientation::pzLandscape);
    EXPECT_EQ(list->GetPageSize(inch).Width, a4.Height);
}

TEST_F(PzPageListTest, RecordingWithoutACurrentPageIsRefusedAndTakesNoResources) {
    // With no page current, each canvas call throws before it registers a pen or font in the
    // resource table.
    list->ClearPages(true, true);
    EXPECT_EQ(list->CurrentPagePtr(), nullptr);
    EXPECT_THROW(list->Canvas().Rectangle(0, 0, 1, 1, inch), EInvalidOperation);
    EXPECT_THROW(list->Canvas().TextOut(0, 0, "x", inch), EInvalidOperation);
    EXPECT_THROW(list->Canvas().SetClipRect(0, 0, 1, 1, inch), EInvalidOperation);
    EXPECT_EQ(list->ResourceTable().Pens().Count(), 0);
    EXPECT_EQ(list->ResourceTable().Fonts().Count(), 0);
    // These arguments leave one page, and make it current.
    list->ClearPages(false, false);
    EXPECT_EQ(list->GetCurrentPage(), 1);
    EXPECT_NO_THROW(list->Canvas().Rectangle(0, 0, 1, 1, inch));
}

TEST_F(PzPageListTest, LastObjectNeverOutlivesItsObject) {
    AddPages(2);
    // Page 2 is current, since each added page becomes current, and the canvas records there.
    TPzCanvas& canvas = list->Canvas();
    TPzBaseObject* line = canvas.Line(0, 0, 1, 1, inch);
    EXPECT_EQ(canvas.LastObject(), line);
    // Clearing a page other than the one holding the last object leaves LastObject alone.
    list->GetPage(1)->Clear(); // another page
    EXPECT_EQ(canvas.LastObject(), line);
    list->GetPage(2)->Clear();
    EXPECT_EQ(canvas.LastObject(), nullptr);

    TPzBaseObject* box = canvas.Rectangle(0, 0, 1, 1, inch);
    TPzBaseObject* other = canvas.Ellipse(0, 0, 1, 1, inch);
    // Deleting an object that is not last keeps the later one as LastObject. Deleting the last
    // object with none left clears it, and a further delete on the empty page throws.
    list->GetPage(2)->DeletePzObject(box);
    EXPECT_EQ(canvas.LastObject(), other);
    list->GetPage(2)->DeleteLastPzObject();
    EXPECT_EQ(canvas.LastObject(), nullptr);
    EXPECT_THROW(list->GetPage(2)->DeleteLastPzObject(), EListError);

    canvas.Line(0, 0, 1, 1, inch);
    // Index 1 counts from 0, so the current second page, which holds the line, goes.
    list->DeletePage(1);
    EXPECT_EQ(canvas.LastObject(), nullptr);
    canvas.Line(0, 0, 1, 1, inch);
    list->ClearPages(false, true);
    EXPECT_EQ(canvas.LastObject(), nullptr);
}

TEST_F(PzPageListTest, ObjectsMoveToTheChosenOriginAndRectanglesFollowTheMargins) {
    list->AddPage();
    // Given as left, top, right, bottom, as the checks below bear out: left and right 0.5, top
    // 0.25, bottom 0.75.
    list->Margins().SetAsInches({0.5L, 0.25L, 0.5L, 0.75L});
    list->Header().SetHeight(inch, 0.5L);
    list->Footer().SetHeight(inch, -3); // negative counts as automatic
    const long double footer = list->Footer().GetHeight(inch);
    EXPECT_GT(footer, 0);
    EXPECT_EQ(footer, GetFontHeightInch(list->Footer().GetLargestFont()));

    TPzCanvas& canvas = list->Canvas();
    // The origin becomes the left margin and the header line: (0.5, 0.25 + 0.5 = 0.75).
    canvas.SetCoordsRelativeTo(TPzCoordsRelative::pzFromHeaderLine);
    auto* box = static_cast<TPzRectangleShape*>(canvas.Rectangle(0, 0, 1, 1, inch));
    EXPECT_EQ(box->GetX(inch), 0.5L);
    EXPECT_EQ(box->GetY(inch), 0.75L);
    // The origin is now the margin corner, so y 0 is 0.25.
    canvas.SetCoordsRelativeTo(TPzCoordsRelative::pzFromUserMargins);
    box = static_cast<TPzRectangleShape*>(canvas.Rectangle(0, 0, 1, 1, inch));
    EXPECT_EQ(box->GetY(inch), 0.25L);
    auto* clip = static_cast<TPzClipRectObject*>(canvas.SetClipRect(0, 0, 1, 1, inch));
    EXPECT_EQ(clip->GetClipCoords().Left, 0); // clips stay in page coordinates

    const TPzSize size = list->CurrentPagePtr()->PageSize();
    // Lies between header and footer: the top is 0.25 + 0.5, and the bottom is the page height
    // less the footer and the bottom margin.
    const TPzRect available = list->AvailablePageRect().GetAsInchRect();
    EXPECT_EQ(available.Top, 0.75L);
    EXPECT_EQ(available.Right, size.Width - 0.5L);
    EXPECT_EQ(available.Bottom, size.Height - (footer + 0.75L));
    const TPzRect footerRect = list->FooterRect().GetAsInchRect();
    EXPECT_EQ(footerRect.Top, size.Height - 0.75L - footer);
}

TEST_F(PzPageListTest, DrawingOrderHitTestAndFindText) {
    list->AddPage();
    TPzCanvas& canvas = list->Canvas();
    // Each new object goes above the earlier ones; the two overlap from 2 to 3 inches.
    TPzBaseObject* back = canvas.Rectangle(1, 1, 3, 3, inch);
    TPzBaseObject* front = canvas.Rectangle(2, 2, 4, 4, inch);
    TPzPage& page = *list->CurrentPagePtr();
    TPzBaseObject* hit = nullptr;
    // The overlap answers with the upper object, a point only under back answers back, and a miss
    // sets hit to nullptr.
    EXPECT_TRUE(page.ObjectAtPos(2.5L, 2.5L, inch, hit));
    EXPECT_EQ(hit, front);
    EXPECT_TRUE(page.ObjectAtPos(1.5L, 1.5L, inch, hit));
    EXPECT_EQ(hit, back);
    EXPECT_FALSE(page.ObjectAtPos(5, 5, inch, hit));
    EXPECT_EQ(hit, nullptr);

    // To front moves back to the last index, 1, and it now wins the overlap.
    static_cast<TPzVisibleObject*>(back)->Arrange(TPzArrangeObject::pzToFront);
    EXPECT_EQ(page.GetPzObject(1), back);
    EXPECT_TRUE(page.ObjectAtPos(2.5L, 2.5L, inch, hit));
    EXPECT_EQ(hit, back);

    // Recorded on page 1; after AddPage, the text box goes to the new page 2.
    canvas.TextOut(0, 0, "Card Stock", inch);
    list->AddPage();
    canvas.TextBox(0, 0, 2, 0, "card back", inch);
    std::vector<TPzBaseObject*> found;
    // With the flag off, both "Card Stock" and "card back" are found; with it set, only the
    // lowercase "card back" matches.
    list->FindText("card", false, found);
    EXPECT_EQ(found.size(), 2u);
    found.clear();
    list->FindText("card", true, found);
    EXPECT_EQ(found.size(), 1u);
}
