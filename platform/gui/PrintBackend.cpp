/*
 * Talks to a CUPS server through libcups to list its queues, read one queue's capabilities and
 * send it a PDF job, with each conversation bounded in time. Every request goes through
 * AskWithDeadline, which opens a TConnection on a detached thread and hands the caller nothing
 * once the time is up. A queue's capabilities start from GenericCapabilities and are then
 * overwritten by TDestQuery's Read methods. The papers are read first, because the default paper
 * is looked up among them. MakeCupsBackend hands out the backend as a TPrintBackend.
 */
#include "platform/gui/PrintBackend.h"

#include <cups/cups.h>

#include <algorithm>
#include <chrono>
#include <climits>
#include <condition_variable>
#include <cstring>
#include <functional>
#include <mutex>
#include <thread>

namespace platform {

namespace {

// One connection to the server with a bound on every wait.
class TConnection {
public:
    explicit TConnection(int timeoutMs) {
        // Connects to the server and port libcups is configured for, with its configured
        // encryption, in blocking mode, waiting at most timeoutMs for the connection. On failure
        // http_ stays null, and get() returns that null.
        http_ = httpConnect2(cupsServer(), ippPort(), nullptr, AF_UNSPEC, cupsEncryption(), 1, timeoutMs,
                             nullptr);
        // The per-wait timeout is in seconds (1500 ms gives 1.5 s). The callback returns 0 so that
        // libcups gives up when that time passes instead of waiting again.
        if (http_)
            httpSetTimeout(
                http_, timeoutMs / 1000.0, [](http_t*, void*) { return 0; }, nullptr);
    }
    ~TConnection() {
        if (http_)
            httpClose(http_);
    }
    // Not copyable, so each connection is closed exactly once, by its one owner.
    TConnection(const TConnection&) = delete;
    TConnection& operator=(const TConnection&) = delete;
    http_t* get() const { return http_; }

private:
    http_t* http_ = nullptr;
};

// Runs a conversation with the server on a thread of its own and waits for it
// at most `timeoutMs`: libcups's own time limits are per wait and it retries,
// so a server that accepts and never answers could hold the caller for long.
// When the time is up the connection is shut (the thread then ends soon) and
// the caller gets nothing.
template <class T>
std::optional<T> AskWithDeadline(int timeoutMs, std::function<std::optional<T>(http_t*)> ask) {
    // Owned jointly by the caller and the thread through shared_ptr, so it lives on after
    // whichever of them finishes first. Every field is read and written only under Lock.
    struct TShared {
        std::mutex Lock;
        std::condition_variable Done;
        bool Finished = false;
        http_t* Http = nullptr;
        std::optional<T> Result;
    };
    auto shared = std::make_shared<TShared>();
    // The thread holds its own reference, since it may still be running after the caller has given
    // up and returned.
    std::thread([shared, timeoutMs, ask = std::move(ask)] {
        std::optional<T> result;
        {
            TConnection http(timeoutMs);
            {
                std::lock_guard guard(shared->Lock);
                // Published so that a caller whose time runs out can shut this connection from its
                // own thread.
                shared->Http = http.get();
            }
            if (http.get())
                result = ask(http.get());
            // Forgotten before it is closed, so nobody shuts a closed connection.
            std::lock_guard guard(shared->Lock);
            shared->Http = nullptr;
        }
        // The result is stored only after the connection is closed, so Finished also means the
        // connection is gone.
        std::lock_guard guard(shared->Lock);
        shared->Result = std::move(result);
        shared->Finished = true;
        shared->Done.notify_all();
    }).detach();
    std::unique_lock lock(shared->Lock);
    // The predicate guards against spurious wakeups; it is true only once the thread has stored
    // its result.
    if (shared->Done.wait_for(lock, std::chrono::milliseconds(timeoutMs), [&] { return shared->Finished; }))
        return std::move(shared->Result);
    // Shut under the lock, so the thread cannot close the connection in the meantime. The thread's
    // pending read then fails, and it finishes by storing a result that nobody reads.
    if (shared->Http)
        httpShutdown(shared->Http);
    return std::nullopt;
}

// What one queue tells about itself through its destination information.
class TDestQuery {
public:
    TDestQuery(http_t* http, cups_dest_t* dest, cups_dinfo_t* info) : http_(http), dest_(dest), info_(info) {}

    ipp_attribute_t* Supported(const char* name) const {
        return cupsFindDestSupported(http_, dest_, info_, name);
    }
    ipp_attribute_t* Default(const char* name) const {
        return cupsFindDestDefault(http_, dest_, info_, name);
    }
    std::vector<std::string> SupportedTexts(const char* name) const {
        std::vector<std::string> values;
        if (ipp_attribute_t* attr = Supported(name))
            for (int i = 0; i < ippGetCount(attr); ++i)
                if (const char* value = ippGetString(attr, i, nullptr))
                    values.push_back(value);
        return values;
    }
    // A value set on the destination's own options comes first, then the server's default; the
    // result is empty when neither is present.
    std::string DefaultText(const char* name) const {
        if (const char* option = cupsGetOption(name, dest_->num_options, dest_->options))
            return option;
        ipp_attribute_t* attr = Default(name);
        const char* value = attr ? ippGetString(attr, 0, nullptr) : nullptr;
        return value ? value : "";
    }
    // Falls back to the keyword itself when libcups has no localized text for it, or only an empty
    // one.
    std::string Localized(const char* option, const std::string& value) const {
        const char* text = cupsLocalizeDestValue(http_, dest_, info_, option, value.c_str());
        return text && *text ? text : value;
    }

    // Each size the server reports gets a code: the standard paper's code when MatchStandardPaper
    // recognises the size, otherwise the next user code. The custom-size margins become the
    // smallest margin on each side among the papers kept.
    void ReadPapers(TPrinterCapabilities& caps) const {
        const int count = cupsGetDestMediaCount(http_, dest_, info_, 0);
        int nextUser = DMPAPER_USER + 1;
        int minLeft = INT_MAX, minTop = INT_MAX, minRight = INT_MAX, minBottom = INT_MAX;
        for (int i = 0; i < count; ++i) {
            cups_size_t size{};
            if (!cupsGetDestMediaByIndex(http_, dest_, info_, i, 0, &size) || size.width <= 0 ||
                size.length <= 0)
                continue;
            TPaperInfo paper;
            const TStandardPaper* standard = MatchStandardPaper(size.width, size.length);
            // For example, the first unrecognised size gets DMPAPER_USER + 1 and the second
            // DMPAPER_USER + 2. User codes never repeat, so only standard sizes can be skipped as
            // duplicates below.
            paper.Code = standard ? standard->Code : static_cast<std::int16_t>(nextUser++);
            if (std::any_of(caps.Papers.begin(), caps.Papers.end(),
                            [&](const TPaperInfo& p) { return p.Code == paper.Code; }))
                continue; // the same sheet again (borderless, another tray)
            paper.Media = size.media;
            const char* name = cupsLocalizeDestMedia(http_, dest_, info_, 0, &size);
            paper.Name = name && *name ? name : standard ? standard->Name : size.media;
            paper.Width = size.width;
            paper.Length = size.length;
            paper.Left = size.left;
            paper.Top = size.top;
            paper.Right = size.right;
            paper.Bottom = size.bottom;
            minLeft = std::min(minLeft, paper.Left);
            minTop = std::min(minTop, paper.Top);
            minRight = std::min(minRight, paper.Right);
            minBottom = std::min(minBottom, paper.Bottom);
            caps.Papers.push_back(paper);
        }
        if (caps.Papers.empty())
            return; // keeps the generic papers
        const auto media = SupportedTexts("media");
        // Custom sizes count as supported when any media-supported value starts with
        // "custom_min_".
        caps.CustomSizes = std::any_of(media.begin(), media.end(),
                                       [](const std::string& m) { return m.rfind("custom_min_", 0) == 0; });
        caps.CustomLeft = minLeft;
        caps.CustomTop = minTop;
        caps.CustomRight = minRight;
        caps.CustomBottom = minBottom;
    }

    // First looks for the default media keyword among the papers read. Failing that, it matches
    // the default media's size to a standard paper. Otherwise the generic default stays.
    void ReadDefaultPaper(TPrinterCapabilities& caps) const {
        const std::string media = DefaultText("media");
        for (const TPaperInfo& paper : caps.Papers)
            if (paper.Media == media) {
                caps.Defaults.dmPaperSize = paper.Code;
                return;
            }
        cups_size_t size{};
        if (cupsGetDestMediaDefault(http_, dest_, info_, 0, &size))
            if (const TStandardPaper* standard = MatchStandardPaper(size.width, size.length))
                caps.Defaults.dmPaperSize = standard->Code;
    }

    // Each bin's code comes from BinCodeOf, given the bin's keyword and its index in the supported
    // list. The default bin is the one whose keyword equals the default source; if none matches it
    // is the first bin, or DMBIN_AUTO when there are no bins.
    void ReadBins(TPrinterCapabilities& caps) const {
        const auto sources = SupportedTexts("media-source");
        for (size_t i = 0; i < sources.size(); ++i)
            caps.Bins.push_back({BinCodeOf(sources[i], static_cast<int>(i)), sources[i],
                                 Localized("media-source", sources[i])});
        const std::string source = DefaultText("media-source");
        caps.Defaults.dmDefaultSource = caps.Bins.empty() ? std::int16_t{DMBIN_AUTO} : caps.Bins.front().Code;
        for (const TBinInfo& bin : caps.Bins)
            if (bin.Keyword == source)
                caps.Defaults.dmDefaultSource = bin.Code;
    }

    // Only a range is read, and its upper bound is clamped to 1..9999: 99999 becomes 9999 and 0
    // becomes 1. Otherwise MaxCopies keeps its generic value.
    void ReadCopies(TPrinterCapabilities& caps) const {
        if (ipp_attribute_t* attr = Supported("copies"); attr && ippGetValueTag(attr) == IPP_TAG_RANGE) {
            int upper = 0;
            ippGetRange(attr, 0, &upper);
            caps.MaxCopies = std::clamp(upper, 1, 9999);
        }
    }

    void ReadQualityAndResolution(TPrinterCapabilities& caps) const {
        if (ipp_attribute_t* attr = Supported("print-quality"))
            for (int i = 0; i < ippGetCount(attr); ++i)
                caps.Qualities.push_back(ippGetInteger(attr, i));
        if (ipp_attribute_t* attr = Default("print-quality")) {
            const int quality = ippGetInteger(attr, 0);
            // IPP's print-quality values 3 and 5 are draft and high; any other value, normal (4)
            // included, maps to medium.
            caps.Defaults.dmPrintQuality = quality == 3   ? DMRES_DRAFT
                                           : quality == 5 ? DMRES_HIGH
                                                          : DMRES_MEDIUM;
        }
        auto dpi = [](ipp_attribute_t* attr, int i) {
            int y = 0;
            ipp_res_t units = IPP_RES_PER_INCH;
            const int x = ippGetResolution(attr, i, &y, &units);
            // Dots per centimetre become dots per inch, rounded: 118 per cm gives 118 × 2.54 + 0.5
            // = 300.22, which truncates to 300.
            return units == IPP_RES_PER_CM ? static_cast<int>(x * 2.54 + 0.5) : x;
        };
        if (ipp_attribute_t* attr = Supported("printer-resolution"))
            for (int i = 0; i < ippGetCount(attr); ++i)
                if (int value = dpi(attr, i); value > 0 && value <= 9600)
                    caps.Resolutions.push_back(value);
        std::sort(caps.Resolutions.begin(), caps.Resolutions.end());
        // Without a usable server default, the default is the highest supported resolution capped
        // at 600. For example, {300, 1200} gives 600 and {150, 300} gives 300. With neither, the
        // generic value stays.
        if (ipp_attribute_t* attr = Default("printer-resolution"); attr && dpi(attr, 0) > 0)
            caps.DefaultResolution = dpi(attr, 0);
        else if (!caps.Resolutions.empty())
            caps.DefaultResolution = caps.Resolutions.back() >= 600 ? 600 : caps.Resolutions.back();
    }

    void ReadSidesAndColour(TPrinterCapabilities& caps) const {
        const auto sides = SupportedTexts("sides");
        // Duplex counts as supported when any sides value starts with "two-sided", so both
        // long-edge and short-edge binding count.
        caps.Duplex = std::any_of(sides.begin(), sides.end(),
                                  [](const std::string& s) { return s.rfind("two-sided", 0) == 0; });
        const auto modes = SupportedTexts("print-color-mode");
        caps.Color = std::find(modes.begin(), modes.end(), "color") != modes.end();
        const std::string mode = DefaultText("print-color-mode");
        // Colour is the default whenever the queue supports it, unless the queue's default mode is
        // "monochrome".
        caps.Defaults.dmColor = caps.Color && mode != "monochrome" ? DMCOLOR_COLOR : DMCOLOR_MONOCHROME;
        // IPP's value 5 is reverse landscape, which turns the page the other way.
        if (ipp_attribute_t* attr = Default("landscape-orientation-requested-preferred"))
            caps.LandscapeRotation = ippGetInteger(attr, 0) == 5 ? 270 : 90;
    }

private:
    http_t* http_;
    cups_dest_t* dest_;
    cups_dinfo_t* info_;
};

// Each call opens its own connection on its own thread, under the deadline given at construction.
class TCupsBackend : public TPrintBackend {
public:
    explicit TCupsBackend(int timeoutMs) : timeoutMs_(timeoutMs) {}

    TDestinationList Destinations() override {
        auto list = AskWithDeadline<TDestinationList>(timeoutMs_, [](http_t* http) {
            TDestinationList list;
            cups_dest_t* dests = nullptr;
            const int count = cupsGetDests2(http, &dests);
            for (int i = 0; i < count; ++i) {
                // Instances of a queue are skipped, so each queue is named once. When the server
                // does not answer in time, the caller gets an empty list, the same result as a
                // server with no queues.
                if (dests[i].instance)
                    continue;
                list.Names.push_back(dests[i].name);
                if (dests[i].is_default)
                    list.Default = dests[i].name;
            }
            cupsFreeDests(count, dests);
            return std::optional(list);
        });
        return list ? *list : TDestinationList{};
    }

    std::optional<TPrinterCapabilities> Capabilities(const std::string& name) override {
        return AskWithDeadline<TPrinterCapabilities>(
            timeoutMs_, [name](http_t* http) { return QueueCapabilities(http, name); });
    }

    static std::optional<TPrinterCapabilities> QueueCapabilities(http_t* http, const std::string& name) {
        // Found through the list: asking for one queue by name may wait for
        // ever on a server that stopped answering, the list gives up in time.
        cups_dest_t* dests = nullptr;
        const int count = cupsGetDests2(http, &dests);
        cups_dest_t* dest = nullptr;
        if (cups_dest_t* found = cupsGetDest(name.c_str(), nullptr, count, dests))
            cupsCopyDest(found, 0, &dest);
        cupsFreeDests(count, dests);
        if (!dest)
            return std::nullopt;
        // From here on, the copied dest is freed on every path out, and info too once it exists.
        cups_dinfo_t* info = cupsCopyDestInfo(http, dest);
        if (!info) {
            cupsFreeDests(1, dest);
            return std::nullopt;
        }
        TPrinterCapabilities caps = GenericCapabilities(false);
        // The base fields; the colour and duplex fields are added below only when the queue
        // supports them.
        caps.Defaults.dmFields = DM_ORIENTATION | DM_PAPERSIZE | DM_COPIES | DM_DEFAULTSOURCE |
                                 DM_PRINTQUALITY | DM_COLLATE | DM_DITHERTYPE;
        TDestQuery query(http, dest, info);
        // The generic papers are set aside so that ReadPapers fills an empty list. They come back
        // only when the queue reports no usable size, and ReadDefaultPaper then searches whichever
        // list remains.
        std::vector<TPaperInfo> generic = std::move(caps.Papers);
        caps.Papers.clear();
        query.ReadPapers(caps);
        if (caps.Papers.empty())
            caps.Papers = std::move(generic);
        query.ReadDefaultPaper(caps);
        query.ReadBins(caps);
        query.ReadCopies(caps);
        query.ReadQualityAndResolution(caps);
        query.ReadSidesAndColour(caps);
        if (caps.Color)
            caps.Defaults.dmFields |= DM_COLOR;
        if (caps.Duplex)
            caps.Defaults.dmFields |= DM_DUPLEX;
        cupsFreeDestInfo(info);
        cupsFreeDests(1, dest);
        return caps;
    }

    // Every job option is passed on as a CUPS option; "job-name" is also used as the job's title.
    // Returns the server's job id.
    int Submit(const std::string& name, const std::string& pdfPath, const TJobOptions& options) override {
        struct TSent {
            int Job = 0;
            std::string Error;
        };
        // Sending a big document may take longer than a question.
        const auto sent = AskWithDeadline<TSent>(std::max(timeoutMs_, 60000), [=](http_t* http) {
            cups_option_t* cupsOptions = nullptr;
            int count = 0;
            std::string title;
            for (const auto& [key, value] : options) {
                if (key == "job-name")
                    title = value;
                count = cupsAddOption(key.c_str(), value.c_str(), count, &cupsOptions);
            }
            TSent sent;
            // The call returns 0 when the server refuses the job. The error text is read at once,
            // on the same thread that made the call.
            sent.Job = cupsPrintFile2(http, name.c_str(), pdfPath.c_str(), title.c_str(), count, cupsOptions);
            cupsFreeOptions(count, cupsOptions);
            if (sent.Job <= 0)
                sent.Error = cupsLastErrorString();
            return std::optional(sent);
        });
        // A deadline that ran out and a job the server refused get different messages.
        if (!sent)
            throw EPrinter("The print server did not answer; nothing was printed on \"" + name + "\".");
        if (sent->Job <= 0)
            throw EPrinter("The printer \"" + name + "\" did not take the job: " + sent->Error);
        return sent->Job;
    }

private:
    int timeoutMs_;
};

} // namespace

// Each call makes a new backend whose conversations are bounded by timeoutMs.
std::shared_ptr<TPrintBackend> MakeCupsBackend(int timeoutMs) {
    return std::make_shared<TCupsBackend>(timeoutMs);
}

} // namespace platform
