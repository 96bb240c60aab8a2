#pragma once
// Where one card's picture, border and cut marks go: the card's rectangle in
// hundredths of a millimetre made smaller by the margin, then fitted to the
// picture (shrunk and centred, cut to the card's shape, or stretched). Plain
// C++, so the geometry is tested without a canvas.

#include "platform/gui/Graphics.h"
#include "printengine/PzTypes.h"

#include <array>
#include <string>

namespace app {

enum TResizingMode { rmShrink = 0, rmCrop = 1, rmStretch = 2 };

struct TCardRect {
    long double L = 0, T = 0, R = 0, B = 0;
    long double Width() const { return R - L; }
    long double Height() const { return B - T; }
    bool IsEmpty() const { return !(R > L && B > T); }
};

struct TCardFitInput {
    TCardRect card; // whole units
    int margin = 0; // per cent of the card, or tenths of a millimetre
    bool marginAsPercent = true;
    bool pictureLoaded = false;
    int pictureWidth = 0;
    int pictureHeight = 0;
    int resizingMode = rmStretch;
};

struct TCardFit {
    TCardRect inner; // the card less its margin
    TCardRect draw;  // where the picture goes
    // Whether a picture is drawn at all: not when the inner rectangle is empty.
    bool drawPicture = false;
    // The part of the picture to keep, x2 and y2 excluded, when it is to be cut.
    bool crop = false;
    int cropX1 = 0, cropY1 = 0, cropX2 = 0, cropY2 = 0;
};

// A card's rectangle as the layout hands it over, in whole hundredths of a
// millimetre.
TCardRect CardRectOf(const printengine::TPzValueRect& rect);

// The inner rectangle: margin m per cent of the card (half on each side), or m
// tenths of a millimetre on each side.
TCardRect InnerRect(const TCardRect& card, int margin, bool marginAsPercent);

// The fitting of one card. A picture that is not loaded is stretched over the
// inner rectangle (a 320 x 240 stand-in); an empty inner rectangle, or a picture
// without pixels, draws nothing. A cut keeps at least one pixel each way.
TCardFit FitCard(const TCardFitInput& input);

// Whether a picture of that size is to be turned for a card of that inner size:
// when one is landscape (width >= height) and the other is not.
bool NeedsTurn(int pictureWidth, int pictureHeight, const TCardRect& inner);

struct TCutMark {
    long double x1, y1, x2, y2;
};
// The eight ticks on the card's edges, from each corner inwards: horizontal ones
// a thirtieth of the width long, vertical ones a fifteenth of the height.
std::array<TCutMark, 8> CutMarks(const TCardRect& card);

// What a card is drawn on: the preview's recording canvas, in hundredths of a
// millimetre from the paper's corner. Pen and brush changes stay on the canvas.
class TCardSink {
public:
    virtual ~TCardSink() = default;
    virtual platform::TPen& Pen() = 0;
    virtual platform::TBrush& Brush() = 0;
    virtual void Rectangle(long double x1, long double y1, long double x2, long double y2) = 0;
    virtual void Line(long double x1, long double y1, long double x2, long double y2) = 0;
    virtual void StretchDraw(long double x1, long double y1, long double x2, long double y2,
                             const platform::TGraphic& picture) = 0;
    virtual void RotateOut(long double x, long double y, const std::string& text) = 0;
    // Draws on outside the card's shape from here on.
    virtual void RemoveClip() {}
};

} // namespace app
