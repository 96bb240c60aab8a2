// A page list fuzzer: mutates saved page list files that carry every object
// kind, rich text and metafiles, loads each into a list, and when it loads
// draws every page, saves it and reads the saved bytes back. A finding is an
// input that crashes (the sanitizers report it), throws anything but the
// engine's own errors, takes a second or more, changes a list it was refused
// by, or loads but cannot be saved and read back. Findings are written to the
// folder given; the run ends after the seconds given and prints its counts.
//
//   printengine_pagelist_fuzz [seconds=600] [seed=1] [findings folder=.]
//   printengine_pagelist_fuzz --replay FILE...   (times each file's load, draw, save and reload)

#include "platform/core/Streams.h"
#include "platform/gui/Printers.h"
#include "platform/widgets/ExtCtrls.h"
#include "printengine/PzPageList.h"
#include "printengine/visual/PzRichText.h"
#include "tests/platform/unit/PrintFakeBackend.h"
#include "tests/printengine/PageListSample.h"

#include <QApplication>
#include <QImage>
#include <QPainter>

#include <sys/resource.h>

#include <chrono>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <random>
#include <string>
#include <vector>

using namespace printengine;
using Clock = std::chrono::steady_clock;

namespace {

std::string Save(const TPzPageList& list) {
    platform::TMemoryStream stream;
    list.SaveToStream(stream);
    return stream.Bytes();
}

// A drawing with every command the recorder keeps: paths, dashes, a clip, text
// and an image.
std::unique_ptr<TMetafile> RichMetafile() {
    TMetafileRecorder recorder;
    {
        QPainter p(&recorder);
        p.fillRect(QRect(0, 0, 200, 100), QColor(200, 230, 255));
        p.setPen(QPen(Qt::darkRed, 3, Qt::DashDotLine, Qt::RoundCap, Qt::BevelJoin));
        p.setBrush(QBrush(Qt::green, Qt::Dense4Pattern));
        p.drawEllipse(QRectF(10, 10, 80, 60));
        p.setTransform(QTransform().rotate(15).scale(1.5, 0.8));
        p.setClipRect(QRect(0, 0, 120, 80));
        p.drawText(QPointF(20, 50), "Metafile");
        p.setClipping(false);
        p.resetTransform();
        QPolygonF zigzag;
        for (int i = 0; i < 12; ++i)
            zigzag << QPointF(100 + 8 * i, i % 2 ? 90 : 60);
        p.drawPolyline(zigzag);
        p.drawImage(QRect(150, 10, 40, 30), testsupport::SamplePixels(8, 6));
    }
    auto metafile = std::make_unique<TMetafile>();
    metafile->SetData(recorder.Data());
    return metafile;
}

std::string Seed(platform::TComponent& memo) {
    TPzPageList list;
    testsupport::FillSample(list, &memo);
    const auto metafile = RichMetafile();
    TPzPage& page = *list.AddPage();
    testsupport::TSampleBuilder{list}.Add(page, 13, 3, metafile.get());
    return Save(list);
}

const char* const kNumbers[] = {
    "0",      "-1",       "1",    "-0",    "99",   "255",        "256",         "1e9",        "1e300",
    "-1e300", "1e-400",   "nan",  "inf",   "-inf", "2147483647", "-2147483648", "2147483648", "4294967296",
    "0.0005", "1000.001", "3600", "-3601", "1638", "1639",       "32767",       "-32768",     "65536"};
const std::int32_t kInts[] = {0, -1, 1, 2, 3, 7, 8, 255, 256, 65535, 0x7fffffff, INT32_MIN, 1000000, -1000};
const double kDoubles[] = {0, -0.0, 1, -1, 1e6, -1e6, 1e6 + 1, 1e12, 1e300, NAN, INFINITY, 5e-324, 0.5};

class TMutator {
public:
    explicit TMutator(unsigned seed) : random_(seed) {}

    std::string Mutate(std::string bytes) {
        const int rounds = 1 + Below(2);
        for (int i = 0; i < rounds && !bytes.empty(); ++i)
            MutateOnce(bytes);
        return bytes;
    }

private:
    int Below(int n) { return n <= 1 ? 0 : static_cast<int>(random_() % unsigned(n)); }
    size_t At(const std::string& bytes) { return size_t(Below(int(bytes.size()))); }

    void MutateOnce(std::string& bytes) {
        switch (Below(10)) {
        case 0: // bit flips
            for (int k = 1 + Below(8); k > 0; --k)
                bytes[At(bytes)] ^= char(1 << Below(8));
            break;
        case 1: // an interesting byte
            bytes[At(bytes)] = "\x00\xff\x7f\x80\x01\r\n="[Below(8)];
            break;
        case 2: { // an interesting int32
            if (bytes.size() < 4)
                break;
            const std::int32_t v = kInts[Below(std::size(kInts))];
            std::memcpy(&bytes[size_t(Below(int(bytes.size()) - 3))], &v, 4);
            break;
        }
        case 3:
        case 4:
            ReplaceValue(bytes);
            break;
        case 5: // inside a metafile: doubles, counts and command bytes
            MutateMetafile(bytes);
            break;
        case 6: { // copy a chunk over another place
            const size_t from = At(bytes), to = At(bytes);
            const size_t n = std::min({size_t(1 + Below(64)), bytes.size() - from, bytes.size() - to});
            bytes.replace(to, n, bytes.substr(from, n));
            break;
        }
        case 7: // cut short, or a few bytes more or less
            if (Below(3) == 0)
                bytes.resize(At(bytes));
            else if (Below(2))
                bytes.insert(At(bytes), size_t(1 + Below(4)), char(Below(256)));
            else
                bytes.erase(At(bytes), size_t(1 + Below(4)));
            break;
        case 8:
            MutateMetafile(bytes);
            break;
        default:
            ReplaceValue(bytes);
            MutateMetafile(bytes);
            break;
        }
    }

    // The value of a random "KEY=value" line becomes an interesting number of
    // at most its length (padded with zeros), so every block keeps its size.
    void ReplaceValue(std::string& bytes) {
        for (int tries = 0; tries < 8; ++tries) {
            const size_t eq = bytes.find('=', At(bytes));
            if (eq == std::string::npos)
                continue;
            const size_t end = bytes.find('\r', eq);
            if (end == std::string::npos || end - eq > 40)
                continue;
            const size_t length = end - eq - 1;
            std::string value = kNumbers[Below(std::size(kNumbers))];
            if (value.size() > length || length == 0)
                continue;
            value.insert(value[0] == '-' ? 1 : 0, length - value.size(), '0');
            bytes.replace(eq + 1, length, value);
            return;
        }
    }

    void MutateMetafile(std::string& bytes) {
        std::vector<size_t> starts;
        for (size_t at = bytes.find("TMF1"); at != std::string::npos; at = bytes.find("TMF1", at + 1))
            starts.push_back(at);
        if (starts.empty())
            return;
        const size_t start = starts[size_t(Below(int(starts.size())))];
        const size_t span = std::min<size_t>(bytes.size() - start, 4096);
        const size_t at = start + size_t(Below(int(span)));
        switch (Below(3)) {
        case 0:
            if (at + 8 <= bytes.size()) {
                const double v = kDoubles[Below(std::size(kDoubles))];
                std::memcpy(&bytes[at], &v, 8);
            }
            break;
        case 1:
            if (at + 4 <= bytes.size()) {
                const std::int32_t v = kInts[Below(std::size(kInts))];
                std::memcpy(&bytes[at], &v, 4);
            }
            break;
        default:
            bytes[at] = char(Below(8));
            break;
        }
    }

    std::mt19937 random_;
};

long PeakMb() {
    rusage usage{};
    getrusage(RUSAGE_SELF, &usage);
    return usage.ru_maxrss / 1024;
}

// Every page at a resolution that keeps the image under 800 pixels a side, as
// the preview's zoom does; screen and printer canvases by turns.
void DrawAll(TPzPageList& list, bool printer) {
    for (int n = 1; n <= list.Count(); ++n) {
        TPzPage& page = *list.GetPage(n);
        const TPzSize size = page.PageSize();
        const int ppi = std::clamp(static_cast<int>(800 / std::max(size.Width, size.Height)), 1, 96);
        QImage image(std::max(1, int(size.Width * ppi)), std::max(1, int(size.Height * ppi)),
                     QImage::Format_RGB32);
        image.fill(Qt::white);
        QPainter painter(&image);
        platform::TCanvas canvas(&painter, ppi, ppi,
                                 printer ? platform::TCanvasKind::Printer : platform::TCanvasKind::Screen);
        page.DrawToCanvas(canvas, ppi, ppi, n % 2 == 0);
    }
}

struct TCounts {
    long Inputs = 0, Loaded = 0, Refused = 0, Findings = 0;
    double Slowest = 0;
};

void Finding(TCounts& counts, const std::string& folder, const std::string& input, const std::string& why) {
    ++counts.Findings;
    const std::string name = folder + "/finding-" + std::to_string(counts.Findings) + ".pzp";
    std::ofstream(name, std::ios::binary) << input;
    std::fprintf(stderr, "FINDING %ld: %s (%s)\n", counts.Findings, why.c_str(), name.c_str());
}

} // namespace

int main(int argc, char** argv) {
    if (!std::getenv("QT_QPA_PLATFORM"))
        setenv("QT_QPA_PLATFORM", "offscreen", 1);
    // Qt's own readers say what they think of broken pictures; that is expected here.
    setenv("QT_LOGGING_RULES", "qt.gui.imageio*=false", 1);
    QApplication app(argc, argv);
    const bool replay = argc > 1 && std::string(argv[1]) == "--replay";
    const double seconds = argc > 1 ? std::atof(argv[1]) : 600;
    const unsigned seed = argc > 2 ? unsigned(std::strtoul(argv[2], nullptr, 10)) : 1;
    const std::string folder = argc > 3 ? argv[3] : ".";

    auto previous = platform::SetPrinterObject(
        std::make_unique<platform::TPrinter>(std::make_shared<testsupport::TFakePrintBackend>()));
    platform::TPanel host(nullptr);
    host.SetBounds(0, 0, 800, 600);
    SetRtfHostParent(&host);
    InstallPzRichTextServices();
    std::unique_ptr<platform::TRichEdit> memo(CreateTRichEdit());
    InsertRtfText(*memo, "{\\rtf1 {\\b Rich} text in {\\i two} paragraphs\\par and {\\ul the second}\\par}");

    const std::string seedFile = Seed(*memo);
    {
        // Fonts and the rich-text layout are set up at their first use: not
        // in the first input's time.
        TPzPageList warm;
        platform::TMemoryStream stream(seedFile);
        warm.LoadFromStream(stream);
        DrawAll(warm, false);
        DrawAll(warm, true);
    }
    if (replay) {
        // Each file given: loaded, drawn, saved and read back, with its time.
        for (int i = 2; i < argc; ++i) {
            std::ifstream in(argv[i], std::ios::binary);
            const std::string bytes((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
            const auto begin = Clock::now();
            std::string outcome = "loaded, drawn, saved and read back";
            try {
                TPzPageList list;
                platform::TMemoryStream stream(bytes);
                list.LoadFromStream(stream);
                DrawAll(list, false);
                DrawAll(list, true);
                TPzPageList again;
                platform::TMemoryStream saved(Save(list));
                again.LoadFromStream(saved);
            } catch (const std::exception& e) {
                outcome = std::string("refused: ") + e.what();
            }
            std::printf("%s: %s in %.3f s\n", argv[i], outcome.c_str(),
                        std::chrono::duration<double>(Clock::now() - begin).count());
        }
        return 0;
    }
    TPzPageList refuser; // holds one page with a rectangle; a refused input must leave it so
    testsupport::TSampleBuilder{refuser}.Add(*refuser.AddPage(), 2, 0);
    const std::string refuserBytes = Save(refuser);

    TMutator mutator(seed);
    TCounts counts;
    const auto start = Clock::now();
    const auto deadline =
        start + std::chrono::duration_cast<Clock::duration>(std::chrono::duration<double>(seconds));
    auto report = start;
    std::string input = seedFile;
    while (Clock::now() < deadline) {
        // Mostly fresh mutations of the seed; now and then one more step from the last input.
        input = mutator.Mutate(counts.Inputs % 4 == 3 ? input : seedFile);
        ++counts.Inputs;
        const auto begin = Clock::now();
        try {
            TPzPageList list;
            bool loaded = false;
            try {
                platform::TMemoryStream stream(input);
                loaded = list.LoadFromStream(stream);
            } catch (const platform::Exception&) {
                ++counts.Refused;
            }
            if (loaded) {
                ++counts.Loaded;
                DrawAll(list, counts.Inputs % 2 == 0);
                const std::string saved = Save(list);
                TPzPageList again;
                platform::TMemoryStream stream(saved);
                try {
                    again.LoadFromStream(stream);
                } catch (const platform::Exception& e) {
                    Finding(counts, folder, input,
                            std::string("loads but its saved form is refused: ") + e.what());
                }
            } else {
                platform::TMemoryStream stream(input);
                try {
                    refuser.LoadFromStream(stream);
                    // It loaded into the second list after all: take it back.
                    platform::TMemoryStream back(refuserBytes);
                    refuser.LoadFromStream(back);
                } catch (const platform::Exception&) {
                    if (Save(refuser) != refuserBytes)
                        Finding(counts, folder, input, "a refused load changed the list");
                }
            }
        } catch (const std::exception& e) {
            Finding(counts, folder, input, std::string("unexpected exception: ") + e.what());
        }
        const double took = std::chrono::duration<double>(Clock::now() - begin).count();
        counts.Slowest = std::max(counts.Slowest, took);
        if (took >= 1.0)
            Finding(counts, folder, input, "took " + std::to_string(took) + " s");
        if (Clock::now() - report > std::chrono::seconds(30)) {
            report = Clock::now();
            std::printf(
                "%6.0f s: %ld inputs, %ld loaded, %ld refused, %ld findings, slowest %.3f s, peak %ld MB\n",
                std::chrono::duration<double>(report - start).count(), counts.Inputs, counts.Loaded,
                counts.Refused, counts.Findings, counts.Slowest, PeakMb());
            std::fflush(stdout);
        }
    }
    std::printf(
        "done: %ld inputs in %.0f s, %ld loaded, %ld refused, %ld findings, slowest %.3f s, peak %ld MB\n",
        counts.Inputs, seconds, counts.Loaded, counts.Refused, counts.Findings, counts.Slowest, PeakMb());
    SetPzMemoServices(nullptr);
    memo.reset();
    SetRtfHostParent(nullptr);
    platform::SetPrinterObject(std::move(previous));
    return counts.Findings == 0 ? 0 : 1;
}
