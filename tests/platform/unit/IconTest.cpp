// Icons: read and written as .ico bytes with their transparency, shared on
// assignment, and refused whole when the bytes are no icon.

#include "platform/gui/Icon.h"
#include "platform/core/Streams.h"

#include <QImage>
#include <gtest/gtest.h>

using namespace platform;

namespace {

// A 16 x 16 icon: a red square on a transparent ground.
QImage RedSquare() {
    QImage image(16, 16, QImage::Format_ARGB32);
    image.fill(Qt::transparent);
    for (int y = 4; y < 12; ++y)
        for (int x = 4; x < 12; ++x)
            image.setPixel(x, y, qRgba(255, 0, 0, 255));
    return image;
}

} // namespace

TEST(Icon, IcoBytesReadBackWithTheirTransparency) {
    TIcon icon;
    icon.SetImage(RedSquare());
    TMemoryStream stream;
    icon.SaveToStream(stream);
    ASSERT_GT(stream.GetSize(), 6);
    EXPECT_EQ(stream.Bytes().substr(0, 4), std::string("\0\0\1\0", 4)); // an icon file's header

    stream.SetPosition(0);
    TIcon read;
    read.LoadFromStream(stream);
    ASSERT_EQ(read.GetWidth(), 16);
    ASSERT_EQ(read.GetHeight(), 16);
    EXPECT_EQ(qAlpha(read.Image().pixel(0, 0)), 0);
    EXPECT_EQ(read.Image().pixel(8, 8), qRgba(255, 0, 0, 255));

    TIcon copy;
    copy.Assign(read);
    EXPECT_EQ(copy.Image().constBits(), read.Image().constBits()) << "assignment shares the pixels";
    TBitmap bitmap(4, 4);
    EXPECT_THROW(copy.Assign(bitmap), EConvertError);
}

TEST(Icon, BytesThatAreNoIconAreRefusedAndTheIconKeepsItsPicture) {
    TIcon icon;
    icon.SetImage(RedSquare());
    TMemoryStream good;
    icon.SaveToStream(good);
    const std::string bytes = good.Bytes();
    for (const std::string& bad :
         {std::string(), std::string("not an icon"), bytes.substr(0, 6), bytes.substr(0, bytes.size() / 2)}) {
        TMemoryStream stream(bad);
        EXPECT_THROW(icon.LoadFromStream(stream), EInvalidGraphic) << bad.size() << " bytes";
        EXPECT_EQ(icon.GetWidth(), 16);
    }
}
