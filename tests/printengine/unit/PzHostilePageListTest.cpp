// Page list files made to hurt: metafiles that would take unbounded memory or
// time to play, and values at the edges of their types. Each one loads and
// draws within a second and 100 MB, or is refused with a clear error and the
// list stays as it was; what loads also saves and loads again. Runs under the
// sanitizers in CI.

#include "printengine/PzPageList.h"

#include "platform/core/Streams.h"
#include "platform/gui/Printers.h"
#include "tests/platform/unit/PrintFakeBackend.h"
#include "tests/printengine/FakeMemo.h"
#include "tests/printengine/MemoryFigures.h"
#include "tests/printengine/MetafileFixtures.h"
#include "tests/printengine/PageListSample.h"
#include "tests/support/TestSupport.h"

#include <QImage>
#include <QPainter>
#include <gtest/gtest.h>

#include <sys/resource.h>

#include <climits>
#include <cmath>
#include <cstring>
#include <functional>
#include <string>

using namespace printengine;
using testsupport::HeapInUse;
using testsupport::ProcessCpuSeconds;
using testsupport::ResetPeakResident;
using testsupport::StatusBytes;

namespace {

using testsupport::TMetafileWriter;

// n curves, each bending across the whole coordinate range.
std::vector<TMetafileWriter::TElement> Curves(int n, double reach) {
    std::vector<TMetafileWriter::TElement> elements{{0, -reach, -reach}};
    for (int i = 0; i < n; ++i) {
        const double s = i % 2 ? 1 : -1;
        elements.push_back({2, s * reach, -reach});
        elements.push_back({3, -s * reach, reach});
        elements.push_back({3, s * reach, s * reach});
    }
    return elements;
}

// A zigzag of n lines across the whole coordinate range.
std::vector<TMetafileWriter::TElement> Zigzag(int n, double reach) {
    std::vector<TMetafileWriter::TElement> elements{{0, -reach, -reach}};
    for (int i = 1; i <= n; ++i)
        elements.push_back({1, i % 2 ? reach : -reach, (i % 3 ? 1 : -1) * reach});
    return elements;
}

std::string Save(const TPzPageList& list) {
    platform::TMemoryStream stream;
    list.SaveToStream(stream);
    return stream.Bytes();
}

void Load(TPzPageList& list, const std::string& bytes) {
    platform::TMemoryStream stream(bytes);
    ASSERT_TRUE(list.LoadFromStream(stream));
}

// Sets the value of the nth line "key=..." (after position `from`) to text of
// the same length; shorter numbers are padded with leading zeros.
std::string WithValue(std::string bytes, const std::string& key, std::string value, size_t from = 0) {
    const size_t at = bytes.find("\n" + key + "=", from);
    EXPECT_NE(at, std::string::npos) << key;
    if (at == std::string::npos)
        return bytes;
    const size_t start = at + key.size() + 2, end = bytes.find('\r', start);
    const size_t length = end - start;
    EXPECT_LE(value.size(), length) << key << " " << value;
    if (value.size() < length)
        value.insert(value[0] == '-' ? 1 : 0, length - value.size(), '0');
    bytes.replace(start, length, value);
    return bytes;
}

std::string Replaced(std::string bytes, const std::string& from, const std::string& to) {
    EXPECT_EQ(from.size(), to.size());
    const size_t at = bytes.find(from);
    EXPECT_NE(at, std::string::npos) << from;
    if (at != std::string::npos)
        bytes.replace(at, from.size(), to);
    return bytes;
}

// AddressSanitizer allocates through its own allocator, which mallinfo2 does
// not see, and keeps freed memory in quarantine: memory figures say nothing
// under it, so only the bounds of processor time are checked there.
#if defined(__SANITIZE_ADDRESS__)
constexpr bool kMemoryFiguresHold = false;
#else
constexpr bool kMemoryFiguresHold = true;
#endif

long PeakKb() {
    rusage usage{};
    getrusage(RUSAGE_SELF, &usage);
    return usage.ru_maxrss;
}

// A drawing that runs away takes minutes of processor time; a bounded one takes
// well under a second, so a few seconds tell them apart on any machine. The
// processor time is counted, not the time on the wall, which a busy machine
// stretches. bench/metafile_pages prints how long each step takes.
constexpr double kMostCpuSeconds = 5.0;

// Runs work and checks that it stayed within kMostCpuSeconds and raised the
// process's peak memory by under 100 MB.
void Bounded(const std::string& what, const std::function<void()>& work) {
    const long before = PeakKb();
    const double start = ProcessCpuSeconds();
    work();
    EXPECT_LT(ProcessCpuSeconds() - start, kMostCpuSeconds) << what;
    EXPECT_LT(PeakKb() - before, 100 * 1024) << what;
}

void DrawAll(TPzPageList& list, int ppi = 100) {
    for (int n = 1; n <= list.Count(); ++n) {
        TPzPage& page = *list.GetPage(n);
        QImage image(platform::Round32(page.PageSize().Width * ppi),
                     platform::Round32(page.PageSize().Height * ppi), QImage::Format_RGB32);
        image.fill(Qt::white);
        QPainter painter(&image);
        platform::TCanvas canvas(&painter, ppi, ppi, platform::TCanvasKind::Screen);
        page.DrawToCanvas(canvas, ppi, ppi, false);
    }
}

class PzHostilePageListTest : public testing::Test {
protected:
    void SetUp() override {
        previous = platform::SetPrinterObject(
            std::make_unique<platform::TPrinter>(std::make_shared<testsupport::TFakePrintBackend>()));
        SetPzMemoServices(&services);
        memo.rtf = "{\\rtf1 Rich text\\par}";
    }
    void TearDown() override {
        SetPzMemoServices(nullptr);
        platform::SetPrinterObject(std::move(previous));
    }

    // A list of one page whose one picture, in the sample's cell 5, is a
    // metafile holding `drawing`.
    static std::string ListWithMetafile(const QByteArray& drawing) {
        return testsupport::PageListFileWithMetafile(drawing, {2.5L, 3.0L, 3.9L, 4.2L});
    }

    // Loads bytes into a list of one empty page: either it loads, draws, saves
    // and loads again within the bounds, or it is refused and the list is as it was.
    // True when it loaded.
    bool LoadsOrIsRefused(const std::string& what, const std::string& bytes) {
        TPzPageList target;
        const std::string before = Save(target);
        bool loaded = false;
        Bounded(what, [&] {
            platform::TMemoryStream stream(bytes);
            try {
                loaded = target.LoadFromStream(stream);
            } catch (const platform::Exception& e) {
                EXPECT_FALSE(std::string(e.what()).empty()) << what;
            }
            if (loaded)
                DrawAll(target);
        });
        if (!loaded) {
            EXPECT_EQ(Save(target), before) << what << ": a refused file changed the list";
            return false;
        }
        TPzPageList again;
        EXPECT_NO_THROW(Load(again, Save(target))) << what << ": loaded but cannot be saved and read back";
        return true;
    }

    std::unique_ptr<platform::TPrinter> previous;
    testsupport::TFakeMemoServices services;
    testsupport::TFakeMemo memo;
};

TEST_F(PzHostilePageListTest, MetafilesThatWouldRunAwayAreRefusedOrDrawnWithinBounds) {
    const struct {
        const char* what;
        QByteArray drawing;
        bool loads;
    } cases[] = {
        {"a path claiming 2^31 elements", TMetafileWriter().Path(0x7fffffff, Zigzag(3, 50)).Bytes(), false},
        {"a path claiming more elements than the drawing may hold",
         TMetafileWriter().Path(TMetafileLimits::MaxPathElements + 1, Zigzag(3, 50)).Bytes(), false},
        {"more elements than the drawing may hold, all there",
         TMetafileWriter().Path(Zigzag(250000, 50)).Path(Zigzag(250000, 50)).Bytes(), false},
        {"a curve without its control points",
         TMetafileWriter().Path({{0, 0, 0}, {2, 10, 10}, {1, 5, 5}}).Bytes(), false},
        {"a coordinate that is not a number", TMetafileWriter().Path({{0, 0, 0}, {1, NAN, 5}}).Bytes(),
         false},
        {"a coordinate of 1e300", TMetafileWriter().Path({{0, 0, 0}, {1, 1e300, 5}}).Bytes(), false},
        {"a pen a mile wide", TMetafileWriter().Pen(0xff000000, 1e12, false, Qt::SolidLine).Bytes(), false},
        {"a bounding rectangle at INT_MIN", TMetafileWriter(INT_MIN, INT_MIN, 100, 100).Bytes(), false},
        {"a bounding rectangle INT_MAX wide", TMetafileWriter(0, 0, INT_MAX, 100).Bytes(), false},
        {"an unknown command", TMetafileWriter().Raw(77).Bytes(), false},
        {"a Qt picture", QByteArray("QPIC\x01\x00\x00\x00", 8), false},
        // Dashes of one pixel along lines a million times longer than the device.
        {"a stroke that never ends",
         TMetafileWriter()
             .Pen(0xff000080, 0, true, Qt::DotLine)
             .Transform(1e6, 1e6)
             .Path(Zigzag(2000, 1e6))
             .Bytes(),
         true},
        {"as many curves as a drawing may hold, far out",
         TMetafileWriter().Transform(1e6, 1e6).Path(Curves(160000, 1e6)).Bytes(), true},
        {"as many curves as a drawing may hold, stroked wide",
         TMetafileWriter()
             .Pen(0xff000000, 1e4, false, Qt::SolidLine)
             .Transform(1e3, 1e3)
             .Path(Curves(160000, 1e3))
             .Bytes(),
         true},
        // Just within the budget of what one play may make of its paths.
        {"curves far out, as many as may be drawn",
         TMetafileWriter().Transform(1e6, 1e6).Path(Curves(1900, 1e6)).Bytes(), true},
        {"curves far out stroked wide, as many as may be drawn",
         TMetafileWriter()
             .Pen(0xff000000, 1e4, false, Qt::SolidLine)
             .Transform(1e3, 1e3)
             .Path(Curves(135, 1e3))
             .Bytes(),
         true},
        {"dashes of wide pens on curves far out",
         TMetafileWriter()
             .Pen(0xff800000, 1e4, false, Qt::DashDotDotLine)
             .Transform(1e6, -1e6, 5e5, -5e5)
             .Path({{0, -1e6, -1e6}, {2, 1e6, -1e6}, {3, -1e6, 1e6}, {3, 1e6, 1e6}, {1, 0, 0}})
             .Bytes(),
         true},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        EXPECT_EQ(LoadsOrIsRefused(c.what, ListWithMetafile(c.drawing)), c.loads);
    }
}

// Many small paths within every bound: the drawing is kept compact, and what
// Qt makes of a path to draw it goes when the draw is done.
TEST_F(PzHostilePageListTest, ManyPathsLoadAndDrawInLittleMemoryAndKeepNothingOfTheDraw) {
    const struct {
        const char* what;
        QByteArray drawing;
    } cases[] = {
        {"99,999 two-point paths", testsupport::TwoPointPaths(99999, Qt::SolidLine)},
        {"50,000 dashed two-point paths", testsupport::TwoPointPaths(50000, Qt::DashLine)},
    };
    constexpr double MiB = 1024 * 1024;
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        const std::string file = testsupport::PageListFileWithMetafile(c.drawing);
        TPzPageList list;
        const double heapBefore = HeapInUse(), residentBefore = StatusBytes("VmRSS:");
        ResetPeakResident();

        double start = ProcessCpuSeconds();
        Load(list, file);
        EXPECT_LT(ProcessCpuSeconds() - start, kMostCpuSeconds) << "loading";
        const double heapLoaded = HeapInUse();

        const int ppi = testsupport::ScreenPpi(list.GetPage(1)->PageSize());
        start = ProcessCpuSeconds();
        DrawAll(list, ppi);
        EXPECT_LT(ProcessCpuSeconds() - start, kMostCpuSeconds) << "drawing at " << ppi << " pixels per inch";
        const double heapDrawn = HeapInUse();

        if (!kMemoryFiguresHold)
            continue;
        EXPECT_LT(StatusBytes("VmHWM:") - residentBefore, 100e6) << "peak resident memory";
        EXPECT_LT(heapLoaded - heapBefore, 32 * MiB) << "the drawing as kept";
        EXPECT_LT(heapDrawn - heapLoaded, 8 * MiB) << "what the draw left behind";
    }
}

TEST_F(PzHostilePageListTest, AMetafileCutAnywhereIsRefused) {
    const QByteArray drawing = TMetafileWriter()
                                   .Pen(0xff000000, 2, false, Qt::DashLine)
                                   .Transform(2, 2)
                                   .Path({{0, 0, 0}, {1, 40, 10}, {2, 40, 40}, {3, 10, 40}, {3, 0, 20}})
                                   .Bytes();
    EXPECT_NO_THROW(TMetafileData::FromBytes(drawing));
    for (int size = 1; size < drawing.size(); ++size)
        EXPECT_THROW(TMetafileData::FromBytes(drawing.left(size)), platform::EInvalidGraphic) << size;
    EXPECT_THROW(TMetafileData::FromBytes(drawing + "x"), platform::EInvalidGraphic);
}

TEST_F(PzHostilePageListTest, ARecordedDrawingReadsBackAndDrawsAsRecorded) {
    TMetafileRecorder recorder;
    {
        QPainter p(&recorder);
        p.fillRect(QRect(0, 0, 40, 20), Qt::darkGreen);
        p.setPen(QPen(Qt::red, 2, Qt::DashLine));
        p.drawLine(0, 10, 40, 10);
        p.setClipRect(QRect(20, 0, 20, 20));
        p.fillRect(QRect(0, 0, 40, 5), Qt::blue);
        p.setClipping(false);
        QImage dot(2, 2, QImage::Format_RGB32);
        dot.fill(Qt::yellow);
        p.drawImage(QRect(0, 15, 4, 4), dot);
    }
    const TMetafileData data = recorder.Data();
    const TMetafileData read = TMetafileData::FromBytes(data.Bytes());
    EXPECT_EQ(read.Bytes(), data.Bytes());
    // The dashed line's square caps reach one unit past its ends.
    EXPECT_EQ(read.Bounds(), QRect(-1, 0, 42, 20));

    QImage image(40, 20, QImage::Format_RGB32);
    image.fill(Qt::white);
    {
        QPainter p(&image);
        read.Play(p);
    }
    EXPECT_EQ(image.pixel(5, 2), QColor(Qt::darkGreen).rgb()) << "the clip keeps the left half green";
    EXPECT_EQ(image.pixel(30, 2), QColor(Qt::blue).rgb());
    EXPECT_EQ(image.pixel(1, 16), QColor(Qt::yellow).rgb());
    EXPECT_EQ(image.pixel(1, 10), QColor(Qt::red).rgb());
}

TEST_F(PzHostilePageListTest, AFailedLoadChangesNothingEvenWhenOnlyTheHeaderIsWrong) {
    TPzPageList sample;
    testsupport::FillSample(sample, &memo);
    const std::string bytes = Save(sample);
    // The header's left caption font, after its text.
    const std::string file = WithValue(bytes, "FA", "1e300", bytes.find("T=Cards\r"));

    TPzPageList target;
    testsupport::TSampleBuilder{target}.Add(*target.AddPage(), 2, 0);
    target.Header().CaptionLeft().SetCaption("Mine");
    const std::string before = Save(target);
    platform::TMemoryStream stream(file);
    EXPECT_THROW(target.LoadFromStream(stream), platform::EConvertError);
    EXPECT_EQ(target.Count(), 1);
    EXPECT_EQ(target.ResourceTable().Brushes().Count(), 1);
    EXPECT_EQ(Save(target), before);
}

TEST_F(PzHostilePageListTest, ValuesAtTheEdgesOfTheirTypesLoadOnlyWhenTheyDrawAndSave) {
    const auto sample = [this](const std::function<void(TPzPageList&)>& change) {
        TPzPageList list;
        testsupport::FillSample(list, &memo);
        change(list);
        return Save(list);
    };
    const std::string plain = sample([](TPzPageList&) {});
    const struct {
        const char* what;
        std::string file;
        bool loads;
    } cases[] = {
        {"a font of INT_MIN points",
         sample([](TPzPageList& l) { l.ResourceTable().Fonts().GetFont(0)->SetSize(INT_MIN); }), false},
        {"a font of 1639 points",
         sample([](TPzPageList& l) { l.ResourceTable().Fonts().GetFont(0)->SetSize(1639); }), false},
        {"a font of 1638 points",
         sample([](TPzPageList& l) { l.ResourceTable().Fonts().GetFont(0)->SetSize(1638); }), true},
        {"a caption font of INT_MIN points",
         sample([](TPzPageList& l) { l.Header().CaptionCenter().Font().SetSize(INT_MIN); }), false},
        {"a font angle of 1e300", WithValue(plain, "FA", "1e300"), false},
        {"a font angle of 3601 degrees",
         sample([](TPzPageList& l) { l.ResourceTable().Fonts().GetFont(0)->SetAngle(3601); }), false},
        {"a font angle of 3600 degrees",
         sample([](TPzPageList& l) { l.ResourceTable().Fonts().GetFont(0)->SetAngle(3600); }), true},
        {"a pen of INT_MIN width",
         sample([](TPzPageList& l) { l.ResourceTable().Pens().GetPen(0)->SetWidth(INT_MIN); }), false},
        {"a page 1e-400 inches high", WithValue(plain, "PH", "1e-400"), false},
        {"a page 0.001 inches high", WithValue(plain, "PH", "0.001"), false},
        {"a page 0.010 inches high", WithValue(plain, "PH", "0.010"), true},
        {"a rich text offset near INT_MIN / 1000",
         Replaced(sample([](TPzPageList& l) {
                      l.GetPage(2)->RtfInfo().SetOffset({-2147483, -1});
                  }),
                  "XY=-2147483000,", "XY=-2147483648,"),
         false},
        {"a rich text offset that still saves", sample([](TPzPageList& l) {
             l.GetPage(2)->RtfInfo().SetOffset({-2147483, -1});
         }),
         true},
        {"a rectangle 2 million inches out",
         WithValue(plain, "XY", "-2000000000,0,0,0", plain.find("\nID=2\r")), false},
        {"a margin of 10000 inches", Replaced(plain, "MV=600,500,700,800", "MV=009999999,0,0,0"), false},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        TPzPageList target;
        const std::string before = Save(target);
        bool loaded = false;
        try {
            platform::TMemoryStream stream(c.file);
            loaded = target.LoadFromStream(stream);
        } catch (const platform::Exception& e) {
            EXPECT_NE(std::string(e.what()), "");
        }
        EXPECT_EQ(loaded, c.loads);
        if (!loaded) {
            EXPECT_EQ(Save(target), before);
            continue;
        }
        // Text is measured with real fonts, which this label has not: draw
        // the pages as the font mapper would only in the widget tests; here
        // every font must at least become a canvas font without a fault.
        for (int i = 0; i < target.ResourceTable().Fonts().Count(); ++i) {
            platform::TFont font;
            EXPECT_NO_THROW(target.ResourceTable().Fonts().GetFont(i)->AssignToFont(font));
        }
        TPzPageList again;
        EXPECT_NO_THROW(Load(again, Save(target)));
    }
}

TEST(PzFontEdges, SizesAndAnglesBeyondRangeNeverOverflow) {
    platform::TFont font;
    font.SetSize(INT_MIN);
    EXPECT_EQ(font.GetHeight(), INT_MAX);
    font.SetHeight(INT_MIN);
    EXPECT_GT(font.GetSize(), 0);
    font.SetSize(INT_MAX);
    EXPECT_EQ(font.GetHeight(), -INT_MAX);
    font.SetPixelsPerInch(1);
    font.SetHeight(INT_MIN);
    EXPECT_EQ(font.GetSize(), INT_MAX);

    TPzFont angled;
    angled.SetAngle(1e300L);
    platform::TFont target;
    EXPECT_NO_THROW(angled.AssignToFont(target));
    EXPECT_LE(std::abs(target.GetOrientation()), 3600);
    angled.SetAngle(-725);
    angled.AssignToFont(target);
    EXPECT_EQ(target.GetOrientation(), -50);
}

} // namespace
