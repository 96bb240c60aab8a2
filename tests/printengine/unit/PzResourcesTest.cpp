/*
 * Tests the print engine's resource table and its lists. Pens, brushes and fonts are merged when
 * their values are equal, and each item keeps a reference count stored as text. Pictures are
 * shared when their pixels or bytes are equal, and memos only when they are the same object.
 * Helpers build pens, single-colour images and JPEG bytes, and Counter records OnChange calls.
 * Later tests save single resources and the whole table to streams and read them back: missing
 * keys take defaults, and broken or out-of-range data raises without changing the target. Memo
 * tests install fake services with SetPzMemoServices and reset them to nullptr before returning.
 */
#include "printengine/PzResources.h"

#include "platform/core/Streams.h"
#include "printengine/PzPictures.h"
#include "printengine/PzStream.h"
#include "tests/printengine/FakeMemo.h"
#include "tests/support/TestSupport.h"

#include <QBuffer>
#include <gtest/gtest.h>

using namespace printengine;
using platform::TBrushStyle;
using platform::TPenMode;
using platform::TPenStyle;

namespace {

// Sets width, colour, style and mode explicitly, so two calls with the same arguments give pens
// the table counts as equal; mode takes part in that equality.
std::unique_ptr<TPzPen> NewPen(int width, platform::TColor color, TPenStyle style = TPenStyle::psSolid) {
    auto pen = std::make_unique<TPzPen>();
    pen->SetWidth(width);
    pen->SetColor(color);
    pen->SetStyle(style);
    pen->SetMode(TPenMode::pmCopy);
    return pen;
}

// A single fill colour gives images whose pixels are equal for equal arguments but whose buffers
// are separate, which the picture-sharing tests depend on.
QImage Pixels(int w, int h, QRgb colour) {
    QImage image(w, h, QImage::Format_RGB32);
    image.fill(colour);
    return image;
}

// Encodes at quality 90 into an in-memory buffer, so the result is a complete JPEG file ready for
// TJPEGImage::SetBytes.
QByteArray Jpeg(const QImage& image) {
    QByteArray bytes;
    QBuffer buffer(&bytes);
    buffer.open(QIODevice::WriteOnly);
    image.save(&buffer, "JPEG", 90);
    return bytes;
}

// The hook's lambda captures this, so a Counter must outlive every object whose OnChange it is
// assigned to.
struct Counter {
    int count = 0;
    platform::TObject* sender = nullptr;
    platform::TNotifyEvent Hook() {
        return [this](platform::TObject* s) {
            ++count;
            sender = s;
        };
    }
};

} // namespace

// References are kept as text in References(), so two equal adds read "2". Each DeleteResource
// lowers the count, and only the call that reaches zero removes the pen and its reference entry
// together.
TEST(PzResourceListTest, EqualPensAreStoredOnceAndReleasedWithTheLastReference) {
    TPzResourceTable table;
    auto owned = NewPen(2, platform::clRed);
    TPzPen& pen = *owned;
    TPzPen* first = table.AddPen(pen);
    // The temporary pen is destroyed at the end of this statement; the test still holds because
    // AddPen stores its own copy rather than the argument.
    TPzPen* second = table.AddPen(*NewPen(2, platform::clRed));
    ASSERT_NE(first, &pen) << "the caller's pen is never stored";
    EXPECT_EQ(first, second);
    EXPECT_EQ(table.Pens().Count(), 1);
    EXPECT_EQ(table.Pens().References().Get(0), "2");

    table.Pens().DeleteResource(first);
    ASSERT_EQ(table.Pens().Count(), 1) << "one user still draws with it";
    EXPECT_EQ(table.Pens().References().Get(0), "1");
    EXPECT_EQ(table.Pens().GetPen(0)->GetColor(), platform::clRed);

    table.Pens().DeleteResource(first);
    EXPECT_EQ(table.Pens().Count(), 0);
    EXPECT_EQ(table.Pens().References().Count(), 0);
}

// Four pens differing only in width, style or mode are all kept apart. Brushes differ by style,
// and fonts by a case-sensitive name or by angle, which gives three fonts here.
TEST(PzResourceListTest, EqualityRulesOfPensBrushesAndFonts) {
    TPzResourceTable table;
    table.AddPen(*NewPen(1, 0));
    table.AddPen(*NewPen(2, 0));
    table.AddPen(*NewPen(1, 0, TPenStyle::psDot));
    auto modeOnly = NewPen(1, 0);
    modeOnly->SetMode(TPenMode::pmXor);
    table.AddPen(*modeOnly);
    EXPECT_EQ(table.Pens().Count(), 4);

    TPzBrush solid, hatched;
    solid.SetColor(platform::clBlue);
    hatched.SetColor(platform::clBlue);
    hatched.SetStyle(TBrushStyle::bsCross);
    EXPECT_EQ(table.AddBrush(solid), table.AddBrush(solid));
    EXPECT_NE(table.AddBrush(solid), table.AddBrush(hatched));

    TPzFont arial, lower, turned;
    arial.SetName("Arial");
    lower.SetName("arial");
    turned.SetName("Arial");
    turned.SetAngle(0.5L);
    TPzFont* stored = table.AddFont(arial);
    EXPECT_NE(stored, table.AddFont(lower)) << "names differing in case are two fonts";
    EXPECT_NE(stored, table.AddFont(turned));
    EXPECT_EQ(stored, table.AddFont(arial));
    EXPECT_EQ(table.Fonts().Count(), 3);
    // The lower-case font was the second one stored, so lookup by value finds it at index 1
    // instead of matching "Arial" at index 0.
    EXPECT_EQ(table.Fonts().IndexOf(lower), 1);
}

// Deleting a pen the table does not hold, or nullptr, does nothing. GetPen gives nullptr for -1
// but throws EListError past the end, so the two out-of-range sides behave differently.
TEST(PzResourceListTest, UnknownItemsAndIndexesAreHarmless) {
    TPzResourceTable table;
    TPzPen* stored = table.AddPen(*NewPen(1, 0));
    auto stranger = NewPen(1, 0);
    table.Pens().DeleteResource(stranger.get());
    table.Pens().DeleteResource(nullptr);
    EXPECT_EQ(table.Pens().Count(), 1);
    EXPECT_EQ(table.Pens().GetPen(-1), nullptr);
    EXPECT_EQ(table.Pens().GetPen(0), stored);
    EXPECT_THROW(table.Pens().GetPen(1), platform::EListError);

    // Clear empties the items and their reference texts together.
    table.Clear();
    EXPECT_EQ(table.Pens().Count(), 0);
    EXPECT_EQ(table.Pens().References().Count(), 0);
}

// Bitmaps match on size and pixels: the second 40x30 red image joins the first, while the blue one
// and the 41-pixel-wide one become new items. That leaves three items, with the first one
// referenced twice.
TEST(PzGraphicListTest, IdenticalPicturesAreSharedWithoutCopyingPixels) {
    TPzGraphicList list;
    platform::TBitmap red(Pixels(40, 30, qRgb(255, 0, 0)));
    platform::TBitmap sameRed(Pixels(40, 30, qRgb(255, 0, 0))); // equal pixels, own buffer
    platform::TBitmap blue(Pixels(40, 30, qRgb(0, 0, 255)));
    platform::TBitmap wide(Pixels(41, 30, qRgb(255, 0, 0)));

    platform::TGraphic* stored = list.AddGraphic(red);
    ASSERT_NE(stored, nullptr);
    auto* bitmap = dynamic_cast<platform::TBitmap*>(stored);
    ASSERT_NE(bitmap, nullptr);
    // Equal data pointers show that the stored bitmap shares the caller's pixel buffer instead of
    // holding a deep copy.
    EXPECT_EQ(bitmap->Image().constBits(), red.Image().constBits()) << "the stored copy shares the pixels";

    EXPECT_EQ(list.AddGraphic(sameRed), stored);
    EXPECT_NE(list.AddGraphic(blue), stored);
    EXPECT_NE(list.AddGraphic(wide), stored);
    EXPECT_EQ(list.Count(), 3);
    EXPECT_EQ(list.References().Get(0), "2");

    TJPEGImage jpeg, sameJpeg;
    jpeg.SetBytes(Jpeg(Pixels(40, 30, qRgb(0, 255, 0))));
    sameJpeg.SetBytes(jpeg.Bytes());
    platform::TGraphic* storedJpeg = list.AddGraphic(jpeg);
    EXPECT_EQ(list.AddGraphic(sameJpeg), storedJpeg);
    EXPECT_EQ(TPzGraphicList::GetGraphicType(*storedJpeg), TPzGraphicType::pzJPeg);
    // The same pointer check for the JPEG shows that its byte array is shared rather than copied.
    EXPECT_EQ(static_cast<TJPEGImage*>(storedJpeg)->Bytes().constData(), jpeg.Bytes().constData());
    EXPECT_FALSE(TPzGraphicList::IdenticalGraphics(red, jpeg)) << "a bitmap never equals a JPEG";
}

// With comparison off, the same bitmap added twice becomes two items, each with a reference count
// of 1.
TEST(PzGraphicListTest, CompareOffStoresEveryPicture) {
    TPzGraphicList list;
    list.SetCompareGraphics(false);
    platform::TBitmap bitmap(Pixels(8, 8, qRgb(1, 2, 3)));
    platform::TGraphic* a = list.AddGraphic(bitmap);
    platform::TGraphic* b = list.AddGraphic(bitmap);
    EXPECT_NE(a, b);
    EXPECT_EQ(list.References().Get(0), "1");
    EXPECT_EQ(list.References().Get(1), "1");
}

namespace {
// A graphic that is neither a bitmap nor a JPEG, used to show that AddGraphic refuses kinds it
// does not handle.
class TForeignGraphic : public platform::TGraphic {
public:
    bool Empty() const override { return false; }
    int GetWidth() const override { return 1; }
    int GetHeight() const override { return 1; }
    void Draw(platform::TCanvas&, const platform::TRect&) const override {}
    void LoadFromStream(platform::TStream&) override {}
    void SaveToStream(platform::TStream&) const override {}
    void LoadFromFile(const std::string&) override {}
    std::unique_ptr<platform::TGraphic> Clone() const override { return std::make_unique<TForeignGraphic>(); }
};
} // namespace

// AddGraphic returns nullptr and stores nothing for this kind, yet GetGraphicType still reports
// pzBitmap for it.
TEST(PzGraphicListTest, PicturesOfOtherKindsAreNotStored) {
    TPzGraphicList list;
    TForeignGraphic foreign;
    EXPECT_EQ(list.AddGraphic(foreign), nullptr);
    EXPECT_EQ(list.Count(), 0);
    EXPECT_EQ(TPzGraphicList::GetGraphicType(foreign), TPzGraphicType::pzBitmap);
}

// Bytes() returns exactly what SetBytes received, and the size comes from the JPEG data. Decode
// yields at least 24 bits per pixel, and green is checked within 4 because JPEG compression is
// lossy.
TEST(PzJPEGImageTest, KeepsTheFileBytesAndDecodesAtFullDepth) {
    QImage source = Pixels(16, 12, qRgb(10, 200, 30));
    TJPEGImage jpeg;
    QByteArray bytes = Jpeg(source);
    jpeg.SetBytes(bytes);
    EXPECT_EQ(jpeg.Bytes(), bytes);
    EXPECT_EQ(jpeg.GetWidth(), 16);
    EXPECT_EQ(jpeg.GetHeight(), 12);
    QImage decoded = jpeg.Decode();
    EXPECT_GE(decoded.depth(), 24);
    EXPECT_NEAR(qGreen(decoded.pixel(5, 5)), 200, 4);

    // Data that is not a JPEG throws EInvalidGraphic and leaves the earlier bytes in place.
    EXPECT_THROW(jpeg.SetBytes("not a jpeg"), platform::EInvalidGraphic);
    EXPECT_EQ(jpeg.Bytes(), bytes) << "a refused picture changes nothing";

    // GraphicToJPeg re-encodes a bitmap into a new TJPEGImage with the same width and non-empty
    // bytes.
    auto fromBitmap = GraphicToJPeg(platform::TBitmap(source));
    EXPECT_EQ(fromBitmap->GetWidth(), 16);
    EXPECT_FALSE(fromBitmap->Bytes().isEmpty());
}

// LoadFromFile keeps the file's bytes unchanged. A non-JPEG file and a missing file both raise
// EInvalidGraphic, and after either failure the picture keeps its earlier width of 30.
TEST(PzJPEGImageTest, FilesAreReadWholeAndBadOnesRefused) {
    testsupport::TempDir dir;
    QByteArray bytes = Jpeg(Pixels(30, 20, qRgb(0, 0, 255)));
    testsupport::WriteFile(dir / "card.jpg", bytes.toStdString());
    testsupport::WriteFile(dir / "bad.jpg", "GIF89a....");
    TJPEGImage jpeg;
    jpeg.LoadFromFile((dir / "card.jpg").string());
    EXPECT_EQ(jpeg.Bytes(), bytes);
    EXPECT_EQ(jpeg.GetWidth(), 30);
    EXPECT_THROW(jpeg.LoadFromFile((dir / "bad.jpg").string()), platform::EInvalidGraphic);
    EXPECT_THROW(jpeg.LoadFromFile((dir / "missing.jpg").string()), platform::EInvalidGraphic);
    EXPECT_EQ(jpeg.GetWidth(), 30);

    // A picture cut short still has its header: it is kept and draws what survives.
    TJPEGImage cut;
    // chopped(10) drops the last ten bytes but keeps the header, so the width is still known;
    // Decode may then return either a null image or a 30-pixel-wide one.
    cut.SetBytes(bytes.chopped(10));
    EXPECT_EQ(cut.GetWidth(), 30);
    QImage partial = cut.Decode();
    EXPECT_TRUE(partial.isNull() || partial.width() == 30);
}

// On a fresh pen, setting width 0 and black notify nothing. Only width 3 and the dash style count,
// giving 2, and the sender is the pen itself.
TEST(PzResourceTest, SettersNotifyOnlyOnRealChanges) {
    Counter pens, brushes, fonts;
    TPzPen pen;
    pen.OnChange = pens.Hook();
    pen.SetWidth(0);
    pen.SetWidth(3);
    pen.SetColor(platform::clBlack);
    pen.SetStyle(TPenStyle::psDash);
    EXPECT_EQ(pens.count, 2);
    EXPECT_EQ(pens.sender, &pen);

    TPzBrush brush;
    brush.OnChange = brushes.Hook();
    // A new brush starts clear. A new colour makes it solid and notifies once, while setting the
    // same colour again notifies nothing.
    EXPECT_EQ(brush.GetStyle(), TBrushStyle::bsClear);
    brush.SetColor(platform::clRed);
    EXPECT_EQ(brush.GetStyle(), TBrushStyle::bsSolid) << "a new colour makes the brush solid";
    brush.SetColor(platform::clRed);
    EXPECT_EQ(brushes.count, 1);

    TPzFont font;
    font.OnChange = fonts.Hook();
    // Only two of these four calls notify, and the repeated angle of 90 cannot be one of them
    // because it leaves the value unchanged.
    font.SetSize(12);
    font.SetName("Arial");
    font.SetAngle(90);
    font.SetAngle(90);
    EXPECT_EQ(fonts.count, 2);
    TPzFont copy;
    copy.OnChange = fonts.Hook();
    // Assign copies every property so that Equals holds, but it never fires the target's OnChange.
    copy.Assign(font);
    EXPECT_EQ(fonts.count, 2) << "assigning a font notifies nothing";
    EXPECT_TRUE(copy.Equals(font));
}

// Assign accepts the library's TPen and TFont. A pen assignment fires OnChange once in total, not
// once per property, and a font assignment resets the angle from 45 to 0. Assigning across kinds
// raises EConvertError.
TEST(PzResourceTest, AssignFromClassLibraryToolsAndRefusesOthers) {
    platform::TPen libraryPen;
    libraryPen.SetWidth(4);
    libraryPen.SetColor(platform::clRed);
    libraryPen.SetMode(TPenMode::pmXor);
    TPzPen pen;
    Counter changes;
    pen.OnChange = changes.Hook();
    pen.Assign(libraryPen);
    EXPECT_EQ(pen.GetWidth(), 4);
    EXPECT_EQ(pen.GetMode(), TPenMode::pmXor);
    EXPECT_EQ(changes.count, 1);

    platform::TFont libraryFont;
    libraryFont.SetName("Courier New");
    libraryFont.SetSize(9);
    TPzFont font;
    font.SetAngle(45);
    font.Assign(libraryFont);
    EXPECT_EQ(font.GetName(), "Courier New");
    EXPECT_EQ(font.GetSize(), 9);
    EXPECT_EQ(font.GetAngle(), 0);

    TPzBrush brush;
    EXPECT_THROW(pen.Assign(brush), platform::EConvertError);
    EXPECT_THROW(brush.Assign(pen), platform::EConvertError);
    EXPECT_THROW(font.Assign(pen), platform::EConvertError);
}

// Each resource saves its own value list. They are loaded back in the same order from one stream,
// and loading fires no OnChange.
TEST(PzResourceTest, StreamFormsRoundTripAndMissingKeysTakeTheirDefaults) {
    auto ownedPen = NewPen(3, platform::clNavy, TPenStyle::psDashDot);
    TPzPen& pen = *ownedPen;
    TPzBrush brush;
    brush.SetColor(platform::clLime);
    brush.SetStyle(TBrushStyle::bsDiagCross);
    TPzFont font;
    font.SetName("Times New Roman");
    font.SetSize(14);
    font.SetAngle(-30.25L);
    font.SetStyle({platform::TFontStyle::fsBold, platform::TFontStyle::fsUnderline});

    platform::TMemoryStream stream;
    pen.SaveToStream(stream);
    brush.SaveToStream(stream);
    font.SaveToStream(stream);
    stream.SetPosition(0);
    TPzPen pen2;
    TPzBrush brush2;
    TPzFont font2;
    Counter changes;
    pen2.OnChange = brush2.OnChange = font2.OnChange = changes.Hook();
    pen2.LoadFromStream(stream);
    brush2.LoadFromStream(stream);
    font2.LoadFromStream(stream);
    EXPECT_TRUE(pen2.Equals(pen));
    EXPECT_TRUE(brush2.Equals(brush));
    EXPECT_TRUE(font2.Equals(font));
    EXPECT_EQ(changes.count, 0) << "loading notifies nothing";

    // Three empty value lists stand in the places of a saved pen, brush and font. With no keys,
    // every property falls back to its load default, and these defaults differ from a fresh brush,
    // which starts clear.
    platform::TMemoryStream empty;
    TPzValueList().SaveToStream(empty);
    TPzValueList().SaveToStream(empty);
    TPzValueList().SaveToStream(empty);
    empty.SetPosition(0);
    pen2.LoadFromStream(empty);
    brush2.LoadFromStream(empty);
    font2.LoadFromStream(empty);
    EXPECT_EQ(pen2.GetWidth(), 1);
    EXPECT_EQ(pen2.GetMode(), TPenMode::pmCopy);
    EXPECT_EQ(pen2.GetColor(), 0);
    EXPECT_EQ(brush2.GetColor(), platform::clWhite);
    EXPECT_EQ(brush2.GetStyle(), TBrushStyle::bsSolid);
    EXPECT_EQ(font2.GetColor(), platform::clWhite);
    EXPECT_EQ(font2.GetSize(), 10);
    EXPECT_EQ(font2.GetName(), "Arial");
    EXPECT_EQ(font2.GetCharset(), 1);
}

// Style 99 is outside the pen style range, so loading throws EConvertError, and the pen keeps
// width 2; nothing is applied from a list that fails.
TEST(PzResourceTest, AStyleOutOfRangeInAStreamIsRefused) {
    TPzValueList list;
    list.WriteIntValue("ST", 99);
    platform::TMemoryStream stream;
    list.SaveToStream(stream);
    stream.SetPosition(0);
    auto ownedPen = NewPen(2, platform::clRed);
    TPzPen& pen = *ownedPen;
    EXPECT_THROW(pen.LoadFromStream(stream), platform::EConvertError);
    EXPECT_EQ(pen.GetWidth(), 2);
}

// The text form is colour, width, style and mode as four comma-separated integers, in that order,
// as the parse of "255,3,2,14" shows. Empty text, the wrong field count, a non-number, style 9 or
// mode 16 each throw and leave the pen as it was.
TEST(PzResourceTest, PenTextForm) {
    platform::TPen pen;
    EXPECT_EQ(PenToString(pen), "0,1,0,4");
    PenFromString(pen, "255,3,2,14");
    EXPECT_EQ(pen.GetColor(), platform::clRed);
    EXPECT_EQ(pen.GetWidth(), 3);
    EXPECT_EQ(pen.GetStyle(), TPenStyle::psDot);
    EXPECT_EQ(pen.GetMode(), TPenMode::pmXor);
    for (const char* bad : {"", "1,2,3", "1,2,3,4,5", "a,1,0,4", "0,1,9,4", "0,1,0,16"}) {
        EXPECT_THROW(PenFromString(pen, bad), platform::EConvertError) << bad;
        EXPECT_EQ(PenToString(pen), "255,3,2,14") << bad;
    }
}

using testsupport::TFakeMemo;
using testsupport::TFakeMemoServices;

// AddMemo makes a new control through the installed services and copies the caller's rich text
// into it. Adding the stored control again only raises its count to "2", and IndexOf misses the
// caller because memos match by identity only.
TEST(PzMemoListTest, StoresACopyOfTheRichTextAndCountsTheStoredControl) {
    TFakeMemoServices services;
    SetPzMemoServices(&services);
    TPzCustomMemoList list;
    TFakeMemo caller;
    caller.rtf = "{\\rtf1 hello}";
    platform::TComponent* stored = list.AddMemo(caller);
    ASSERT_NE(stored, nullptr);
    EXPECT_NE(stored, &caller);
    EXPECT_EQ(static_cast<TFakeMemo*>(stored)->rtf, caller.rtf);
    EXPECT_EQ(list.AddMemo(*stored), stored);
    EXPECT_EQ(list.References().Get(0), "2");
    EXPECT_EQ(list.IndexOf(caller), -1) << "memos are the same only by identity";

    // When set, OnNeedRichEdit supplies the new control. The fake services count one adoption of
    // it, and the list grows to two items because the caller is a different object from the stored
    // one.
    list.OnNeedRichEdit = [](platform::TObject*, platform::TComponent*& memo) { memo = new TFakeMemo; };
    list.AddMemo(caller);
    EXPECT_EQ(services.adopted, 1);
    EXPECT_EQ(list.Count(), 2);
    // Resetting the services keeps later tests from reaching this stack object.
    SetPzMemoServices(nullptr);
    EXPECT_EQ(TPzCustomMemoList::GetMemoType(caller), TPzMemoType::pzRichEdit);
}

namespace {
// Returns the whole stream content, whatever the current position.
std::string Text(platform::TMemoryStream& stream) {
    return stream.Bytes();
}
} // namespace

// Each of the five lists writes a four-byte item count of zero, then its reference list as a
// block: a four-byte length of 6 and the text RC=0 with CRLF.
TEST(PzResourceTableStreamTest, EmptyTableIsFiveEmptyListsWithTheirCountBlocks) {
    TPzResourceTable table;
    platform::TMemoryStream stream;
    table.SaveToStream(stream);
    // The explicit length of 10 keeps the embedded zero bytes, which would otherwise end the C
    // string literal early.
    std::string block = std::string(4, '\0') + std::string("\x06\0\0\0RC=0\r\n", 10);
    std::string all;
    for (int i = 0; i < 5; ++i)
        all += block;
    EXPECT_EQ(Text(stream), all);
}

// Equal pens become two items with counts 2 and 1, and the repeated JPEG raises its count to 2.
// Loading replaces whatever the copy held before, and the stream must be read to its end.
TEST(PzResourceTableStreamTest, RoundTripKeepsItemsIndicesAndCounts) {
    TFakeMemoServices services;
    SetPzMemoServices(&services);
    {
        // This scope destroys both tables and the memos they own while the fake services are still
        // installed.
        TPzResourceTable table;
        table.AddPen(*NewPen(1, platform::clRed));
        table.AddPen(*NewPen(1, platform::clRed));
        table.AddPen(*NewPen(3, platform::clBlue, TPenStyle::psDot));
        TPzBrush brush;
        brush.SetColor(platform::clYellow);
        table.AddBrush(brush);
        TPzFont font;
        font.SetName("Courier New");
        font.SetAngle(12.5L);
        table.AddFont(font);
        platform::TBitmap bitmap(Pixels(5, 4, qRgb(1, 2, 3)));
        TJPEGImage jpeg;
        jpeg.SetBytes(Jpeg(Pixels(7, 6, qRgb(9, 9, 9))));
        table.AddGraphic(bitmap);
        table.AddGraphic(jpeg);
        table.AddGraphic(jpeg);
        TFakeMemo memo;
        memo.rtf = "{\\rtf1 card}";
        table.CustomMemos().AddMemo(memo);

        platform::TMemoryStream stream;
        table.SaveToStream(stream);
        stream.SetPosition(0);
        TPzResourceTable copy;
        copy.AddPen(*NewPen(9, platform::clAqua)); // replaced by what is read
        copy.LoadFromStream(stream);
        EXPECT_EQ(stream.Remaining(), 0);

        ASSERT_EQ(copy.Pens().Count(), 2);
        EXPECT_TRUE(copy.Pens().GetPen(0)->Equals(*table.Pens().GetPen(0)));
        EXPECT_TRUE(copy.Pens().GetPen(1)->Equals(*table.Pens().GetPen(1)));
        EXPECT_EQ(copy.Pens().References().GetValue(0), 2);
        EXPECT_EQ(copy.Pens().References().GetValue(1), 1);
        EXPECT_TRUE(copy.Brushes().GetBrush(0)->Equals(brush));
        EXPECT_TRUE(copy.Fonts().GetFont(0)->Equals(font));
        ASSERT_EQ(copy.Graphics().Count(), 2);
        EXPECT_EQ(TPzGraphicList::GetGraphicType(*copy.Graphics().GetGraphic(0)), TPzGraphicType::pzBitmap);
        EXPECT_TRUE(TPzGraphicList::IdenticalGraphics(*copy.Graphics().GetGraphic(0), bitmap));
        EXPECT_TRUE(TPzGraphicList::IdenticalGraphics(*copy.Graphics().GetGraphic(1), jpeg));
        EXPECT_EQ(copy.Graphics().References().GetValue(1), 2);
        ASSERT_EQ(copy.CustomMemos().Count(), 1);
        EXPECT_EQ(static_cast<TFakeMemo*>(copy.CustomMemos().GetMemo(0))->rtf, memo.rtf);
    }
    SetPzMemoServices(nullptr);
}

TEST(PzResourceTableStreamTest, BrokenListsAreRefused) {
    // Builds a picture list by hand: item count 2, then for each item a kind byte, a four-byte
    // absolute end position and its data, and finally an RC block of 2. The second item is a valid
    // 3x3 bitmap of kind 2.
    auto pictureList = [](std::uint8_t kind, std::int32_t end, const std::string& data) {
        platform::TMemoryStream stream;
        TPzWriter writer(stream);
        writer.WriteInteger(2);
        stream.WriteBuffer(&kind, 1);
        writer.WriteInteger(end);
        stream.WriteBuffer(data.data(), std::int64_t(data.size()));
        platform::TBitmap bitmap(Pixels(3, 3, qRgb(5, 5, 5)));
        std::uint8_t bitmapKind = 2;
        stream.WriteBuffer(&bitmapKind, 1);
        // The bitmap's end is unknown until it is written, so a zero is written first and
        // overwritten after seeking back to mark.
        std::int64_t mark = stream.GetPosition();
        writer.WriteInteger(0);
        bitmap.SaveToStream(stream);
        std::int64_t after = stream.GetPosition();
        stream.SetPosition(mark);
        writer.WriteInteger(std::int32_t(after));
        stream.SetPosition(after);
        TPzValueList counts;
        counts.WriteIntValue("RC", 2);
        counts.SaveToStream(stream);
        stream.SetPosition(0);
        return std::make_unique<platform::TMemoryStream>(stream.Bytes());
    };
    // An unknown kind is skipped; the picture after it keeps its index.
    auto unknown = pictureList(7, 4 + 1 + 4 + 3, "xyz");
    TPzGraphicList list;
    list.LoadFromStream(*unknown);
    ASSERT_EQ(list.Count(), 2);
    // The skipped item still takes index 0, as an empty graphic.
    EXPECT_TRUE(list.GetGraphic(0)->Empty());
    EXPECT_EQ(list.GetGraphic(1)->GetWidth(), 3);

    // An end past the stream and an end before the item's own data both throw EReadError.
    auto pastEnd = pictureList(7, 1 << 30, "xyz");
    EXPECT_THROW(list.LoadFromStream(*pastEnd), platform::EReadError);
    auto backwards = pictureList(7, 2, "xyz");
    EXPECT_THROW(list.LoadFromStream(*backwards), platform::EReadError);
    EXPECT_EQ(list.Count(), 2) << "a refused list keeps what it had";

    // A negative item count is refused.
    platform::TMemoryStream negative;
    TPzWriter(negative).WriteInteger(-1);
    negative.SetPosition(0);
    TPzPenList pens;
    EXPECT_THROW(pens.LoadFromStream(negative), platform::EReadError);

    // RC must match the item count read before it; zero items with RC=3 is refused.
    platform::TMemoryStream mismatch;
    TPzWriter(mismatch).WriteInteger(0);
    TPzValueList counts;
    counts.WriteIntValue("RC", 3);
    counts.SaveToStream(mismatch);
    mismatch.SetPosition(0);
    EXPECT_THROW(pens.LoadFromStream(mismatch), platform::EReadError);
}
