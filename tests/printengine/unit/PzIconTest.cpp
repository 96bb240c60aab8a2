// An icon drawn on a page is kept as a bitmap: drawn over white at its own
// size, its transparent pixels white.

#include "printengine/PzFuncs.h"
#include "printengine/PzObjects.h"
#include "printengine/PzResources.h"

#include <QImage>
#include <gtest/gtest.h>

using namespace printengine;

namespace {

// An 8 by 6 image, fully transparent except one opaque blue pixel at (3, 2), so the bitmap shows
// both the icon's colour and the white behind it.
QImage BlueDot() {
    QImage image(8, 6, QImage::Format_ARGB32);
    image.fill(Qt::transparent);
    image.setPixel(3, 2, qRgba(0, 0, 255, 255));
    return image;
}

} // namespace

TEST(PzIcon, IconToBitmapDrawsTheIconOverWhiteAtItsSize) {
    platform::TIcon icon;
    icon.SetImage(BlueDot());
    std::unique_ptr<platform::TBitmap> bitmap = IconToBitmap(icon);
    ASSERT_EQ(bitmap->GetWidth(), 8);
    ASSERT_EQ(bitmap->GetHeight(), 6);
    // Masking with 0xFFFFFF drops the alpha byte of the QRgb, so only the colour is compared.
    EXPECT_EQ(bitmap->Image().pixel(3, 2) & 0xFFFFFF, 0x0000FFu);
    EXPECT_EQ(bitmap->Image().pixel(0, 0) & 0xFFFFFF, 0xFFFFFFu);
}

TEST(PzIcon, APictureObjectStoresAnIconAsABitmap) {
    TPzResourceTable table;
    TPzGraphicObject object(&table);
    platform::TIcon icon;
    icon.SetImage(BlueDot());
    object.SetGraphic(&icon);
    auto* stored = dynamic_cast<platform::TBitmap*>(object.Graphic());
    ASSERT_NE(stored, nullptr);
    EXPECT_EQ(stored->GetWidth(), 8);
    EXPECT_EQ(stored->Image().pixel(3, 2) & 0xFFFFFF, 0x0000FFu);
    // Setting the icon adds one graphic to the shared resource table.
    EXPECT_EQ(table.Graphics().Count(), 1);
}
