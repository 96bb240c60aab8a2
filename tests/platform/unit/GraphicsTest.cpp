// Pens, brushes and fonts tell of real changes only; pictures share pixels.
#include "platform/gui/Graphics.h"
#include "platform/core/Streams.h"
#include "tests/support/TestSupport.h"

#include <functional>
#include <gtest/gtest.h>

using namespace platform;

namespace {

// Counts OnChange calls and checks each one names the object itself.
struct ChangeCounter {
    // Installs the handler on the object. Each call checks that the sender is the object being
    // counted and adds one.
    explicit ChangeCounter(TGraphicsObject& object) : object_(object) {
        object.OnChange = [this](TObject* sender) {
            EXPECT_EQ(sender, &object_);
            ++count;
        };
    }
    TGraphicsObject& object_;
    int count = 0;
};

// One row per property of a pen, brush or font. The name is used as the trace in the loops below.
struct ChangeCase {
    const char* name;
    std::function<std::unique_ptr<TGraphicsObject>()> make;
    std::function<void(TGraphicsObject&)> change; // sets a value it did not have
    std::function<void(TGraphicsObject&)> same;   // sets the value it has
};

// An unchecked downcast. Each row's lambdas cast to the class that the same row's make builds.
template <class T> T& As(TGraphicsObject& o) {
    return static_cast<T&>(o);
}

// Each "same" value is what a fresh object already holds, for instance clBlack for a pen's colour
// and -13 for a font's height, which is size 10 at 96 pixels per inch as worked out in the font
// test below.
const ChangeCase kChangeCases[] = {
    {"pen colour", [] { return std::make_unique<TPen>(); }, [](auto& o) { As<TPen>(o).SetColor(clRed); },
     [](auto& o) { As<TPen>(o).SetColor(clBlack); }},
    {"pen width", [] { return std::make_unique<TPen>(); }, [](auto& o) { As<TPen>(o).SetWidth(3); },
     [](auto& o) { As<TPen>(o).SetWidth(1); }},
    {"pen style", [] { return std::make_unique<TPen>(); },
     [](auto& o) { As<TPen>(o).SetStyle(TPenStyle::psDot); },
     [](auto& o) { As<TPen>(o).SetStyle(TPenStyle::psSolid); }},
    {"pen mode", [] { return std::make_unique<TPen>(); },
     [](auto& o) { As<TPen>(o).SetMode(TPenMode::pmXor); },
     [](auto& o) { As<TPen>(o).SetMode(TPenMode::pmCopy); }},
    {"brush colour", [] { return std::make_unique<TBrush>(); },
     [](auto& o) { As<TBrush>(o).SetColor(clRed); }, [](auto& o) { As<TBrush>(o).SetColor(clWhite); }},
    {"brush style", [] { return std::make_unique<TBrush>(); },
     [](auto& o) { As<TBrush>(o).SetStyle(TBrushStyle::bsCross); },
     [](auto& o) { As<TBrush>(o).SetStyle(TBrushStyle::bsSolid); }},
    {"font name", [] { return std::make_unique<TFont>(); },
     [](auto& o) { As<TFont>(o).SetName("Courier New"); }, [](auto& o) { As<TFont>(o).SetName("Arial"); }},
    {"font size", [] { return std::make_unique<TFont>(); }, [](auto& o) { As<TFont>(o).SetSize(12); },
     [](auto& o) { As<TFont>(o).SetSize(10); }},
    {"font height", [] { return std::make_unique<TFont>(); }, [](auto& o) { As<TFont>(o).SetHeight(20); },
     [](auto& o) { As<TFont>(o).SetHeight(-13); }},
    {"font style", [] { return std::make_unique<TFont>(); },
     [](auto& o) { As<TFont>(o).SetStyle({TFontStyle::fsBold}); },
     [](auto& o) { As<TFont>(o).SetStyle({}); }},
    {"font colour", [] { return std::make_unique<TFont>(); }, [](auto& o) { As<TFont>(o).SetColor(clRed); },
     [](auto& o) { As<TFont>(o).SetColor(clWindowText); }},
    {"font charset", [] { return std::make_unique<TFont>(); },
     [](auto& o) { As<TFont>(o).SetCharset(ANSI_CHARSET); },
     [](auto& o) { As<TFont>(o).SetCharset(DEFAULT_CHARSET); }},
    {"font pitch", [] { return std::make_unique<TFont>(); },
     [](auto& o) { As<TFont>(o).SetPitch(TFontPitch::fpFixed); },
     [](auto& o) { As<TFont>(o).SetPitch(TFontPitch::fpDefault); }},
    {"font orientation", [] { return std::make_unique<TFont>(); },
     [](auto& o) { As<TFont>(o).SetOrientation(900); }, [](auto& o) { As<TFont>(o).SetOrientation(0); }},
};

} // namespace

TEST(GraphicsObjects, OnChangeFiresOnceForARealChangeOnly) {
    for (const ChangeCase& c : kChangeCases) {
        SCOPED_TRACE(c.name);
        auto object = c.make();
        ChangeCounter counter(*object);
        // Setting the value already held gives no call, a new value gives one, and setting that
        // new value again gives none.
        c.same(*object);
        EXPECT_EQ(counter.count, 0);
        c.change(*object);
        EXPECT_EQ(counter.count, 1);
        c.change(*object);
        EXPECT_EQ(counter.count, 1);
    }
}

TEST(GraphicsObjects, AssignFromTheSameClassAlwaysNotifiesAndCopies) {
    for (const ChangeCase& c : kChangeCases) {
        SCOPED_TRACE(c.name);
        auto source = c.make();
        auto target = c.make();
        ChangeCounter counter(*target);
        // Unlike the setters, Assign notifies even when every value already matches.
        target->Assign(*source); // equal already
        EXPECT_EQ(counter.count, 1);
        c.change(*source);
        target->Assign(*source);
        EXPECT_EQ(counter.count, 2);
        // The target now holds the value Assign copied, so change() sets nothing new and the count
        // stays 2. This is how the test sees that the copy happened.
        c.change(*target); // it has the value now
        EXPECT_EQ(counter.count, 2);
    }
}

TEST(GraphicsObjects, AssignFromAForeignClassIsAnAssignmentError) {
    TPen pen;
    TBrush brush;
    TFont font;
    ChangeCounter penCounter(pen), brushCounter(brush), fontCounter(font);
    // Each pair crosses classes, and none of the three objects notifies, as the sum of the counts
    // below shows.
    EXPECT_THROW(pen.Assign(brush), EConvertError);
    EXPECT_THROW(brush.Assign(font), EConvertError);
    EXPECT_THROW(font.Assign(pen), EConvertError);
    try {
        pen.Assign(font);
    } catch (const EConvertError& e) {
        // The message names the source class first, then the target.
        EXPECT_STREQ(e.what(), "Cannot assign a TFont to a TPen");
    }
    EXPECT_EQ(penCounter.count + brushCounter.count + fontCounter.count, 0);
}

TEST(GraphicsObjects, AClearBrushGivenAColourBecomesSolid) {
    TBrush brush;
    brush.SetStyle(TBrushStyle::bsClear);
    ChangeCounter counter(brush);
    // Even setting the same colour again switches a clear brush to solid, with one notification
    // for the switch.
    brush.SetColor(brush.GetColor()); // the same colour still means "fill"
    EXPECT_EQ(brush.GetStyle(), TBrushStyle::bsSolid);
    EXPECT_EQ(counter.count, 1);
}

TEST(Fonts, SizeAndHeightFollowTheResolution) {
    struct Case {
        int ppi;
        int size;
        int height;
    };
    // Every row fits height = -(size * ppi / 72) rounded to nearest. For example, 10 * 96 / 72 =
    // 13.3 gives -13, 8 * 96 / 72 = 10.7 gives -11, and 9 * 300 / 72 = 37.5 gives -38.
    const Case cases[] = {{96, 10, -13}, {96, 8, -11}, {600, 10, -83}, {7200, 10, -1000}, {300, 9, -38}};
    for (const Case& c : cases) {
        TFont font;
        font.SetPixelsPerInch(c.ppi);
        font.SetSize(c.size);
        EXPECT_EQ(font.GetHeight(), c.height) << c.ppi << " " << c.size;
        // The size reads back as set, even where the height was rounded.
        EXPECT_EQ(font.GetSize(), c.size) << c.ppi << " " << c.size;
    }
    // A positive height is a cell height; its size reads negative.
    TFont cell;
    cell.SetHeight(20);
    // At 96 pixels per inch, 20 pixels make 20 * 72 / 96 = 15 points, which reads back as -15.
    EXPECT_EQ(cell.GetSize(), -15);
}

TEST(Fonts, AssignAcrossResolutionsKeepsThePointSize) {
    TFont screen;
    screen.SetSize(12);
    screen.SetStyle({TFontStyle::fsBold, TFontStyle::fsUnderline});
    screen.SetOrientation(450);
    TFont printer;
    printer.SetPixelsPerInch(600);
    // Assign carries the point size, not the pixel height. 12 points at 600 pixels per inch is 12
    // * 600 / 72 = 100 pixels, where the screen font's height is -16.
    printer.Assign(screen);
    EXPECT_EQ(printer.GetSize(), 12);
    EXPECT_EQ(printer.GetHeight(), -100);
    EXPECT_EQ(printer.GetStyle(), (TFontStyles{TFontStyle::fsBold, TFontStyle::fsUnderline}));
    EXPECT_EQ(printer.GetOrientation(), 450);

    TFont other;
    other.SetHeight(-7);
    TFont same;
    // At the same resolution the height -7 comes across as it is.
    same.Assign(other);
    EXPECT_EQ(same.GetHeight(), -7);
}

TEST(Pictures, AssignedPicturesShareOnePixelBuffer) {
    TBitmap source(400, 300);
    std::vector<std::unique_ptr<TPicture>> pictures;
    for (int i = 0; i < 50; ++i) {
        pictures.push_back(std::make_unique<TPicture>());
        // Fifty pictures, each assigned the same 400 x 300 bitmap.
        pictures.back()->Assign(source);
    }
    TBitmap copy;
    copy.Assign(*pictures.back());
    // Equal constBits pointers mean one shared pixel buffer, not equal copies.
    const uchar* bits = source.Image().constBits();
    for (const auto& picture : pictures)
        EXPECT_EQ(static_cast<TBitmap*>(picture->GetGraphic())->Image().constBits(), bits);
    EXPECT_EQ(copy.Image().constBits(), bits);
    EXPECT_EQ(pictures[0]->GetWidth(), 400);
    EXPECT_EQ(pictures[0]->GetHeight(), 300);

    // Changing one copy leaves the others as they were.
    copy.SetPixelFormat(TPixelFormat::pf8bit);
    // The source keeps 32 bits, so the format change went into the copy's own buffer and not
    // through the shared one.
    EXPECT_EQ(source.GetPixelFormat(), TPixelFormat::pf32bit);
    EXPECT_EQ(copy.GetPixelFormat(), TPixelFormat::pf8bit);
}

TEST(Pictures, PictureTellsOfChangesToItsGraphic) {
    TPicture picture;
    int changes = 0;
    picture.OnChange = [&](TObject* sender) {
        EXPECT_EQ(sender, &picture);
        ++changes;
    };
    // Bitmap() makes a bitmap on first use, which is one notification, and sizing it is a second.
    // Both name the picture as the sender.
    picture.Bitmap().SetSize(10, 10);
    EXPECT_EQ(changes, 2); // a bitmap made, then sized
    EXPECT_THROW(picture.Assign(TPen()), EConvertError);
}

TEST(Pictures, BitmapStreamsAsBmpBytesThatCarryTheirOwnLength) {
    QImage image(3, 2, QImage::Format_RGB888);
    image.fill(Qt::blue);
    image.setPixel(0, 0, qRgb(255, 0, 0));
    TBitmap bitmap(image);
    TMemoryStream stream;
    bitmap.SaveToStream(stream);
    // Four bytes after the picture check that loading stops at the picture's own end.
    stream.WriteBuffer("tail", 4); // something after the picture
    EXPECT_EQ(stream.Bytes().substr(0, 2), "BM");

    stream.SetPosition(0);
    TBitmap read;
    read.LoadFromStream(stream);
    EXPECT_EQ(read.GetWidth(), 3);
    EXPECT_EQ(read.GetHeight(), 2);
    // The mask drops the alpha byte, leaving red at the corner and blue elsewhere.
    EXPECT_EQ(read.Image().pixel(0, 0) & 0xFFFFFF, 0xFF0000u);
    EXPECT_EQ(read.Image().pixel(2, 1) & 0xFFFFFF, 0x0000FFu);
    // Only the four tail bytes are left after loading.
    EXPECT_EQ(stream.Remaining(), 4);
}

TEST(Pictures, DamagedBmpBytesAreRefusedAndChangeNothing) {
    TBitmap bitmap(5, 5);
    TMemoryStream good;
    bitmap.SaveToStream(good);
    std::string bytes = good.Bytes();

    TMemoryStream shortStream(bytes.substr(0, bytes.size() - 10));
    TMemoryStream notBmp("XX" + bytes.substr(2));
    std::string garbage = bytes;
    std::fill(garbage.begin() + 14, garbage.end(), '\xFF');
    TMemoryStream badHeader(garbage);
    TMemoryStream empty;
    // A header claiming four million rows in its few bytes: the reader would
    // fill a 100 MB picture from nothing.
    std::string tall = bytes;
    // Only these three bytes differ from the good picture, so the size claim alone is what gets
    // refused.
    tall[22] = '\x05';
    tall[23] = '\x00';
    tall[24] = '\x40';
    TMemoryStream tallStream(tall);
    // Five streams: cut 10 bytes short, first two bytes replaced, every byte from offset 14 on set
    // to 0xFF, empty, and the tall header.
    for (TMemoryStream* s : {&shortStream, &notBmp, &badHeader, &empty, &tallStream}) {
        TBitmap target(2, 2);
        EXPECT_ANY_THROW(target.LoadFromStream(*s));
        // A fresh 2 x 2 target is still 2 wide after the throw, so a failed load leaves it
        // untouched.
        EXPECT_EQ(target.GetWidth(), 2);
    }
}

TEST(Pictures, LoadFromFileReadsWhatQtReadsAndRefusesTheRest) {
    testsupport::TempDir dir;
    QImage image(7, 5, QImage::Format_RGB32);
    image.fill(Qt::green);
    ASSERT_TRUE(image.save(QString::fromStdString((dir / "green.png").string())));
    testsupport::WriteFile(dir / "fake.png", "not a picture");

    TPicture picture;
    // A PNG that Qt wrote loads at its 7 x 5 size.
    picture.LoadFromFile((dir / "green.png").string());
    EXPECT_EQ(picture.GetWidth(), 7);
    EXPECT_EQ(picture.GetHeight(), 5);
    for (const char* name : {"fake.png", "missing.png"}) {
        // A file that is not a picture and a file that does not exist both throw EInvalidGraphic,
        // and the picture keeps the 7 x 5 it had.
        EXPECT_THROW(picture.LoadFromFile((dir / name).string()), EInvalidGraphic) << name;
        EXPECT_EQ(picture.GetWidth(), 7) << name;
    }
}
