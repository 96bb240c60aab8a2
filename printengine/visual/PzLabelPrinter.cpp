#include "printengine/visual/PzLabelPrinter.h"

namespace printengine {

void WalkLabelGrid(const TPzLabelTemplateInfo& info, TPzLabelDrawOrder order, int count, int startLabel,
                   const TPzLabelGridSteps& steps) {
    const int across = info.GetNumLabelsHorz();
    const int down = info.GetNumLabelsVert();
    if (across <= 0 || down <= 0)
        return;
    const auto in = TPzMeasurement::pzInches;
    const long double width = info.GetLabelWidth(in);
    const long double pitchHorz = info.GetLabelSpacingHorz(in);
    const long double pitchVert = info.GetSpacingVert(in);
    const TPzPoint start = PzPoint(info.GetOffsetX(in), info.GetOffsetY(in));

    TPzPoint cursor = start;
    int col = 1;
    int row = 1;
    int position = 0;
    int drawn = 0;
    while (drawn < count) {
        ++position;
        long double height = info.GetLabelHeight(in);
        long double step = pitchVert;
        if (order == TPzLabelDrawOrder::pzColumns && steps.GetLabelHeight)
            steps.GetLabelHeight(drawn + 1, col, row, height, step);
        bool pageBreak = false;
        if (position >= startLabel) {
            ++drawn;
            if (steps.DrawLabel)
                pageBreak =
                    steps.DrawLabel(drawn, PzRect(cursor.X, cursor.Y, cursor.X + width, cursor.Y + height));
        }
        if ((pageBreak || (col == across && row == down)) && drawn < count) {
            if (steps.NewPage)
                steps.NewPage();
            cursor = start;
            col = 1;
            row = 1;
        } else if (order == TPzLabelDrawOrder::pzRows) {
            cursor.X += pitchHorz;
            if (col == across) {
                cursor.X = start.X;
                cursor.Y += pitchVert;
                col = 1;
                ++row;
            } else {
                ++col;
            }
        } else {
            cursor.Y += step;
            if (row == down) {
                cursor.Y = start.Y;
                cursor.X += pitchHorz;
                ++col;
                row = 1;
            } else {
                ++row;
            }
        }
    }
}

std::vector<TPzLabelPlacement> LayoutLabels(const TPzLabelTemplateInfo& info, TPzLabelDrawOrder order,
                                            int count, int startLabel, const std::set<int>& newPageAfter) {
    std::vector<TPzLabelPlacement> placements;
    int page = 1;
    TPzLabelGridSteps steps;
    steps.DrawLabel = [&](int labelNum, const TPzRect& rect) {
        placements.push_back({labelNum, page, rect});
        return newPageAfter.contains(labelNum);
    };
    steps.NewPage = [&] { ++page; };
    WalkLabelGrid(info, order, count, startLabel, steps);
    return placements;
}

} // namespace printengine
