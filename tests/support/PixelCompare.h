#pragma once
// How close a drawn picture is to one worked out on its own: the mean
// difference per channel and the share of pixels that are close, since
// resampling moves every pixel a little but a misplaced picture moves many a lot.

#include <QImage>
#include <QPoint>
#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <string>

namespace testsupport {

struct TPixelDifference {
    double meanLevels = 0; // mean absolute difference per channel, in levels of 255
    double closeShare = 0; // share of pixels whose channels all differ by at most `close` levels
    int close = 0;
    int pixels = 0;

    std::string Text() const {
        char text[128];
        std::snprintf(text, sizeof text, "mean %.2f levels, %.2f %% of %d pixels within %d", meanLevels,
                      closeShare * 100, pixels, close);
        return text;
    }
};

// `expected` against the part of `actual` at `at` of the same size; pixels of
// `expected` outside `actual` count as far off.
inline TPixelDifference ComparePixels(const QImage& actual, QPoint at, const QImage& expected, int close) {
    const QImage a = actual.convertToFormat(QImage::Format_RGB888);
    const QImage e = expected.convertToFormat(QImage::Format_RGB888);
    TPixelDifference d;
    d.close = close;
    d.pixels = e.width() * e.height();
    if (d.pixels == 0)
        return d;
    long long sum = 0, near = 0;
    for (int y = 0; y < e.height(); ++y) {
        const int ay = at.y() + y;
        const uchar* want = e.constScanLine(y);
        const uchar* got = ay >= 0 && ay < a.height() ? a.constScanLine(ay) : nullptr;
        for (int x = 0; x < e.width(); ++x) {
            const int ax = at.x() + x;
            if (!got || ax < 0 || ax >= a.width()) {
                sum += 3 * 255;
                continue;
            }
            int worst = 0;
            for (int c = 0; c < 3; ++c) {
                const int diff = std::abs(int(got[3 * ax + c]) - int(want[3 * x + c]));
                sum += diff;
                worst = std::max(worst, diff);
            }
            near += worst <= close;
        }
    }
    d.meanLevels = double(sum) / (3.0 * d.pixels);
    d.closeShare = double(near) / d.pixels;
    return d;
}

} // namespace testsupport
