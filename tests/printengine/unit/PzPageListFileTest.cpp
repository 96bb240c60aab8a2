// Page list files read back whole, and broken ones refused or partly skipped
// without harm. Runs under the sanitizers in CI, so every offset a file can be
// cut at and every lying count is read here.

#include "printengine/PzPageList.h"

#include "platform/core/Streams.h"
#include "platform/gui/Printers.h"
#include "tests/platform/unit/PrintFakeBackend.h"
#include "tests/printengine/FakeMemo.h"
#include "tests/printengine/PageListSample.h"

#include <gtest/gtest.h>

#include <map>

using namespace printengine;

namespace {

using testsupport::TFakeMemo;
using testsupport::TFakeMemoServices;

std::string Save(TPzPageList& list) {
    platform::TMemoryStream stream;
    list.SaveToStream(stream);
    return stream.Bytes();
}

// True when loaded, false when refused; errors are raised.
bool Load(TPzPageList& list, const std::string& bytes) {
    platform::TMemoryStream stream(bytes);
    return list.LoadFromStream(stream);
}

// The same number of bytes, so every block's count stays right.
std::string Replaced(std::string bytes, const std::string& from, const std::string& to, size_t nth = 0) {
    EXPECT_EQ(from.size(), to.size());
    size_t at = bytes.find(from);
    for (size_t i = 0; i < nth && at != std::string::npos; ++i)
        at = bytes.find(from, at + 1);
    EXPECT_NE(at, std::string::npos) << from;
    if (at != std::string::npos)
        bytes.replace(at, from.size(), to);
    return bytes;
}

void PutInt(std::string& bytes, size_t at, std::int32_t value) {
    for (int i = 0; i < 4; ++i)
        bytes[at + i] = static_cast<char>(static_cast<std::uint32_t>(value) >> (8 * i));
}

int CountOf(TPzResourceList& list, const platform::TObject* item) {
    return list.References().GetValue(list.IndexOfItem(item));
}

class PzPageListFileTest : public testing::Test {
protected:
    void SetUp() override {
        previous = platform::SetPrinterObject(
            std::make_unique<platform::TPrinter>(std::make_shared<testsupport::TFakePrintBackend>()));
        SetPzMemoServices(&services);
        memo.rtf = "{\\rtf1 Rich {\\b text}\\par}";
        testsupport::FillSample(sample, &memo);
        bytes = Save(sample);
    }
    void TearDown() override {
        SetPzMemoServices(nullptr);
        platform::SetPrinterObject(std::move(previous));
    }

    std::unique_ptr<platform::TPrinter> previous;
    TFakeMemoServices services;
    TFakeMemo memo;
    TPzPageList sample;
    std::string bytes;
};

} // namespace

TEST_F(PzPageListFileTest, AReadListWritesTheSameBytesAndCountsTheReferencesItHolds) {
    TPzPageList copy;
    copy.ResourceTable().AddPen(TPzPen()); // replaced by what is read
    copy.AddPage();
    std::map<std::string, int> fired;
    copy.OnClear = [&fired](platform::TObject*) { ++fired["clear"]; };
    copy.OnNewPage = [&fired](platform::TObject*) { ++fired["new page"]; };
    copy.OnPageCountChanged = [&fired](platform::TObject*) { ++fired["count"]; };
    copy.OnPageNumChanged = [&fired](platform::TObject*) { ++fired["number"]; };
    ASSERT_TRUE(Load(copy, bytes));
    EXPECT_EQ(fired, (std::map<std::string, int>{{"clear", 1}, {"count", 1}, {"number", 1}}))
        << "read pages are no new pages: nobody draws headers onto them twice";
    EXPECT_EQ(Save(copy), bytes);
    ASSERT_EQ(copy.Count(), 3);
    EXPECT_EQ(copy.GetCurrentPage(), 1);
    EXPECT_EQ(copy.GetPage(3)->GetOrientation(), TPzOrientation::pzLandscape);
    EXPECT_FALSE(copy.GetPage(3)->GetShowHeader());
    EXPECT_EQ(copy.GetPage(1)->GetPzObject(copy.GetPage(1)->GetCount() - 1)->GetPrintable(), false);
    EXPECT_EQ(copy.Footer().CaptionCenter().GetCaption(), "- {PAGE} -");
    EXPECT_TRUE(copy.Margins().GetClipMargins());
    ASSERT_NE(copy.GetPage(2)->RtfInfo().GetRichEdit(), nullptr);
    EXPECT_EQ(static_cast<TFakeMemo*>(copy.GetPage(2)->RtfInfo().GetRichEdit())->rtf, memo.rtf);

    // Every stored item counts exactly the objects that use it.
    TPzResourceTable& table = copy.ResourceTable();
    std::map<const platform::TObject*, int> uses;
    for (int n = 1; n <= copy.Count(); ++n)
        for (int i = 0; i < copy.GetPage(n)->GetCount(); ++i) {
            TPzBaseObject* object = copy.GetPage(n)->GetPzObject(i);
            if (auto* shape = dynamic_cast<TPzOutlineShape*>(object))
                ++uses[shape->Pen()];
            if (auto* picture = dynamic_cast<TPzGraphicObject*>(object))
                ++uses[picture->Graphic()];
        }
    for (int i = 0; i < table.Pens().Count(); ++i)
        EXPECT_EQ(table.Pens().References().GetValue(i), uses[table.Pens().GetPen(i)]) << "pen " << i;
    ASSERT_EQ(table.Graphics().Count(), 3);
    for (int i = 0; i < 3; ++i)
        EXPECT_EQ(table.Graphics().References().GetValue(i), uses[table.Graphics().GetGraphic(i)]);
    EXPECT_EQ(CountOf(table.CustomMemos(), copy.GetPage(2)->RtfInfo().GetRichEdit()), 1);
}

TEST_F(PzPageListFileTest, CountsInTheFileAreNotTrusted) {
    // The file says the first pen is used once; more objects use it. The pens'
    // counts are the third count block (after brushes and fonts).
    std::string text = bytes;
    size_t counts = 0;
    for (int i = 0; i < 3; ++i)
        counts = text.find("RC=", counts + 1);
    const size_t rn1 = text.find("RN1=", counts);
    ASSERT_NE(rn1, std::string::npos);
    ASSERT_EQ(text[rn1 + 5], '\r') << "a one-digit count";
    ASSERT_NE(text[rn1 + 4], '1');
    text[rn1 + 4] = '1';
    TPzPageList copy;
    ASSERT_TRUE(Load(copy, text));
    TPzPenList& pens = copy.ResourceTable().Pens();
    TPzPen* first = pens.GetPen(0);
    std::vector<TPzOutlineShape*> users;
    for (int n = 1; n <= copy.Count(); ++n)
        for (int i = 0; i < copy.GetPage(n)->GetCount(); ++i)
            if (auto* shape = dynamic_cast<TPzOutlineShape*>(copy.GetPage(n)->GetPzObject(i));
                shape && shape->Pen() == first)
                users.push_back(shape);
    ASSERT_GE(users.size(), 2u);
    // Giving all but one user another pen leaves the pen stored for the last.
    TPzPen other;
    other.SetWidth(9);
    for (size_t i = 1; i < users.size(); ++i)
        users[i]->SetPen(&other);
    ASSERT_GE(pens.IndexOfItem(first), 0);
    EXPECT_EQ(CountOf(pens, first), 1);
}

TEST_F(PzPageListFileTest, AFileCutAnywhereIsRefusedAndTheListStaysAsItWas) {
    TPzPageList target;
    target.AddPage();
    TPzPen pen;
    pen.SetWidth(2);
    auto rect = target.GetPage(1)->CreatePzObject(2);
    static_cast<TPzOutlineShape&>(*rect).SetPen(target.ResourceTable().AddPen(pen));
    target.GetPage(1)->AddObject(std::move(rect));
    const std::string before = Save(target);
    int events = 0;
    target.OnPageCountChanged = [&events](platform::TObject*) { ++events; };
    target.OnPageContentChanged = [&events](platform::TObject*) { ++events; };

    ASSERT_GT(bytes.size(), 1000u);
    for (size_t cut = 0; cut < bytes.size(); ++cut) {
        platform::TMemoryStream stream(bytes.substr(0, cut));
        EXPECT_THROW(target.LoadFromStream(stream), platform::Exception) << "cut at " << cut;
        if (Save(target) != before) {
            ADD_FAILURE() << "changed by a file cut at " << cut;
            break;
        }
    }
    EXPECT_EQ(events, 0);
    EXPECT_FALSE(target.GetUpdating());
}

TEST_F(PzPageListFileTest, LyingCountsAndValuesAreRefused) {
    // A cut-off picture: its end position outside the stream.
    const size_t bitmap = bytes.find("BM");
    ASSERT_NE(bitmap, std::string::npos);
    std::string pastEnd = bytes, backwards = bytes, negativeCount = bytes, hugeCount = bytes;
    PutInt(pastEnd, bitmap - 4, static_cast<std::int32_t>(bytes.size() + 10));
    PutInt(backwards, bitmap - 4, static_cast<std::int32_t>(bitmap - 20));
    // The brush count follows the list block.
    const size_t brushes =
        4 + static_cast<unsigned char>(bytes[0]) + 256 * static_cast<unsigned char>(bytes[1]);
    PutInt(negativeCount, brushes, -1);
    PutInt(hugeCount, brushes, 0x7fffffff);
    const struct {
        const char* what;
        std::string file;
    } cases[] = {
        {"more pages than bytes", Replaced(bytes, "NP=3\r\n", "NP=9\r\n")},
        {"negative page count", Replaced(bytes, "NP=3\r\n", "NP=-1\n")},
        {"more objects than bytes", Replaced(bytes, "NO=2\r\n", "NO=7\r\n")},
        {"orientation 7", Replaced(bytes, "\r\nO=1\r\n", "\r\nO=7\r\n")},
        {"no page width", Replaced(bytes, "PW=8.268", "PW=0.000")},
        {"negative page height", Replaced(bytes, "PH=8.268", "PH=-8.26")},
        {"path type 9", Replaced(bytes, "PT=0", "PT=9")},
        {"picture past the end", pastEnd},
        {"picture ending before it starts", backwards},
        {"a count block of another size", Replaced(bytes, "RC=3", "RC=4")},
        {"negative brush count", negativeCount},
        {"brush count past the end", hugeCount},
    };
    for (const auto& c : cases) {
        TPzPageList target;
        target.AddPage();
        const std::string before = Save(target);
        platform::TMemoryStream stream(c.file);
        EXPECT_THROW(target.LoadFromStream(stream), platform::Exception) << c.what;
        EXPECT_EQ(Save(target), before) << c.what;
    }
}

TEST_F(PzPageListFileTest, UnknownObjectsPicturesAndIndicesAreSkipped) {
    // The first rectangle's id, before its block of two empty lines.
    std::string unknownObject = bytes;
    const size_t block = unknownObject.find("\r\n\r\nID=2\r\n");
    ASSERT_NE(block, std::string::npos);
    PutInt(unknownObject, block - 8, 77);
    // The bitmap's kind byte, before its end position.
    std::string unknownPicture = bytes;
    unknownPicture[bytes.find("BM") - 5] = 9;

    TPzPageList copy;
    ASSERT_TRUE(Load(copy, unknownObject));
    EXPECT_EQ(copy.GetPage(1)->GetCount(), sample.GetPage(1)->GetCount() - 1);
    EXPECT_EQ(copy.GetPage(2)->GetCount(), sample.GetPage(2)->GetCount());

    ASSERT_TRUE(Load(copy, unknownPicture));
    EXPECT_EQ(copy.ResourceTable().Graphics().Count(), 2) << "the unknown picture is not kept";
    int withoutPicture = 0;
    for (int i = 0; i < copy.GetPage(1)->GetCount(); ++i)
        if (auto* picture = dynamic_cast<TPzGraphicObject*>(copy.GetPage(1)->GetPzObject(i)))
            withoutPicture += picture->Graphic() == nullptr;
    EXPECT_EQ(withoutPicture, 1);

    // Indices past the lists read as none.
    const std::string badIndices =
        Replaced(Replaced(Replaced(bytes, "\r\nP=0\r\n", "\r\nP=8\r\n"), "\r\nG=1\r\n", "\r\nG=7\r\n"),
                 "\r\nM=0\r\n", "\r\nM=5\r\n");
    ASSERT_TRUE(Load(copy, badIndices));
    EXPECT_EQ(copy.GetPage(2)->RtfInfo().GetRichEdit(), nullptr);
    EXPECT_EQ(copy.ResourceTable().CustomMemos().Count(), 0) << "a memo nobody uses is not kept";
}

TEST_F(PzPageListFileTest, BeforeLoadCanRefuseAVersionAndNothingChanges) {
    TPzPageList target;
    target.AddPage();
    const std::string before = Save(target);
    long double seen = 0;
    target.OnBeforeLoad = [&seen](platform::TObject*, long double version, bool& load) {
        seen = version;
        load = version >= 3;
    };
    EXPECT_FALSE(Load(target, bytes));
    EXPECT_EQ(seen, 2.96L);
    EXPECT_EQ(Save(target), before);

    platform::TMemoryStream stream(bytes);
    EXPECT_EQ(PzPageListFileVersion(stream), 2.96L);
    EXPECT_EQ(bytes.compare(4, 9, "V=2.960\r\n"), 0);
    platform::TMemoryStream none(std::string("\0\0\0\0", 4));
    EXPECT_EQ(PzPageListFileVersion(none), 0);
}

TEST_F(PzPageListFileTest, OneEmptyPageIsTheListBlockFiveEmptyListsTheBandsTheMarginsAndOnePageBlock) {
    TPzPageList list;
    list.AddPage();
    const std::string file = Save(list);
    const std::string head = "V=2.960\r\nO=0\r\nPS=A4\r\nPW=8.268\r\nPH=11.693\r\nNP=1\r\n";
    ASSERT_EQ(file.substr(0, 4), std::string(1, static_cast<char>(head.size())) + std::string(3, '\0'));
    EXPECT_EQ(file.substr(4, head.size()), head);
    const std::string emptyList = std::string(4, '\0') + std::string("\x06\0\0\0RC=0\r\n", 10);
    std::string lists;
    for (int i = 0; i < 5; ++i)
        lists += emptyList;
    EXPECT_EQ(file.substr(4 + head.size(), lists.size()), lists);
    // The page block is last, and says the page has no objects.
    const std::string tail = "NO=0\r\n";
    EXPECT_EQ(file.substr(file.size() - tail.size()), tail);
    EXPECT_EQ(file.find("XY=0,0\r\nM=-1\r\n"), file.rfind("XY=0,0\r\nM=-1\r\n")) << "one page block";
}
