#pragma once
// The label-sheet layout: walks the grid of a label template over the pages of
// a preview, draws each label's outline for the screen only, clips to the
// label and hands each label to OnDrawLabel.

#include "printengine/PzLabelTemplates.h"
#include "printengine/PzTypes.h"

#include <functional>
#include <set>
#include <vector>

namespace printengine {

// What the grid walk asks of its caller, in drawing order.
struct TPzLabelGridSteps {
    // Asked for each position in pzColumns order only (when set): the height
    // and vertical pitch of label labelNum at (col, row), in inches.
    std::function<void(int labelNum, int col, int row, long double& height, long double& vertPitch)>
        GetLabelHeight;
    // Draws label labelNum (from 1) in rect (inches from the paper's corner);
    // answers whether a new page was asked for after it.
    std::function<bool(int labelNum, const TPzRect& rect)> DrawLabel;
    // Starts the next page.
    std::function<void()> NewPage;
};

// Walks count labels over the template's grid from position startLabel (from
// 1) of the first page. Positions before startLabel are skipped but still
// advance the grid, and past the last cell the page; no page is started after
// the last label. A count of 0 or less across or down is an empty grid:
// nothing is walked.
void WalkLabelGrid(const TPzLabelTemplateInfo& info, TPzLabelDrawOrder order, int count, int startLabel,
                   const TPzLabelGridSteps& steps);

// Where one label went: its number (from 1), its page (1 is the page the walk
// started on) and its rectangle in inches.
struct TPzLabelPlacement {
    int LabelNum = 0;
    int Page = 0;
    TPzRect Rect;
};

// The walk without drawing; newPageAfter holds the label numbers after which
// a new page is asked for.
std::vector<TPzLabelPlacement> LayoutLabels(const TPzLabelTemplateInfo& info, TPzLabelDrawOrder order,
                                            int count, int startLabel,
                                            const std::set<int>& newPageAfter = {});

} // namespace printengine
