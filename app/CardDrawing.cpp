/*
 * Works out the geometry of one card without a canvas. The layout rectangle is read in hundredths
 * of a millimetre and shrunk by the margin. The picture is then fitted inside: shrunk with centred
 * bars, cropped in its own pixels, or left stretched. FitCard calls InnerRect first, and the crop
 * fields it sets are picture pixels, not card units.
 */
#include "app/CardDrawing.h"

#include <algorithm>
#include <cmath>

namespace app {

TCardRect CardRectOf(const printengine::TPzValueRect& rect) {
    return {static_cast<long double>(rect.GetValue(1)->GetAsPzUnits()),
            static_cast<long double>(rect.GetValue(2)->GetAsPzUnits()),
            static_cast<long double>(rect.GetValue(3)->GetAsPzUnits()),
            static_cast<long double>(rect.GetValue(4)->GetAsPzUnits())};
}

TCardRect InnerRect(const TCardRect& card, int margin, bool marginAsPercent) {
    TCardRect r = card;
    if (marginAsPercent) {
        // A margin of 10 per cent gives f = 0.05, so a card 1000 wide loses 50 on each side.
        const long double f = margin * 0.01L * 0.5L;
        r.L += card.Width() * f;
        r.R -= card.Width() * f;
        r.T += card.Height() * f;
        r.B -= card.Height() * f;
    } else {
        // The margin is in tenths and the rectangle in hundredths of a millimetre, so a margin of
        // 5 moves each edge by 50.
        const long double d = margin * 10.0L;
        r.L += d;
        r.T += d;
        r.R -= d;
        r.B -= d;
    }
    return r;
}

bool NeedsTurn(int pictureWidth, int pictureHeight, const TCardRect& inner) {
    if (pictureWidth <= 0 || pictureHeight <= 0 || inner.IsEmpty())
        return false;
    // A square counts as landscape on both sides, so a square picture on a square card is not
    // turned.
    return (pictureWidth >= pictureHeight) != (inner.Width() / inner.Height() >= 1.0L);
}

TCardFit FitCard(const TCardFitInput& in) {
    TCardFit fit;
    fit.inner = InnerRect(in.card, in.margin, in.marginAsPercent);
    fit.draw = fit.inner;
    if (fit.inner.IsEmpty())
        return fit;
    const long double w = fit.inner.Width(), h = fit.inner.Height();
    const long double cardAspect = w / h;
    const bool loaded = in.pictureLoaded && in.pictureWidth > 0 && in.pictureHeight > 0;
    fit.drawPicture = loaded;
    if (!loaded || in.resizingMode == rmStretch)
        return fit;
    const int imgW = in.pictureWidth, imgH = in.pictureHeight;
    const long double pictureAspect = static_cast<long double>(imgW) / imgH;
    // For a 200 x 100 card and a 300 x 100 picture, the crop keeps columns 50 to 249 (excess 100),
    // while shrink puts a gap of about 16.7 above and below.
    if (cardAspect < pictureAspect) {
        if (in.resizingMode == rmShrink) {
            const long double gap = (h - w / pictureAspect) / 2;
            fit.draw.T += gap;
            fit.draw.B -= gap;
        } else {
            const long double excess = imgW - imgH * cardAspect;
            fit.crop = true;
            fit.cropX1 = static_cast<int>(std::trunc(excess / 2));
            // The max keeps at least one column when the excess is almost the whole width.
            fit.cropX2 = std::max(fit.cropX1 + 1, static_cast<int>(std::trunc(imgW - excess / 2)));
            fit.cropY2 = imgH;
        }
    } else {
        if (in.resizingMode == rmShrink) {
            const long double gap = (w - h * pictureAspect) / 2;
            fit.draw.L += gap;
            fit.draw.R -= gap;
        } else {
            const long double excess = imgH - imgW / cardAspect;
            fit.crop = true;
            fit.cropY1 = static_cast<int>(std::trunc(excess / 2));
            fit.cropY2 = std::max(fit.cropY1 + 1, static_cast<int>(std::trunc(imgH - excess / 2)));
            fit.cropX2 = imgW;
        }
    }
    return fit;
}

std::array<TCutMark, 8> CutMarks(const TCardRect& c) {
    const long double a = c.Width() / 30, e = c.Height() / 15;
    return {{{c.L, c.T, c.L + a, c.T},
             {c.L, c.B, c.L + a, c.B},
             {c.R, c.T, c.R - a, c.T},
             {c.R, c.B, c.R - a, c.B},
             {c.L, c.T, c.L, c.T + e},
             {c.R, c.T, c.R, c.T + e},
             {c.L, c.B, c.L, c.B - e},
             {c.R, c.B, c.R, c.B - e}}};
}

} // namespace app
