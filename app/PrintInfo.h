#pragma once
// The card slot table and the print information: the image list, the card grid
// and the printing options turned into counts, a page range and one record per
// card position of the whole job. Plain C++, so it is tested without widgets.

#include "platform/core/StringList.h"

#include <cstdint>
#include <string>
#include <vector>

namespace app {

// One card position of the job. Blank: every index -1.
class VirtualCard {
public:
    VirtualCard() = default;
    VirtualCard(std::int32_t copyIndex, std::int32_t imageIndex)
        : copyIndex(copyIndex), imageIndex(imageIndex) {}
    ~VirtualCard() { copyIndex = imageIndex = extraIndex = -1; }
    VirtualCard(const VirtualCard&) = default;
    VirtualCard& operator=(const VirtualCard&) = default;

    void SetImageIndex(int value) { imageIndex = value; }
    void SetCopyIndex(int value) { copyIndex = value; }
    void SetUsed(std::uint8_t value) { used = value; }
    int GetImageIndex() const { return imageIndex; }
    int GetCopyIndex() const { return copyIndex; }
    bool IsBlank() const { return copyIndex < 0 && imageIndex < 0; }

    std::int32_t copyIndex = -1;  // 0-based copy of the image list
    std::int32_t imageIndex = -1; // 0-based among the non-blank lines of the image list
    std::int32_t extraIndex = -1; // never used
    std::uint8_t used = 0;        // never used
};

// What the recalculation reads from the window's controls.
struct TPrintInfoInput {
    double cardsAcross = 0; // "Count Horiz."
    double cardsDown = 0;   // "Count Vert."
    double copies = 1;
    int imageLines = 0; // non-blank lines of the image list
    bool limitPages = false;
    double startPage = 1; // "Start at Page:"
    double endPage = 0;   // "End at Page:"; 0 prints to the last page
    // "Each copy as dif job": the table holds one copy and the range is printed
    // once per copy, so no sheet mixes copies.
    bool copiesAsJobs = false;
};

// The counts and the table. Slot s holds card n (from 1) of page p (from 1)
// with s = (p - 1) * cardsPerPage + n - 1.
struct TPrintInfo {
    int cardsPerPage = 0;
    int copies = 0;
    int runs = 1;       // times the page range is printed: copies when each copy is a job of its own
    int imageCount = 0; // at least 1: an empty list still fills one card
    int slotCount = 0;  // a whole number of pages
    int totalPages = 0; // pages of the table (of one run)
    int firstPage = 0;
    int lastPage = 0;
    int pagesToPrint = 0; // sheets of all runs
    int cardsToPrint = 0; // pictures x copies, whichever way the copies go
    int cardsWasted = 0;  // blank positions on all sheets of all runs
    // The range spin edits' values after clamping to the job (as given when the
    // range is not limited).
    double startPageValue = 1;
    double endPageValue = 0;
    std::vector<VirtualCard> slotTable;
};

TPrintInfo ComputePrintInfo(const TPrintInfoInput& input);
// Sets the printed range of a computed job: the whole job, or, when limited, the
// start and end values held to the job's pages (an end of 0 meaning the last
// page, an end before the start printing the start page alone).
void ApplyPageRange(TPrintInfo& info, bool limitPages, double startPage, double endPage);

// "3 pages to print.", "1 page to print." or, when nothing prints, "0 pages to print."
std::string PagesToPrintText(int totalPages);

// How many of count cards in a line reach past the paper's edge: card i (from 0)
// spans offset + i * pitch to that plus size; all lengths in inches.
int CardsOffPaper(int count, long double offset, long double size, long double pitch, long double paper);
// "2 columns fall off the page", "1 row falls off the page", "1 column and 2
// rows fall off the page"; empty when nothing does.
std::string OffPageText(int columns, int rows);

// Lines are trimmed (bytes up to the blank); empty ones do not count.
int CountImageFileLines(const platform::TStrings& lines);
// The trimmed (n + 1)-th non-blank line; "" when there are not that many.
std::string NthImageFileLine(const platform::TStrings& lines, int n);

enum class TCardSlotKind { Blank, StillImage, NoImage };

// What a slot's image index stands for, given the image count of the last
// recalculation and the non-blank lines the list holds now. lineIndex is set
// for a still image (the index) and for no image (0).
TCardSlotKind ClassifyCardSlot(int imageIndex, int imageCount, int lines, int& lineIndex);

} // namespace app
