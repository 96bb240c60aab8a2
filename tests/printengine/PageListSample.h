/*
 * Builds pictures and pages of sample objects for the print engine tests. SamplePixels makes a
 * colour ramp, which SampleJpeg and SampleMetafile turn into a JPEG and a recorded picture.
 * TSampleBuilder makes an object from an id, places it in a grid cell and sets whatever its type
 * accepts, drawing pens, brushes and fonts from the list's resource table. FillSample uses the
 * builder to lay out three pages, then sets the list's header, footer and margins.
 */
#pragma once
// A page list that holds something of everything its file stores: every kind
// of drawing object, pictures of the three stored kinds, rich text, a header
// and footer with tokens, margins, a landscape page and a page without header.
// Objects are put on the pages directly, so building it measures no text.

#include "printengine/PzPageList.h"
#include "printengine/PzPictures.h"

#include <QBuffer>
#include <QImage>
#include <QPainter>
#include <QPicture>

namespace testsupport {

using namespace printengine;

// Red is 40 * x and green 60 * y, each taken modulo 256, with blue fixed at 128; at x = 7 red
// wraps to 280 - 256 = 24, so neighbouring pixels always differ.
inline QImage SamplePixels(int w, int h) {
    QImage image(w, h, QImage::Format_RGB32);
    for (int y = 0; y < h; ++y)
        for (int x = 0; x < w; ++x)
            image.setPixel(x, y, qRgb(40 * x % 256, 60 * y % 256, 128));
    return image;
}

// The 8 x 8 ramp is encoded in memory at quality 90, and those encoded bytes become the JPEG
// picture.
inline std::unique_ptr<TJPEGImage> SampleJpeg() {
    QByteArray bytes;
    QBuffer buffer(&bytes);
    buffer.open(QIODevice::WriteOnly);
    SamplePixels(8, 8).save(&buffer, "JPEG", 90);
    auto jpeg = std::make_unique<TJPEGImage>();
    jpeg->SetBytes(bytes);
    return jpeg;
}

inline std::unique_ptr<TMetafile> SampleMetafile() {
    QPicture picture;
    {
        // The painter lives in its own scope so that recording ends when it is destroyed, before
        // the picture is handed to the metafile.
        QPainter p(&picture);
        p.fillRect(QRect(0, 0, 40, 20), Qt::darkGreen);
        p.fillRect(QRect(10, 5, 10, 10), Qt::yellow);
    }
    auto metafile = std::make_unique<TMetafile>();
    metafile->SetPicture(picture);
    return metafile;
}

// Pens, brushes and fonts come from the table, one counted reference each.
struct TSampleBuilder {
    TPzPageList& List;
    // Initialized from List, so List must stay declared before it.
    TPzResourceTable& Table = List.ResourceTable();
    // Counts calls to Add, so that neighbouring objects get different pens and brushes.
    int Colour = 0;

    TPzPen* Pen(int width) {
        TPzPen pen;
        pen.SetWidth(width);
        // Odd counts give blue and even give maroon; counts divisible by 3 (3, 6, 9 and so on) get
        // a dashed pen.
        pen.SetColor(Colour % 2 ? platform::clBlue : platform::clMaroon);
        pen.SetStyle(Colour % 3 ? platform::TPenStyle::psSolid : platform::TPenStyle::psDash);
        pen.SetMode(platform::TPenMode::pmCopy);
        return Table.AddPen(pen);
    }
    TPzBrush* Brush() {
        TPzBrush brush;
        brush.SetColor(Colour % 2 ? platform::clYellow : platform::clAqua);
        return Table.AddBrush(brush);
    }
    TPzFont* Font() {
        TPzFont font;
        font.SetName("Arial");
        font.SetSize(14);
        font.SetColor(platform::clNavy);
        return Table.AddFont(font);
    }

    // Object `id` placed in the cell `cell` of a 4 x 5 grid of 1.5 x 1.6 inches.
    TPzBaseObject* Add(TPzPage& page, int id, int cell, const platform::TGraphic* picture = nullptr) {
        // Raised before use, so the first object sees 1: a blue, solid pen of width 2.
        ++Colour;
        std::unique_ptr<TPzBaseObject> object = page.CreatePzObject(id);
        // Cell 5 lies in column 1, row 1, so x = 0.8 + 1.7 = 2.5 and y = 1.2 + 1.8 = 3.0, giving
        // the box 2.5 to 3.9 across and 3.0 to 4.2 down.
        const long double x = 0.8L + (cell % 4) * 1.7L, y = 1.2L + (cell / 4) * 1.8L;
        const TPzRect box{x, y, x + 1.4L, y + 1.2L};
        // The casts do not exclude one another: an object takes every setting whose base class it
        // has.
        if (auto* outline = dynamic_cast<TPzOutlineShape*>(object.get()))
            outline->SetPen(Pen(1 + Colour % 3));
        if (auto* solid = dynamic_cast<TPzSolidShape*>(object.get()))
            solid->SetBrush(Brush());
        if (auto* shape = dynamic_cast<TPzBaseSolidShape*>(object.get()))
            shape->SetCoords(TPzMeasurement::pzInches, box);
        if (auto* semi = dynamic_cast<TPzSemiComplexShape*>(object.get())) {
            semi->SetX3(TPzMeasurement::pzInches, 0.3L);
            semi->SetY3(TPzMeasurement::pzInches, 0.2L);
        }
        if (auto* complex = dynamic_cast<TPzComplexShape*>(object.get()))
            complex->SetCoords(TPzMeasurement::pzInches, {box.Left, box.Top, box.Right, box.Bottom, box.Right,
                                                          box.Top, box.Left, box.Bottom});
        if (auto* text = dynamic_cast<TPzBaseTextObject*>(object.get())) {
            text->SetFont(Font());
            text->SetCaption("Page {PAGE} of {NUMPAGES}");
        }
        if (auto* textBox = dynamic_cast<TPzTextBoxObject*>(object.get())) {
            textBox->SetAlignment(TAlignment::taCenter);
            textBox->SetVertAlignment(TPzVertAlignment::pzMiddle);
            textBox->SetPadding(0.05L);
            textBox->SetTextHeight(0.3L);
        }
        if (auto* poly = dynamic_cast<TPzPolyBaseObject*>(object.get()))
            poly->SetPoints(TPzMeasurement::pzInches,
                            {{x, y}, {x + 1.4L, y + 0.3L}, {x + 0.9L, y + 1.2L}, {x + 0.2L, y + 0.9L}});
        // A picture is set only when both the object is a graphic and a picture was passed;
        // otherwise the graphic stays empty.
        if (auto* graphic = dynamic_cast<TPzGraphicObject*>(object.get()); graphic && picture)
            graphic->SetGraphic(picture);
        if (auto* clip = dynamic_cast<TPzBaseClipObject*>(object.get()))
            clip->SetClipCoords({0.3L, 0.3L, 7.5L, 10.9L});
        if (auto* round = dynamic_cast<TPzClipRoundRectObject*>(object.get()))
            round->SetCorner({0.5L, 0.4L});
        object->SetUserId(100 + id);
        // Ownership passes to the page; the pointer returned is the one the page now holds.
        return page.AddObject(std::move(object));
    }
};

// Fills list (which should be fresh) with three pages; memo, when given, is
// the rich text of page 2.
inline void FillSample(TPzPageList& list, platform::TComponent* memo) {
    TSampleBuilder b{list};
    list.ClearPages(true, true);
    TPzPage& one = *list.AddPage();
    // A path around the first shapes, drawn and filled.
    auto* begin = static_cast<TPzPathObject*>(b.Add(one, 8, 0));
    begin->SetPathType(TPzPathObjectType::pzBeginPath);
    b.Add(one, 2, 0);
    auto* end = static_cast<TPzPathObject*>(b.Add(one, 8, 0));
    end->SetPathType(TPzPathObjectType::pzEndPath);
    static_cast<TPzPathObject*>(b.Add(one, 8, 0))->SetPathType(TPzPathObjectType::pzStrokeAndFillPath);
    const platform::TBitmap bitmap(SamplePixels(6, 5));
    // Ids 8 to 12 are skipped because they are placed in their own sequences; each other id goes
    // into the cell of the same number, and only id 13 gets the bitmap.
    for (int id = 0; id <= 19; ++id)
        if (id != 8 && id != 9 && (id < 10 || id > 12))
            b.Add(one, id, id, id == 13 ? &bitmap : nullptr);
    // Clips, each undone, so that the objects after them draw whole.
    for (int id : {10, 11, 12}) {
        b.Add(one, id, 0);
        b.Add(one, 3, 1);
        b.Add(one, 9, 0);
    }
    // Id 1 in the last cell is marked not printable.
    b.Add(one, 1, 19)->SetPrintable(false);

    TPzPage& two = *list.AddPage();
    const auto jpeg = SampleJpeg();
    const auto metafile = SampleMetafile();
    b.Add(two, 13, 8, jpeg.get());
    b.Add(two, 13, 9, metafile.get());
    b.Add(two, 13, 10, jpeg.get()); // the same picture again: stored once
    b.Add(two, 0, 11);
    if (memo) {
        TPzPageRtfInfo& rtf = two.RtfInfo();
        // The memo is registered in the table's custom memos, and the entry returned becomes page
        // two's rich text.
        rtf.SetRichEdit(b.Table.CustomMemos().AddMemo(*memo));
        rtf.Margins().SetAsInchRect({0.8L, 1.0L, 7.0L, 3.0L});
        rtf.SetOffset({0, -1});
    }

    TPzPage& three = *list.AddPage();
    // Page three is landscape and drops the header, so both page settings are stored.
    three.SetOrientation(TPzOrientation::pzLandscape);
    three.SetShowHeader(false);
    b.Add(three, 7, 2);
    b.Add(three, 14, 5);

    TPzHeader& header = list.Header();
    header.SetVisible(true);
    header.CaptionLeft().SetCaption("Cards");
    header.CaptionRight().SetCaption("Page {PAGE} of {NUMPAGES}");
    header.CaptionRight().Font().SetSize(16);
    header.Pen().SetColor(platform::clRed);
    header.Pen().SetWidth(2);
    TPzFooter& footer = list.Footer();
    footer.SetVisible(true);
    footer.SetShowLine(false);
    footer.SetHeight(TPzMeasurement::pzInches, 0.4L);
    footer.CaptionCenter().SetCaption("- {PAGE} -");
    // The footer caption's font gets the bold style.
    footer.CaptionCenter().Font().SetStyle(platform::TFontStyles{platform::TFontStyle::fsBold});
    list.Margins().SetAsInches({0.6L, 0.5L, 0.7L, 0.8L});
    list.Margins().SetClipMargins(true);
    list.Margins().GetPen()->SetColor(platform::clGreen);
    list.SetCurrentPage(1);
}

} // namespace testsupport
