/*
 * Tests for print layout, driven through ComputePrintInfo with a grid size, a copy count and a
 * number of picture lines. They check slot, page and wasted-card counts, the page range, and the
 * table of which copy and picture fills each slot. Separate checks cover the page and off-page
 * texts, reading image-file lines, slot classification, and counting cards that reach past the
 * paper.
 */
#include "app/PrintInfo.h"

#include <gtest/gtest.h>

#include <utility>
#include <vector>

using app::TCardSlotKind;
using app::TPrintInfoInput;

namespace {

// Grid and copy counts are doubles, so cases can pass zero, negative and fractional values.
TPrintInfoInput Grid(double across, double down, double copies, int lines) {
    TPrintInfoInput input;
    input.cardsAcross = across;
    input.cardsDown = down;
    input.copies = copies;
    input.imageLines = lines;
    return input;
}

// (copy, picture) of every slot, blank as (-1, -1).
std::vector<std::pair<int, int>> Table(const app::TPrintInfo& info) {
    std::vector<std::pair<int, int>> table;
    for (const auto& card : info.slotTable)
        table.emplace_back(card.GetCopyIndex(), card.GetImageIndex());
    return table;
}

} // namespace

// Zero lines still count as one picture. One 2 × 2 page gives 4 slots, 1 card to print and 3
// wasted. The slot then classifies as NoImage, with line set to 0.
TEST(PrintInfo, EmptyListStillFillsOneCardOfOnePage) {
    auto info = app::ComputePrintInfo(Grid(2, 2, 1, 0));
    EXPECT_EQ(info.imageCount, 1);
    EXPECT_EQ(info.slotCount, 4);
    EXPECT_EQ(info.totalPages, 1);
    EXPECT_EQ(info.cardsToPrint, 1);
    EXPECT_EQ(info.pagesToPrint, 1);
    EXPECT_EQ(info.cardsWasted, 3);
    EXPECT_EQ(app::PagesToPrintText(info.totalPages), "1 page to print.");
    ASSERT_EQ(info.slotTable.size(), 4u);
    EXPECT_EQ(Table(info)[0], std::make_pair(0, 0));
    int line = -1;
    EXPECT_EQ(app::ClassifyCardSlot(info.slotTable[0].GetImageIndex(), info.imageCount, 0, line),
              TCardSlotKind::NoImage);
    EXPECT_EQ(line, 0);
}

// 5 pictures × 2 copies = 10 cards. At 4 per page that needs 3 pages, which is 12 slots, and the 2
// left over are wasted blanks. Copy 0 runs through every picture before copy 1 starts.
TEST(PrintInfo, CopiesFollowOneAnotherAndBlanksEndTheLastPage) {
    auto info = app::ComputePrintInfo(Grid(2, 2, 2, 5));
    EXPECT_EQ(info.slotCount, 12);
    EXPECT_EQ(info.totalPages, 3);
    EXPECT_EQ(info.pagesToPrint, 3);
    EXPECT_EQ(info.cardsToPrint, 10);
    EXPECT_EQ(info.cardsWasted, 2);
    EXPECT_EQ(app::PagesToPrintText(info.totalPages), "3 pages to print.");
    const std::vector<std::pair<int, int>> expected = {
        {0, 0}, {0, 1}, {0, 2},   {0, 3},  // page 1
        {0, 4}, {1, 0}, {1, 1},   {1, 2},  // page 2
        {1, 3}, {1, 4}, {-1, -1}, {-1, -1} // page 3
    };
    EXPECT_EQ(Table(info), expected);
    for (const auto& card : info.slotTable) {
        EXPECT_EQ(card.extraIndex, -1);
        EXPECT_EQ(card.used, 0);
    }
}

// A zero across or down counts as 1 card per page, so 3 pictures take 3 pages. Copies of 0 or
// below count as 1. With 2.9 copies, 2 × 3 = 6 cards fill 2 pages, and 1.5 × 3 = 4.5 becomes 4 per
// page.
TEST(PrintInfo, GridAndCopiesOfNothingCountAsOne) {
    struct Case {
        double across, down, copies;
        int cardsPerPage, copiesCounted, pages;
    };
    const Case cases[] = {
        {0, 2, 1, 1, 1, 3},   // no columns: one card a page
        {2, 0, 1, 1, 1, 3},   // no rows
        {2, 2, 0, 4, 1, 1},   // no copies
        {2, 2, -3, 4, 1, 1},  // negative copies
        {2, 2, 2.9, 4, 2, 2}, // truncated, not rounded
        {1.5, 3, 1, 4, 1, 1}, // product truncated: 4.5 cards
    };
    for (const auto& c : cases) {
        auto info = app::ComputePrintInfo(Grid(c.across, c.down, c.copies, 3));
        SCOPED_TRACE(testing::Message() << c.across << " x " << c.down << ", copies " << c.copies);
        EXPECT_EQ(info.cardsPerPage, c.cardsPerPage);
        EXPECT_EQ(info.copies, c.copiesCounted);
        EXPECT_EQ(info.totalPages, c.pages);
        EXPECT_EQ(info.slotCount % info.cardsPerPage, 0);
    }
}

// 9 pictures at 4 per page give 3 pages. End 0 means the last page, and 5 to 9 is held to page 3.
// In the last case, 1.9 and 2.7 give pages 1 and 2. The shown values keep what was typed.
TEST(PrintInfo, LimitedPageRangeIsHeldToTheJob) {
    struct Case {
        double start, end;
        int first, last, pagesToPrint;
        double startShown, endShown;
    };
    // 9 pictures on 2 x 2: 3 pages.
    const Case cases[] = {
        {0, 0, 1, 3, 3, 1, 0}, // end 0 prints to the last page
        {5, 9, 3, 3, 1, 3, 3}, // both held to the last page
        {3, 2, 3, 3, 1, 3, 2}, // end before start: the start page alone, end left as typed
        {2, 2, 2, 2, 1, 2, 2}, {1.9, 2.7, 1, 2, 2, 1.9, 2.7},
    };
    for (const auto& c : cases) {
        auto input = Grid(2, 2, 1, 9);
        input.limitPages = true;
        input.startPage = c.start;
        input.endPage = c.end;
        auto info = app::ComputePrintInfo(input);
        SCOPED_TRACE(testing::Message() << "start " << c.start << ", end " << c.end);
        ASSERT_EQ(info.totalPages, 3);
        EXPECT_EQ(info.firstPage, c.first);
        EXPECT_EQ(info.lastPage, c.last);
        EXPECT_EQ(info.pagesToPrint, c.pagesToPrint);
        EXPECT_DOUBLE_EQ(info.startPageValue, c.startShown);
        EXPECT_DOUBLE_EQ(info.endPageValue, c.endShown);
    }
}

// Without limitPages, the typed start and end are ignored.
TEST(PrintInfo, UnlimitedRangeIsTheWholeJob) {
    auto input = Grid(2, 2, 1, 9);
    input.startPage = 3;
    input.endPage = 2;
    auto info = app::ComputePrintInfo(input);
    EXPECT_EQ(info.firstPage, 1);
    EXPECT_EQ(info.lastPage, 3);
    EXPECT_EQ(info.pagesToPrint, 3);
}

// Lines that are empty or only whitespace are skipped, and spaces and tabs are trimmed from both
// ends. The inner space of "/c d.jpg" is kept. Index 3 is past the end and gives "", while -1
// gives the first line.
TEST(ImageFileLines, BlankLinesAreIgnoredAndLinesTrimmed) {
    platform::TStringList lines;
    lines.SetText("\n  /a.jpg  \n\t\n/b.png\n   \n /c d.jpg\t\n");
    EXPECT_EQ(app::CountImageFileLines(lines), 3);
    EXPECT_EQ(app::NthImageFileLine(lines, 0), "/a.jpg");
    EXPECT_EQ(app::NthImageFileLine(lines, 1), "/b.png");
    EXPECT_EQ(app::NthImageFileLine(lines, 2), "/c d.jpg");
    EXPECT_EQ(app::NthImageFileLine(lines, 3), "");
    EXPECT_EQ(app::NthImageFileLine(lines, -1), "/a.jpg");
    platform::TStringList empty;
    EXPECT_EQ(app::CountImageFileLines(empty), 0);
    EXPECT_EQ(app::NthImageFileLine(empty, 0), "");
}

TEST(ClassifyCardSlot, KindsFollowTheLastCountAndTheLinesNow) {
    struct Case {
        int index, imageCount, lines;
        TCardSlotKind kind;
        int line;
    };
    const Case cases[] = {
        {-1, 3, 3, TCardSlotKind::Blank, 99},    {3, 3, 5, TCardSlotKind::Blank, 99},
        {2, 3, 3, TCardSlotKind::StillImage, 2}, {0, 1, 0, TCardSlotKind::NoImage, 0},
        {2, 3, 2, TCardSlotKind::NoImage, 0}, // a line removed since the last recalculation
    };
    for (const auto& c : cases) {
        int line = 99;
        SCOPED_TRACE(c.index);
        EXPECT_EQ(app::ClassifyCardSlot(c.index, c.imageCount, c.lines, line), c.kind);
        EXPECT_EQ(line, c.line);
    }
}

TEST(VirtualCard, NewCardIsBlank) {
    app::VirtualCard card;
    EXPECT_TRUE(card.IsBlank());
    EXPECT_EQ(card.extraIndex, -1);
    EXPECT_EQ(card.used, 0);
}

// As jobs, the table holds one copy: 5 pictures in 8 slots on 2 pages. Totals are multiplied by
// runs, so two copies give 4 pages, 10 cards and 6 wasted. Limited to page 2, each of two runs
// prints 1 page. Unticked, 10 cards share 12 slots on 3 pages.
TEST(PrintInfo, EachCopyAsAJobHoldsOneCopyAndPrintsTheRangeOncePerCopy) {
    struct Case {
        double copies;
        bool asJobs, limit;
        int runs, slots, totalPages, pagesToPrint, cardsToPrint, cardsWasted;
    } cases[] = {
        // 5 pictures on 2 x 2: one copy is 2 pages with 3 blanks.
        {2, true, false, 2, 8, 2, 4, 10, 6},
        {3, true, false, 3, 8, 2, 6, 15, 9},
        {1, true, false, 1, 8, 2, 2, 5, 3},
        // Pages 2 to 2 of each of two copies.
        {2, true, true, 2, 8, 2, 2, 10, 6},
        // Unticked: the copies share sheets.
        {2, false, false, 1, 12, 3, 3, 10, 2},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << "copies " << c.copies << ", as jobs " << c.asJobs);
        TPrintInfoInput input = Grid(2, 2, c.copies, 5);
        input.copiesAsJobs = c.asJobs;
        input.limitPages = c.limit;
        input.startPage = 2;
        input.endPage = 2;
        auto info = app::ComputePrintInfo(input);
        EXPECT_EQ(info.runs, c.runs);
        EXPECT_EQ(info.slotCount, c.slots);
        EXPECT_EQ(info.totalPages, c.totalPages);
        EXPECT_EQ(info.pagesToPrint, c.pagesToPrint);
        EXPECT_EQ(info.cardsToPrint, c.cardsToPrint);
        EXPECT_EQ(info.cardsWasted, c.cardsWasted);
        // Every picture once per copy over the whole job, never copies x copies.
        int cards = 0;
        for (const auto& card : info.slotTable)
            cards += !card.IsBlank();
        EXPECT_EQ(cards * info.runs, c.cardsToPrint);
        if (c.asJobs) {
            // As jobs, a slot's copy index is 0 for a picture or -1 for a blank.
            for (const auto& card : info.slotTable)
                EXPECT_LE(card.GetCopyIndex(), 0);
        }
    }
}

TEST(PrintInfo, CardsReachingPastThePaperAreCountedAndNamed) {
    struct Case {
        int count;
        long double offset, size, pitch, paper;
        int off;
    } cases[] = {
        {2, 0.4L, 3.5L, 3.7L, 8.27L, 0},                                      // 0.4..3.9, 4.1..7.6
        {3, 0.4L, 3.5L, 3.7L, 8.27L, 1},                                      // the third ends at 11.3
        {4, 0.4L, 3.5L, 3.7L, 8.27L, 2}, {2, 0.0L, 4.135L, 4.135L, 8.27L, 0}, // ends on the edge exactly
        {1, 9.0L, 1.0L, 1.0L, 8.27L, 1},                                      // starts beyond the edge
        {0, 9.0L, 1.0L, 1.0L, 8.27L, 0},
    };
    // Card i spans offset + i × pitch to that plus size, and counts if it ends past the paper. The
    // third card spans 7.8 to 11.3, beyond 8.27. Two cards of 4.135 end exactly at 8.27 and do not
    // count.
    for (const Case& c : cases)
        EXPECT_EQ(app::CardsOffPaper(c.count, c.offset, c.size, c.pitch, c.paper), c.off)
            << c.count << " cards from " << static_cast<double>(c.offset);

    // Empty when nothing falls off. Each count takes the singular or plural, and both are joined
    // with "and".
    EXPECT_EQ(app::OffPageText(0, 0), "");
    EXPECT_EQ(app::OffPageText(1, 0), "1 column falls off the page");
    EXPECT_EQ(app::OffPageText(2, 0), "2 columns fall off the page");
    EXPECT_EQ(app::OffPageText(0, 1), "1 row falls off the page");
    EXPECT_EQ(app::OffPageText(1, 3), "1 column and 3 rows fall off the page");
}
