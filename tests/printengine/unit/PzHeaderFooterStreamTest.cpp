// Headers, footers, their captions, a page's rich-text values and reference
// counts: set by name through the published-property registry, written and
// read back on their own, and a broken stream leaves them as they were.

#include "printengine/PzHeaderFooter.h"

#include "platform/core/Streams.h"
#include "platform/core/TypInfo.h"
#include "printengine/PzStream.h"
#include "tests/printengine/FakeMemo.h"

#include <gtest/gtest.h>

#include <functional>

using namespace printengine;

namespace {

// Tests header and footer bands, their captions, a page's rich-text values and a reference-count
// list. Each band property is set by name through the published-property registry, then read back
// both by name and through its accessor, while an OnChange counter checks that the change is
// announced. The stream tests save with Saved, load into a fresh object and compare the bytes.
// They then cut the bytes at every shorter length and require an exception with the target
// unchanged. The rich-text tests install fake memo services for the length of one block and remove
// them after it.
std::string Saved(const TPzHeaderFooter& band) {
    platform::TMemoryStream stream;
    band.SaveToStream(stream);
    return stream.Bytes();
}

TEST(PzHeaderFooterProps, EachPublishedPropertyIsSetAndReadByName) {
    TPzHeader header;
    TPzFooter footer;
    int changes = 0;
    // Both bands share one counter, so each case compares it with the count taken just before its
    // own set, never with zero.
    header.OnChange = footer.OnChange = [&changes](platform::TObject*) { ++changes; };

    // The three caption cases expect the band to take this caption's text and font while
    // GetObjectProp still returns the band's own caption, so setting a caption property copies it
    // rather than adopting the given object.
    TPzHeaderFooterCaption source(nullptr, nullptr);
    source.SetCaption("Page {PAGE}");
    source.Font().SetSize(20);
    platform::TFont font;
    font.SetName("Courier New");
    font.SetSize(9);
    platform::TPen pen;
    pen.SetWidth(3);
    pen.SetColor(platform::clRed);

    const struct {
        const char* name;
        TPzHeaderFooter& band;
        std::function<void(platform::TObject&)> set;
        std::function<bool(platform::TObject&)> holds;
    } cases[] = {
        {"Caption", header,
         [](platform::TObject& o) { platform::SetStrProp(o, "Caption", "Left {NUMPAGES}"); },
         [](platform::TObject& o) {
             // The name is set as "Caption" and read as "caption" (and "captioncenter" further
             // down), so the lookup must ignore case.
             return platform::GetStrProp(o, "caption") == "Left {NUMPAGES}" &&
                    static_cast<TPzHeaderFooterCaption&>(o).GetCaption() == "Left {NUMPAGES}";
         }},
        {"Font", footer, [&](platform::TObject& o) { platform::SetObjectProp(o, "Font", &font); },
         [&](platform::TObject& o) {
             auto& caption = static_cast<TPzHeaderFooterCaption&>(o);
             // Both the address and the value are checked: the band keeps its own font object and
             // copies the given font's name and size into it.
             return platform::GetObjectProp(o, "Font") == &caption.Font() && caption.Font() == font;
         }},
        {"CaptionLeft", header,
         [&](platform::TObject& o) { platform::SetObjectProp(o, "CaptionLeft", &source); },
         [&](platform::TObject&) {
             return header.CaptionLeft().GetCaption() == "Page {PAGE}" &&
                    header.CaptionLeft().Font().GetSize() == 20 &&
                    platform::GetObjectProp(header, "CaptionLeft") == &header.CaptionLeft();
         }},
        {"CaptionCenter", footer,
         [&](platform::TObject& o) { platform::SetObjectProp(o, "CaptionCenter", &source); },
         [&](platform::TObject&) {
             return footer.CaptionCenter().GetCaption() == "Page {PAGE}" &&
                    platform::GetObjectProp(footer, "captioncenter") == &footer.CaptionCenter();
         }},
        {"CaptionRight", header,
         [&](platform::TObject& o) { platform::SetObjectProp(o, "CaptionRight", &source); },
         [&](platform::TObject&) {
             return header.CaptionRight().GetCaption() == "Page {PAGE}" &&
                    platform::GetObjectProp(header, "CaptionRight") == &header.CaptionRight();
         }},
        {"Pen", footer, [&](platform::TObject& o) { platform::SetObjectProp(o, "Pen", &pen); },
         [&](platform::TObject&) {
             // The footer's pen must equal the red, three-wide pen by value but remain the
             // footer's own object.
             return footer.Pen() == pen && platform::GetObjectProp(footer, "Pen") == &footer.Pen();
         }},
        {"ShowLine", header, [](platform::TObject& o) { platform::SetPropFromText(o, "ShowLine", "False"); },
         [&](platform::TObject& o) {
             // ShowLine and Visible go through the text form, so "False" and "True" must be parsed
             // into the bool and formatted back identically.
             return !header.GetShowLine() && platform::GetPropAsText(o, "ShowLine") == "False";
         }},
        {"Visible", footer, [](platform::TObject& o) { platform::SetPropFromText(o, "Visible", "True"); },
         [&](platform::TObject& o) {
             return footer.GetVisible() && platform::GetPropAsText(o, "Visible") == "True";
         }},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        // Caption and Font are properties of a caption, not of a band, so those two cases act on
        // the band's right caption; the other six act on the band itself.
        const bool onCaption = std::string(c.name) == "Caption" || std::string(c.name) == "Font";
        // Both branches are cast to TObject& so the conditional has one type.
        platform::TObject& target = onCaption ? static_cast<platform::TObject&>(c.band.CaptionRight())
                                              : static_cast<platform::TObject&>(c.band);
        // ASSERT ends the test if a name is not published, since the set and the checks after it
        // would mean nothing.
        ASSERT_TRUE(platform::IsPublishedProp(target, c.name));
        const int before = changes;
        c.set(target);
        EXPECT_TRUE(c.holds(target));
        if (std::string(c.name) != "Pen") { // a new pen notifies nobody
            EXPECT_GT(changes, before) << "the page list hears of it";
        }
    }
    // An object of another class changes nothing.
    EXPECT_THROW(platform::SetObjectProp(header, "Pen", &font), platform::EPropertyError);
}

// A header's bytes are loaded into a footer, so both band kinds must share one stream format.
TEST(PzHeaderFooterStream, ABandReadsBackWholeAndABrokenStreamChangesNothing) {
    TPzHeader header;
    header.CaptionLeft().SetCaption("Cards");
    header.CaptionCenter().Font().SetSize(16);
    header.CaptionCenter().Font().SetStyle(platform::TFontStyles{platform::TFontStyle::fsItalic});
    header.CaptionRight().SetCaption("{PAGE} / {NUMPAGES}");
    header.SetVisible(true);
    header.SetShowLine(false);
    header.SetHeight(TPzMeasurement::pzInches, 0.75L);
    header.Pen().SetWidth(4);
    header.Pen().SetColor(platform::clBlue);
    const std::string bytes = Saved(header);

    TPzFooter footer;
    platform::TMemoryStream stream(bytes);
    footer.LoadFromStream(stream);
    // Loading must consume exactly the bytes that were saved, leaving nothing behind for a
    // following reader.
    EXPECT_EQ(stream.Remaining(), 0);
    // Saving again byte for byte covers every field, including the caption texts and the height,
    // which are not checked one by one.
    EXPECT_EQ(Saved(footer), bytes);
    EXPECT_EQ(footer.CaptionCenter().Font().GetSize(), 16);
    EXPECT_TRUE(footer.GetVisible());
    EXPECT_FALSE(footer.GetShowLine());
    EXPECT_EQ(footer.Pen(), header.Pen());

    TPzFooter untouched;
    const std::string before = Saved(untouched);
    // Every proper prefix is tried, from empty to one byte short. Each must throw and leave the
    // footer saving as before, so a load must read everything before it applies anything.
    for (size_t size = 0; size < bytes.size(); ++size) {
        platform::TMemoryStream cut(bytes.substr(0, size));
        EXPECT_THROW(untouched.LoadFromStream(cut), platform::Exception) << size;
        ASSERT_EQ(Saved(untouched), before) << "cut at " << size;
    }
}

TEST(PzHeaderFooterStream, ACaptionReadsItsTextAndFontAlone) {
    TPzHeaderFooterCaption caption(nullptr, nullptr);
    caption.SetCaption("Made {DATE}");
    caption.Font().SetName("Liberation Serif");
    caption.Font().SetSize(30);
    platform::TMemoryStream stream;
    caption.SaveToStream(stream);

    TPzHeaderFooterCaption read(nullptr, nullptr);
    // SaveToStream leaves the position at the end, so the stream is rewound before reading.
    stream.SetPosition(0);
    read.LoadFromStream(stream);
    EXPECT_EQ(read.GetCaption(), "Made {DATE}");
    EXPECT_EQ(read.Font(), caption.Font());
}

TEST(PzPageRtfInfoValues, TheValuesReadBackAndValuesThatCouldNotBeDrawnAreRefused) {
    testsupport::TFakeMemoServices services;
    // The memo services are set process-wide. The inner block destroys the table, the memo and the
    // infos before the services are cleared again.
    SetPzMemoServices(&services);
    {
        TPzResourceTable table;
        testsupport::TFakeMemo memo;
        memo.rtf = "{\\rtf1 x}";
        TPzPageRtfInfo info(&table);
        info.SetRichEdit(table.CustomMemos().AddMemo(memo));
        info.SetOffset({3, 40});
        info.Margins().SetAsInchRect({1, 2, 7.5L, 9});
        info.SetWordWrap(false);
        TPzValueList list;
        info.SaveToValueList(list);
        // Reading 0 rather than the -1 default shows that the key was written and holds the one
        // memo just added.
        EXPECT_EQ(list.ReadIntValue("M", -1), 0);

        TPzPageRtfInfo read(&table);
        read.LoadFromValueList(list);
        EXPECT_EQ(read.GetRichEdit(), info.GetRichEdit());
        EXPECT_EQ(read.GetOffset(), (TPoint{3, 40}));
        EXPECT_TRUE(EqualPzRects(read.Margins().GetAsInchRect(), {1, 2, 7.5L, 9}));
        EXPECT_FALSE(read.GetWordWrap());
        table.CustomMemos().References().IncValueAtIndex(0); // the count a whole list's reader would add

        // Each case replaces one key of an otherwise good list. The load must raise EConvertError
        // while the target still has no rich edit and a zero offset, so the values are checked
        // before any field is set.
        for (const auto& [key, value] : {std::pair{"XY", "-2147483648,0"}, {"MV", "0,0,20000000,1000"}}) {
            TPzValueList bad;
            info.SaveToValueList(bad);
            bad.SetValue(key, value);
            TPzPageRtfInfo target(&table);
            EXPECT_THROW(target.LoadFromValueList(bad), platform::EConvertError) << key;
            EXPECT_EQ(target.GetRichEdit(), nullptr) << key;
            EXPECT_EQ(target.GetOffset(), (TPoint{0, 0})) << key;
        }
        info.SetRichEdit(nullptr);
        read.SetRichEdit(nullptr);
    }
    SetPzMemoServices(nullptr);
}

// LoadFromStream appends to what the list already holds: a list starting with 1 ends as 1, 2, 5.
TEST(PzReferenceListStream, CountsAreAppendedAndALyingBlockAppendsNothing) {
    TPzReferenceList counts;
    counts.AddValue(2);
    counts.AddValue(5);
    platform::TMemoryStream stream;
    counts.SaveToStream(stream);

    TPzReferenceList read;
    read.AddValue(1);
    stream.SetPosition(0);
    read.LoadFromStream(stream);
    ASSERT_EQ(read.Count(), 3);
    EXPECT_EQ(read.GetValue(1), 2);
    EXPECT_EQ(read.GetValue(2), 5);

    // The RC count disagrees with the single RN entry that follows, by claiming more entries or a
    // negative number. Either way the load raises EReadError and appends none of the entries.
    for (const char* lie : {"RC=9", "RC=-1"}) {
        TPzValueList block;
        block.Add(lie);
        block.Add("RN1=3");
        platform::TMemoryStream bad;
        block.SaveToStream(bad);
        bad.SetPosition(0);
        TPzReferenceList target;
        EXPECT_THROW(target.LoadFromStream(bad), platform::EReadError) << lie;
        EXPECT_EQ(target.Count(), 0) << lie;
    }
}

} // namespace
