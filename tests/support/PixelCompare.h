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
    // Detail kept: the mean step between neighbouring pixels of `actual` over that
    // of `expected`, each step capped so that fine texture weighs as much as hard
    // edges; well under 1 is a blurred picture, well over 1 a blocky or noisy one.
    double detailRatio = 1;

    std::string Text() const {
        char text[128];
        std::snprintf(text, sizeof text, "mean %.2f levels, %.2f %% of %d pixels within %d, detail %.3f",
                      meanLevels, closeShare * 100, pixels, close, detailRatio);
        return text;
    }
};

inline int Step(uchar a, uchar b) {
    constexpr int cap = 12;
    return std::min(std::abs(int(a) - int(b)), cap);
}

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
    long long sum = 0, near = 0, stepsActual = 0, stepsExpected = 0;
    for (int y = 0; y < e.height(); ++y) {
        const int ay = at.y() + y;
        const uchar* want = e.constScanLine(y);
        const uchar* got = ay >= 0 && ay < a.height() ? a.constScanLine(ay) : nullptr;
        const uchar* gotAbove = got && y > 0 && ay > 0 ? a.constScanLine(ay - 1) : nullptr;
        const uchar* wantAbove = y > 0 ? e.constScanLine(y - 1) : nullptr;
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
                if (x > 0 && ax > 0) {
                    stepsActual += Step(got[3 * ax + c], got[3 * (ax - 1) + c]);
                    stepsExpected += Step(want[3 * x + c], want[3 * (x - 1) + c]);
                }
                if (gotAbove) {
                    stepsActual += Step(got[3 * ax + c], gotAbove[3 * ax + c]);
                    stepsExpected += Step(want[3 * x + c], wantAbove[3 * x + c]);
                }
            }
            near += worst <= close;
        }
    }
    d.meanLevels = double(sum) / (3.0 * d.pixels);
    d.closeShare = double(near) / d.pixels;
    d.detailRatio = stepsExpected > 0 ? double(stepsActual) / double(stepsExpected) : 1;
    return d;
}

} // namespace testsupport
