// Published properties of the storage, its ini data and the recording canvas,
// set and read by name as a property saver line or an object stream reaches them.

#include "storage/Encryptor.h"
#include "storage/IniData.h"
#include "storage/Storage.h"

#include "printengine/PzCanvas.h"
#include "printengine/PzPageList.h"

#include <gtest/gtest.h>

using namespace storage;
using platform::TComponent;
using platform::TObject;

// The form owns all three objects. The ini data and the encryptor get names, so the storage's
// StorageData and Encryptor properties can refer to them by that text.
TEST(PublishedProperties, EachIsSetAndReadByName) {
    TComponent form;
    auto* settings = new TrsStorage(&form);
    auto* ini = new TrsIniData(&form);
    ini->SetName("SettingsIni");
    auto* cipher = new TrsEncryptor(&form);
    cipher->SetName("Cipher");
    printengine::TPzPageList pages;
    printengine::TPzCanvas& canvas = pages.Canvas();

    // Each row names an object, one of its published properties and a text. The text must be
    // accepted and read back unchanged.
    const struct {
        TObject* object;
        const char* property;
        const char* text;
    } cases[] = {
        {settings, "Options", "[soSaveOnClose,soSaveEmptySection]"},
        {settings, "StorageData", "SettingsIni"},
        {settings, "Encryptor", "Cipher"},
        {ini, "CompactOptions", "[coHexStr]"},
        {ini, "Template", "; written by Tessaly\r\n%BODY%\r\n"},
        {ini, "InternalFileLoad", "iflNoRealFile"},
        {&canvas, "CoordsRelativeTo", "pzFromUserMargins"},
        {&canvas, "CompareGraphics", "False"},
    };
    for (const auto& c : cases) {
        // ASSERT rather than EXPECT, so a property that is not published ends the test before
        // anything is set or read by that name.
        ASSERT_TRUE(platform::IsPublishedProp(*c.object, c.property)) << c.property;
        platform::SetPropFromText(*c.object, c.property, c.text);
        EXPECT_EQ(platform::GetPropAsText(*c.object, c.property), c.text) << c.property;
    }
    // The names reach the objects' own state.
    EXPECT_EQ(settings->GetOptions(), unsigned(soSaveOnClose | soSaveEmptySection));
    EXPECT_EQ(settings->GetStorageData(), ini);
    EXPECT_EQ(settings->GetEncryptor(), cipher);
    EXPECT_EQ(ini->GetCompactOptions(), unsigned(coHexStr));
    // The template text holds two lines ending in CR LF. The count of 2 shows that the final line
    // break adds no empty third line.
    EXPECT_EQ(ini->Template().Count(), 2);
    EXPECT_EQ(canvas.GetCoordsRelativeTo(), printengine::TPzCoordsRelative::pzFromUserMargins);
    // CompareGraphics set on the canvas is read from the graphics table of the page list's
    // resources, so the canvas passes it there.
    EXPECT_FALSE(pages.ResourceTable().Graphics().GetCompareGraphics());

    // An empty text clears the Encryptor reference to null instead of looking up an object with no
    // name.
    platform::SetPropFromText(*settings, "Encryptor", "");
    EXPECT_EQ(settings->GetEncryptor(), nullptr);
}
