#include "platform/gui/Printers.h"

#include "platform/core/HeldFiles.h"
#include "platform/gui/PdfPictures.h"

#include <QPageLayout>
#include <QPageSize>
#include <QPainter>
#include <QPdfWriter>
#include <QStandardPaths>

#include <algorithm>
#include <cctype>
#include <cerrno>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fcntl.h>
#include <filesystem>
#include <string_view>
#include <sys/stat.h>
#include <unistd.h>
#include <vector>

namespace platform {

const char* const PrintToPdfName = "Print to PDF";

namespace {

// A printer that does not answer is asked again only after this long, so a
// dead server costs one short wait now and then, not one per question.
constexpr std::chrono::seconds RetryUnanswered{30};

TPrinterCapabilities PdfCapabilities() {
    TPrinterCapabilities caps = GenericCapabilities(true);
    caps.Defaults.dmFields =
        DM_ORIENTATION | DM_PAPERSIZE | DM_COPIES | DM_PRINTQUALITY | DM_COLOR | DM_COLLATE;
    return caps;
}

QPageLayout PageLayoutOf(const TPrinterCapabilities& caps, const TDeviceMode& mode) {
    const TPaperInfo paper = SelectedPaper(caps, mode);
    const QSizeF size(paper.Width / 100.0, paper.Length / 100.0);
    // The sheet exactly as the paper table (or the custom size) gives it, never
    // snapped to a toolkit size that differs from the medium sent.
    const QPageSize pageSize(size, QPageSize::Millimeter,
                             QString::fromStdString(paper.Media.empty() ? "Custom" : paper.Name),
                             QPageSize::ExactMatch);
    QPageLayout layout(
        pageSize, mode.dmOrientation == DMORIENT_LANDSCAPE ? QPageLayout::Landscape : QPageLayout::Portrait,
        QMarginsF(0, 0, 0, 0), QPageLayout::Millimeter);
    layout.setMode(QPageLayout::FullPageMode);
    return layout;
}

// The names of the files a job makes. In the temporary folder: Qt's job file
// "tessaly-job-XXXXXX.pdf", the pictures' file put beside it as it becomes the
// finished file ("….pdf.pictures"), and the pictures' named file where the disk
// cannot make one without a name ("tessaly-pictures-<pid>-<n>-<t>.pdf", see
// PdfPictures.h). In the PDF folder: ".tessaly-pdf-XXXXXX", a copy on its way
// to its final name.
constexpr std::string_view JobFilePrefix = "tessaly-job-", PdfCopyPrefix = ".tessaly-pdf-";

bool IsJobFileName(std::string_view name) {
    if (name.substr(0, JobFilePrefix.size()) == JobFilePrefix) {
        if (name.size() > PicturesBesideSuffix.size() &&
            name.substr(name.size() - PicturesBesideSuffix.size()) == PicturesBesideSuffix)
            name.remove_suffix(PicturesBesideSuffix.size());
        return IsTemporaryName(name, JobFilePrefix, ".pdf");
    }
    if (name.substr(0, PicturesFilePrefix.size()) == PicturesFilePrefix) {
        name.remove_prefix(PicturesFilePrefix.size());
        if (name.size() < 4 || name.substr(name.size() - 4) != ".pdf")
            return false;
        name.remove_suffix(4);
        int numbers = 0;
        for (std::size_t at = 0; at <= name.size(); ++numbers) {
            const std::size_t end = std::min(name.find('-', at), name.size());
            const std::string_view number = name.substr(at, end - at);
            if (number.empty() ||
                !std::all_of(number.begin(), number.end(), [](char c) { return c >= '0' && c <= '9'; }))
                return false;
            at = end + 1;
        }
        return numbers == 3;
    }
    return false;
}

bool IsPdfCopyName(std::string_view name) {
    return IsTemporaryName(name, PdfCopyPrefix);
}

// A private file made from the pattern (six X, then suffixLength bytes), marked
// as the file of a running job; its descriptor, or -1 with errno set.
int MakeJobFile(const std::string& made, int suffixLength, std::string& path) {
    return CreateMarkedFile(
        [&](std::string& name) {
            name = made;
            return mkostemps(name.data(), suffixLength, O_CLOEXEC);
        },
        path);
}

// A private file for the job being drawn, and a descriptor that marks it for
// as long as the job needs it: a later start of the program removes only the
// job files that no running job marks.
std::string MakeTempPdf(int& hold) {
    std::error_code ec;
    const std::filesystem::path folder = std::filesystem::temp_directory_path(ec);
    if (ec)
        throw EPrinter("Cannot create the print file: no temporary folder (" + ec.message() + ").");
    std::string pattern;
    hold = MakeJobFile((folder / (std::string(JobFilePrefix) + "XXXXXX.pdf")).string(), 4, pattern);
    if (hold < 0)
        throw EPrinter(std::string("Cannot create the print file: ") + std::strerror(errno));
    return pattern;
}

// A title as a file name: no folder separators or control characters, not
// empty, not a dot name, at most 200 bytes and never cut inside a character.
std::string FileNameOf(const std::string& title) {
    std::string name;
    for (unsigned char c : title)
        name += (c < 0x20 || c == '/' || c == 0x7F) ? '_' : static_cast<char>(c);
    name = Trim(name);
    if (name.size() > 200) {
        size_t cut = 200;
        while (cut > 0 && (static_cast<unsigned char>(name[cut]) & 0xC0) == 0x80)
            --cut;
        name.resize(cut);
    }
    if (name.empty() || name == "." || name == "..")
        name = "document";
    return name;
}

} // namespace

TPrinter::TPrinter(std::shared_ptr<TPrintBackend> backend)
    : backend_(std::move(backend)),
      canvas_(std::make_unique<TCanvas>(nullptr, 600, 600, TCanvasKind::Printer)) {
    Refresh();
}

TPrinter::~TPrinter() {
    if (printing_)
        Abort();
    DropJobFile();
}

void TPrinter::Refresh() {
    if (printing_)
        throw EPrinter("Printing in progress");
    const TDestinationList list = backend_->Destinations();
    printers_ = list.Names;
    printers_.push_back(PrintToPdfName);
    defaultName_ = list.Default;
    cache_.clear();
    index_ = DefaultIndex();
    mode_ = LoadDefaults();
}

int TPrinter::DefaultIndex() const {
    for (size_t i = 0; i + 1 < printers_.size(); ++i)
        if (printers_[i] == defaultName_)
            return static_cast<int>(i);
    return static_cast<int>(printers_.size()) - 1;
}

bool TPrinter::IsPdfPrinter() const {
    return static_cast<size_t>(index_) + 1 == printers_.size();
}

void TPrinter::SetPrinterIndex(int index) {
    if (index == -1)
        index = DefaultIndex();
    if (index < 0 || index >= static_cast<int>(printers_.size()))
        throw EPrinter("Printer index out of range");
    if (printing_)
        throw EPrinter("Printing in progress");
    if (index == index_ && mode_)
        return;
    index_ = index;
    mode_ = LoadDefaults();
}

const TPrinterCapabilities* TPrinter::Capabilities() {
    const std::string& name = SelectedName();
    auto it = cache_.find(name);
    const auto now = std::chrono::steady_clock::now();
    if (it == cache_.end() || (!it->second.Caps && now - it->second.Asked >= RetryUnanswered)) {
        TCacheEntry entry;
        entry.Caps = IsPdfPrinter() ? std::optional(PdfCapabilities()) : backend_->Capabilities(name);
        entry.Asked = now;
        it = cache_.insert_or_assign(name, std::move(entry)).first;
    }
    return it->second.Caps ? &*it->second.Caps : nullptr;
}

TDeviceModeHandle TPrinter::LoadDefaults() {
    const TPrinterCapabilities* caps = Capabilities();
    return caps ? std::make_shared<TDeviceMode>(caps->Defaults) : nullptr;
}

void TPrinter::GetPrinter(std::string& device, std::string& driver, std::string& port,
                          TDeviceModeHandle& mode) {
    device = SelectedName();
    driver = IsPdfPrinter() ? "pdf" : "cups";
    port = IsPdfPrinter() ? PdfOutputFolder() : device;
    if (!mode_)
        mode_ = LoadDefaults();
    mode = mode_;
}

void TPrinter::SetPrinter(const std::string& device, const std::string&, const std::string&,
                          TDeviceModeHandle mode) {
    auto it = std::find(printers_.begin(), printers_.end(), device);
    if (it == printers_.end())
        throw EPrinter("There is no printer \"" + device + "\".");
    if (mode)
        ValidateDeviceMode(*mode);
    const int index = static_cast<int>(it - printers_.begin());
    if (index != index_) {
        if (printing_)
            throw EPrinter("Printing in progress");
        index_ = index;
    }
    mode_ = mode ? std::move(mode) : LoadDefaults();
}

TPrinterOrientation TPrinter::GetOrientation() const {
    return mode_ && mode_->dmOrientation == DMORIENT_LANDSCAPE ? TPrinterOrientation::poLandscape
                                                               : TPrinterOrientation::poPortrait;
}

void TPrinter::SetOrientation(TPrinterOrientation orientation) {
    if (!mode_)
        mode_ = LoadDefaults();
    if (!mode_)
        return;
    mode_->dmFields |= DM_ORIENTATION;
    mode_->dmOrientation =
        orientation == TPrinterOrientation::poLandscape ? DMORIENT_LANDSCAPE : DMORIENT_PORTRAIT;
}

TDeviceFacts TPrinter::DeviceCaps() {
    if (printing_)
        return pageFacts_;
    const TPrinterCapabilities* caps = Capabilities();
    const TPrinterCapabilities fallback = GenericCapabilities(false);
    return DeviceFacts(caps ? *caps : fallback, mode_ ? *mode_ : fallback.Defaults);
}

QPainter* TPrinter::Painter() const {
    return printing_ ? painter_.get() : nullptr;
}

void TPrinter::BeginDoc() {
    if (printing_)
        throw EPrinter("Printing in progress");
    const TPrinterCapabilities* caps = Capabilities();
    if (!caps || !mode_)
        throw EPrinter("The printer \"" + SelectedName() + "\" does not answer.");
    jobCaps_ = *caps;
    jobStart_ = jobMode_ = *mode_;
    jobPrinter_ = SelectedName();
    jobFile_ = MakeTempPdf(jobHold_);
    writer_ = std::make_unique<QPdfWriter>(QString::fromStdString(jobFile_));
    writer_->setCreator("Tessaly");
    writer_->setTitle(QString::fromStdString(Title));
    writer_->setResolution(ResolutionOf(jobCaps_, jobMode_));
    writer_->setPageLayout(PageLayoutOf(jobCaps_, jobMode_));
    painter_ = std::make_unique<QPainter>();
    if (!painter_->begin(writer_.get())) {
        FinishWriting();
        DropJobFile();
        throw EPrinter("Cannot start the print file.");
    }
    printing_ = true;
    aborted_ = false;
    pageEnded_ = false;
    pageNumber_ = 1;
    canvas_->SetPdfPictureSpool(std::make_shared<TPdfPictureSpool>());
    pageFacts_ = DeviceFacts(jobCaps_, jobMode_);
    BindPage();
}

void TPrinter::BindPage() {
    // The writer's page starts at the sheet's corner; the device's at the printable area's.
    painter_->resetTransform();
    painter_->setViewTransformEnabled(false);
    painter_->translate(pageFacts_.OffsetX, pageFacts_.OffsetY);
    canvas_->Attach(painter_.get(), pageFacts_.PpiX, pageFacts_.PpiY);
}

void TPrinter::EndPage() {
    if (printing_)
        pageEnded_ = true;
}

void TPrinter::ResetDC(const TDeviceMode& mode) {
    if (!printing_)
        return;
    ValidateDeviceMode(mode);
    jobMode_ = mode;
}

void TPrinter::StartPage() {
    if (!printing_)
        return;
    if (!pageEnded_)
        EndPage();
    StartPdfPage();
}

void TPrinter::NewPage() {
    EndPage();
    StartPage();
}

void TPrinter::StartPdfPage() {
    // The layout must be in place before the page begins for it to take it.
    writer_->setPageLayout(PageLayoutOf(jobCaps_, jobMode_));
    writer_->newPage();
    pageEnded_ = false;
    ++pageNumber_;
    pageFacts_ = DeviceFacts(jobCaps_, jobMode_);
    BindPage();
}

void TPrinter::FinishWriting() {
    canvas_->Attach(nullptr, pageFacts_.PpiX, pageFacts_.PpiY);
    if (painter_ && painter_->isActive())
        painter_->end();
    painter_.reset();
    writer_.reset();
}

void TPrinter::EndDoc() {
    if (!printing_)
        return;
    // Whatever happens below, the job is over.
    printing_ = false;
    FinishWriting();
    const std::shared_ptr<TPdfPictureSpool> pictures = canvas_->PdfPictureSpool();
    canvas_->SetPdfPictureSpool(nullptr);
    try {
        try {
            // The finished file takes the place of Qt's, marked: the job holds it instead.
            if (const int finished = pictures ? pictures->EmbedInto(jobFile_) : -1; finished >= 0) {
                close(jobHold_);
                jobHold_ = finished;
            }
            // A file is printed as many times as a printer would print it.
            if (jobPrinter_ == PrintToPdfName && jobStart_.dmCopies > 1)
                RepeatPages(jobFile_, jobStart_.dmCopies, jobStart_.dmCollate == DMCOLLATE_TRUE);
        } catch (const std::runtime_error& error) {
            throw EPrinter(error.what());
        }
        Deliver();
    } catch (...) {
        DropJobFile();
        throw;
    }
    DropJobFile();
}

void TPrinter::DropJobFile() {
    if (!jobFile_.empty())
        unlink(jobFile_.c_str());
    jobFile_.clear();
    if (jobHold_ >= 0)
        close(jobHold_);
    jobHold_ = -1;
}

void TPrinter::Deliver() {
    if (jobPrinter_ == PrintToPdfName) {
        lastPdfFile_ = SavePdfFile(jobFile_, PdfOutputFolder(), Title);
        return;
    }
    lastJob_ = backend_->Submit(jobPrinter_, jobFile_, JobOptions(jobCaps_, jobStart_, Title));
}

void TPrinter::Abort() {
    if (!printing_)
        return;
    printing_ = false;
    aborted_ = true;
    FinishWriting();
    canvas_->SetPdfPictureSpool(nullptr);
    DropJobFile();
}

namespace {
std::unique_ptr<TPrinter>& PrinterSlot() {
    static std::unique_ptr<TPrinter> printer;
    return printer;
}
} // namespace

TPrinter& Printer() {
    auto& printer = PrinterSlot();
    if (!printer) {
        // Before this run makes any job file, what killed runs' jobs left goes.
        RemoveStaleJobFiles();
        printer = std::make_unique<TPrinter>(MakeCupsBackend());
    }
    return *printer;
}

std::unique_ptr<TPrinter> SetPrinterObject(std::unique_ptr<TPrinter> printer) {
    std::unique_ptr<TPrinter> old = std::move(PrinterSlot());
    PrinterSlot() = std::move(printer);
    return old;
}

std::vector<std::string> RemoveStaleJobFiles() {
    // A running job marks every file it holds from the moment the file is
    // made (see MakeTempPdf), so what no job marks is left over, however new.
    constexpr std::chrono::seconds age{0};
    const auto isJobFile = [](const std::string& name) { return IsJobFileName(name); };
    const auto isPdfCopy = [](const std::string& name) { return IsPdfCopyName(name); };
    std::vector<std::string> removed;
    std::error_code ec;
    if (const std::filesystem::path temp = std::filesystem::temp_directory_path(ec); !ec)
        removed = RemoveLeftOverFiles({temp.string()}, isJobFile, age);
    for (std::string& path : RemoveLeftOverFiles({PdfOutputFolder()}, isPdfCopy, age))
        removed.push_back(std::move(path));
    return removed;
}

std::string PdfOutputFolder() {
    if (const char* dir = std::getenv("TESSALY_PDF_DIR"); dir && *dir)
        return dir;
    QString documents = QStandardPaths::writableLocation(QStandardPaths::DocumentsLocation);
    if (documents.isEmpty())
        documents = QStandardPaths::writableLocation(QStandardPaths::HomeLocation);
    return documents.toStdString();
}

namespace {

// Gives the file at `from` the first free name of "<base>.pdf", "<base> (2).pdf" ...
// in folder, never replacing a file; 0 and the name, or the errno of the failure.
int LinkUnderFreeName(const std::string& from, const std::string& folder, const std::string& base,
                      std::string& target) {
    for (int number = 1; number < 10000; ++number) {
        const std::string name = number == 1 ? base + ".pdf" : base + " (" + std::to_string(number) + ").pdf";
        target = (std::filesystem::path(folder) / name).string();
        if (link(from.c_str(), target.c_str()) == 0)
            return 0;
        if (errno != EEXIST)
            return errno;
    }
    return EEXIST;
}

// A file that is not empty, its bytes on the disk, readable by all as a document is.
bool MakeDurable(const std::string& path) {
    const int fd = open(path.c_str(), O_RDONLY | O_CLOEXEC);
    if (fd < 0)
        return false;
    struct stat facts {};
    const bool done = fstat(fd, &facts) == 0 && facts.st_size > 0 && fchmod(fd, 0644) == 0 && fsync(fd) == 0;
    return close(fd) == 0 && done;
}

} // namespace

std::string SavePdfFile(const std::string& pdfPath, const std::string& folder, const std::string& title) {
    namespace fs = std::filesystem;
    std::error_code ec;
    fs::create_directories(folder, ec);
    if (!fs::is_directory(folder))
        throw EPrinter("Cannot write into the folder \"" + folder + "\".");
    const std::string base = FileNameOf(title);
    // On the same disk the file itself takes the name: nothing is copied.
    std::string target;
    if (MakeDurable(pdfPath) && LinkUnderFreeName(pdfPath, folder, base, target) == 0) {
        unlink(pdfPath.c_str());
        return target;
    }
    // Otherwise the whole file goes to a private name first; link() then gives it its
    // final name only when that name is free.
    std::string temp;
    const int fd =
        MakeJobFile((fs::path(folder) / (std::string(PdfCopyPrefix) + "XXXXXX")).string(), 0, temp);
    if (fd < 0)
        throw EPrinter("Cannot write into the folder \"" + folder + "\": " + std::strerror(errno));
    // Copied a block at a time: a job of hundreds of photos is a file of
    // hundreds of megabytes, which must not pass through memory whole.
    bool written = false;
    if (const int source = open(pdfPath.c_str(), O_RDONLY | O_CLOEXEC); source >= 0) {
        std::vector<char> block(std::size_t{1} << 20);
        std::int64_t total = 0;
        for (;;) {
            const ssize_t got = read(source, block.data(), block.size());
            if (got < 0 && errno == EINTR)
                continue;
            if (got <= 0) {
                written = got == 0 && total > 0;
                break;
            }
            ssize_t done = 0;
            while (done < got) {
                const ssize_t n = write(fd, block.data() + done, static_cast<std::size_t>(got - done));
                if (n < 0 && errno == EINTR)
                    continue;
                if (n <= 0)
                    break;
                done += n;
            }
            if (done < got)
                break;
            total += got;
        }
        close(source);
    }
    written = written && fchmod(fd, 0644) == 0 && fsync(fd) == 0;
    if (!written) {
        unlink(temp.c_str());
        close(fd);
        throw EPrinter("Cannot write the PDF file into \"" + folder + "\".");
    }
    // Marked until it is gone, so that no start of the program takes it for a
    // copy a killed job left.
    const int error = LinkUnderFreeName(temp, folder, base, target);
    unlink(temp.c_str());
    close(fd);
    if (error == 0)
        return target;
    throw EPrinter("Cannot name the PDF file in \"" + folder + "\": " + std::strerror(error));
}

} // namespace platform
