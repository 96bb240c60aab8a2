/*
 * Works out a print job's layout from control values: cards per page, a table of card slots
 * holding each copy's image lines and padded to whole pages, the pages chosen for printing and the
 * cards left unused. ComputePrintInfo fills the table and then calls ApplyPageRange, which can
 * also be run alone on an existing TPrintInfo to apply a new page range. The other helpers count
 * and pick non-blank image lines, sort a slot into blank, image or no image, and word status
 * texts.
 */
#include "app/PrintInfo.h"

#include "platform/core/SysUtils.h"

#include <climits>
#include <cmath>

namespace app {

namespace {

// Trunc for a control's value; values out of the int range are held at its ends.
int TruncValue(double value) {
    if (std::isnan(value))
        return 0;
    if (value >= static_cast<double>(INT_MAX))
        return INT_MAX;
    if (value <= static_cast<double>(INT_MIN))
        return INT_MIN;
    return static_cast<int>(std::trunc(value));
}

} // namespace

// Example: 2 down by 3 across gives 6 per page; 3 copies of 4 lines give 12 cards and 2 pages, but
// with copiesAsJobs the table holds one copy, 4 cards in 6 slots on 1 page, printed in 3 runs.
TPrintInfo ComputePrintInfo(const TPrintInfoInput& input) {
    TPrintInfo info;
    info.cardsPerPage = TruncValue(input.cardsDown * input.cardsAcross);
    if (info.cardsPerPage <= 0)
        info.cardsPerPage = 1;
    info.copies = TruncValue(input.copies);
    if (info.copies <= 0)
        info.copies = 1;
    info.imageCount = input.imageLines > 0 ? input.imageLines : 1;
    const int tableCopies = input.copiesAsJobs ? 1 : info.copies;
    info.runs = input.copiesAsJobs ? info.copies : 1;

    const long long cards = static_cast<long long>(tableCopies) * info.imageCount;
    // Rounds up to whole pages: 12 cards at 5 per page give 15 slots and 3 pages.
    const long long slotTable = (cards + info.cardsPerPage - 1) / info.cardsPerPage * info.cardsPerPage;
    info.slotCount = static_cast<int>(slotTable);
    info.totalPages = info.slotCount / info.cardsPerPage;

    // Copy c, image i goes to slot c * imageCount + i; slots after the last card keep a default
    // VirtualCard.
    info.slotTable.assign(static_cast<size_t>(info.slotCount), VirtualCard());
    for (int c = 0; c < tableCopies; ++c)
        for (int i = 0; i < info.imageCount; ++i)
            info.slotTable[static_cast<size_t>(c) * info.imageCount + i] = VirtualCard(c, i);

    ApplyPageRange(info, input.limitPages, input.startPage, input.endPage);
    info.cardsToPrint = info.imageCount * info.copies;
    // For the copiesAsJobs example, 1 page * 6 * 3 runs - 12 cards leaves 6 wasted.
    info.cardsWasted = info.totalPages * info.cardsPerPage * info.runs - info.cardsToPrint;
    return info;
}

// With a limit the start is held to 1..totalPages, the end to at most totalPages, an end of 0 or
// below means the last page and an end before the start is raised to it; e.g. 5 pages, start 2,
// end 0, 3 runs gives pages 2 to 5 and 12 pages to print.
void ApplyPageRange(TPrintInfo& info, bool limitPages, double startPage, double endPage) {
    info.startPageValue = startPage;
    info.endPageValue = endPage;
    info.firstPage = 1;
    info.lastPage = info.totalPages;
    if (limitPages) {
        if (info.startPageValue <= 1)
            info.startPageValue = 1;
        if (info.startPageValue > info.totalPages)
            info.startPageValue = info.totalPages;
        if (info.endPageValue > info.totalPages)
            info.endPageValue = info.totalPages;
        info.firstPage = TruncValue(info.startPageValue);
        info.lastPage = info.endPageValue > 0 ? TruncValue(info.endPageValue) : info.totalPages;
        if (info.firstPage > info.lastPage)
            info.lastPage = info.firstPage;
    }
    info.pagesToPrint = (info.lastPage - info.firstPage + 1) * info.runs;
}

std::string PagesToPrintText(int totalPages) {
    return std::to_string(totalPages) + (totalPages == 1 ? " page to print." : " pages to print.");
}

// Counts the cards whose far edge passes the paper plus the slack, e.g. offset 0.5, size 2, pitch
// 2.5, paper 8.5: with 3 cards the last ends at 7.5 and none are off, with 4 the last ends at 10
// and one is off.
int CardsOffPaper(int count, long double offset, long double size, long double pitch, long double paper) {
    // A card ending within a hundredth of a millimetre of the edge still fits.
    const long double slack = 0.01L / 25.4L;
    int off = 0;
    for (int i = 0; i < count; ++i)
        if (offset + i * pitch + size > paper + slack)
            ++off;
    return off;
}

// Columns 1 and rows 2 give "1 column and 2 rows fall off the page"; both zero give an empty text.
std::string OffPageText(int columns, int rows) {
    auto part = [](int n, const char* one, const char* many) {
        return std::to_string(n) + " " + (n == 1 ? one : many);
    };
    std::string text;
    if (columns > 0)
        text = part(columns, "column", "columns");
    if (rows > 0)
        text += (text.empty() ? "" : " and ") + part(rows, "row", "rows");
    if (text.empty())
        return text;
    return text + (columns + rows == 1 ? " falls off the page" : " fall off the page");
}

// Lines holding only white space are not counted.
int CountImageFileLines(const platform::TStrings& lines) {
    int count = 0;
    for (int i = 0; i < lines.Count(); ++i)
        if (!platform::Trim(lines.Get(i)).empty())
            ++count;
    return count;
}

// n counts from zero among the non-blank lines, so n = 0 gives the first; an empty text comes back
// when there are n or fewer.
std::string NthImageFileLine(const platform::TStrings& lines, int n) {
    int count = 0;
    for (int i = 0; i < lines.Count(); ++i) {
        std::string line = platform::Trim(lines.Get(i));
        if (line.empty())
            continue;
        if (++count > n)
            return line;
    }
    return "";
}

TCardSlotKind ClassifyCardSlot(int imageIndex, int imageCount, int lines, int& lineIndex) {
    if (imageIndex < 0 || imageIndex >= imageCount)
        return TCardSlotKind::Blank;
    if (imageIndex < lines) {
        lineIndex = imageIndex;
        return TCardSlotKind::StillImage;
    }
    lineIndex = 0;
    return TCardSlotKind::NoImage;
}

} // namespace app
