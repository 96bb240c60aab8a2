/*
 * Writes log records to their destinations in one of several styles. The base formatter decides
 * where text goes: stdout, stderr and at most one file. It also turns a file name into the file
 * opened, handling date codes, a $# counter, a -a suffix for appending, and a lock that moves a
 * second run at the same time to a numbered file beside the first. Configure expands the name,
 * rejects unaccepted options before any file is emptied, opens the file and then calls Begin for
 * the style's header. Write is called once per record, End writes a footer, and the destructor
 * closes the file; each style overrides Write, and some override Begin, End or AcceptsOptions.
 */
#include "DebugLibrary/KtDebugOutput.h"

#include "DebugLibrary/KtDebugLibraryState.h"
#include "DebugLibrary/KtDebugText.h"

#include <cerrno>
#include <climits>
#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>
#include <vector>

namespace {

// The file name's folder (with its last '/') and its base name.
std::pair<std::string, std::string> SplitFolder(const std::string& path) {
    // 'logs/a.txt' gives {'logs/', 'a.txt'}; a name without '/' gets an empty folder and the whole
    // name as its base.
    std::size_t separator = path.rfind('/');
    if (separator == std::string::npos)
        return {"", path};
    return {path.substr(0, separator + 1), path.substr(separator + 1)};
}

// strftime into a buffer that grows until the text fits; the template itself
// when it never fits (or expands to nothing).
std::string FormatDate(const std::string& format, const std::tm& time) {
    if (format.empty())
        return format;
    // strftime returns 0 both when the buffer is too small and when the result is empty, so sizes
    // 256, 512 and so on up to 65536 are tried before the template is kept.
    for (std::size_t size = 256; size <= (1u << 16); size *= 2) {
        std::vector<char> buffer(size);
        std::size_t length = std::strftime(buffer.data(), buffer.size(), format.c_str(), &time);
        if (length > 0)
            return std::string(buffer.data(), length);
    }
    return format;
}

bool FileExists(const std::string& path) {
    return ::access(path.c_str(), F_OK) == 0;
}

// The C library's ctime text (with its line feed), in English whatever the locale.
std::string CTimeText(const std::tm& time) {
    // Out-of-range weekday and month fields are wrapped into the tables instead of indexing past
    // them: tm_mon -1 gives ((-1 % 12) + 12) % 12 = 11, 'Dec'.
    static const char* days[] = {"Sun", "Mon", "Tue", "Wed", "Thu", "Fri", "Sat"};
    static const char* months[] = {"Jan", "Feb", "Mar", "Apr", "May", "Jun",
                                   "Jul", "Aug", "Sep", "Oct", "Nov", "Dec"};
    return KtFormat("%.3s %.3s%3d %.2d:%.2d:%.2d %d\n", days[((time.tm_wday % 7) + 7) % 7],
                    months[((time.tm_mon % 12) + 12) % 12], time.tm_mday, time.tm_hour, time.tm_min,
                    time.tm_sec, 1900 + time.tm_year);
}

enum class OpenResult { Opened, InUse, Failed };

// Opens a log file for writing from its start. A regular file is emptied only
// once our lock on it is held, so a second run never truncates the log a first
// one is still writing; the lock goes when the file is closed or the run ends.
// A file system without locks is written as before.
OpenResult OpenLockedAndEmpty(const std::string& path, std::FILE*& file) {
    // No O_TRUNC here: the file is emptied below, and only after the lock is held.
    int fd = ::open(path.c_str(), O_WRONLY | O_CREAT | O_CLOEXEC, 0666);
    if (fd < 0)
        return OpenResult::Failed;
    struct stat info {};
    // Devices, pipes and other non-regular files are neither locked nor emptied.
    if (::fstat(fd, &info) == 0 && S_ISREG(info.st_mode)) {
        // Only EWOULDBLOCK means another holder; any other flock failure, such as a file system
        // without locks, goes on to empty and write the file unlocked.
        if (::flock(fd, LOCK_EX | LOCK_NB) != 0 && errno == EWOULDBLOCK) {
            ::close(fd);
            return OpenResult::InUse;
        }
        if (::ftruncate(fd, 0) != 0) {
            ::close(fd);
            return OpenResult::Failed;
        }
    }
    // fdopen with 'w' does not truncate again; the FILE takes over the descriptor and with it the
    // lock, so the fclose in CloseFile releases both.
    file = ::fdopen(fd, "w");
    if (!file) {
        ::close(fd);
        return OpenResult::Failed;
    }
    return OpenResult::Opened;
}

// "debugout.txt" -> "debugout-2.txt"; a base name without an extension gets
// the number at its end.
std::string NumberedBeside(const std::string& path, int number) {
    // A leading dot counts as no extension, so '.log' gives '.log-2'; 'logs/out.txt' with 3 gives
    // 'logs/out-3.txt'.
    auto [folder, base] = SplitFolder(path);
    std::size_t dot = base.rfind('.');
    if (dot == std::string::npos || dot == 0)
        return path + "-" + std::to_string(number);
    return folder + base.substr(0, dot) + "-" + std::to_string(number) + base.substr(dot);
}

// How many logs of runs at once may lie beside the first.
constexpr int kMaxLogsBeside = 99;

bool IsBlockEndKind(KtMessageKind kind) {
    return kind == KtMessageKind::BlockEnd || kind == KtMessageKind::BlockEndErr;
}

// Clamped substring: positions past the end give an empty text.
std::string Sub(const std::string& text, std::size_t from, std::size_t count = std::string::npos) {
    return from >= text.size() ? std::string() : text.substr(from, count);
}

} // namespace

// ---------------------------------------------------------------------------
// The base

KtDebugRegisteredOutputFormatter::~KtDebugRegisteredOutputFormatter() {
    // Only closes the file; End, and so a style's footer, is not called here.
    CloseFile();
}

std::unique_ptr<KtDebugRegisteredOutputFormatter> KtDebugRegisteredOutputFormatter::CreateInstance() const {
    return std::make_unique<KtDebugRegisteredOutputFormatter>();
}

bool KtDebugRegisteredOutputFormatter::AcceptsOptions(const std::string&) const {
    return true;
}

bool KtDebugRegisteredOutputFormatter::Begin(const std::string&) {
    return true;
}
bool KtDebugRegisteredOutputFormatter::End() {
    return true;
}

void KtDebugRegisteredOutputFormatter::Write(const KtDebug&, const std::string& text) {
    WriteString(text);
}

// The order matters. The name is expanded and, if its base name has no dot, gets the style's
// extension ('run' becomes 'run.' plus GetExtension()). Options are checked before OpenFile can
// empty an existing file, and Begin runs after the file is open so the header reaches it. A failed
// open does not stop Begin; the result is Begin's.
bool KtDebugRegisteredOutputFormatter::Configure(const std::string& options, const std::string& fileName,
                                                 bool toStdout, bool toSysout) {
    toStdout_ = toStdout;
    toSysout_ = toSysout;
    fileOpen_ = false;
    fileName_ = ExpandFileName(fileName);
    // Only the base name counts: a folder such as ~/.local has a dot too.
    if (!fileName_.empty() && SplitFolder(fileName_).second.find('.') == std::string::npos)
        fileName_ += "." + GetExtension();
    append_ = false;
    // Refused options end here, before the file they name is emptied.
    if (!AcceptsOptions(options))
        return false;
    if (!fileName_.empty())
        OpenFile(fileName_, false);
    return Begin(options);
}

// Formats date codes in the base name, then replaces the first '$#' mark with the lowest number
// whose file does not exist, padded to as many digits as there are '#'. For example, 'log$###.txt'
// gives width 3; the '$' is erased, limit becomes 999, and numbers 1 to 998 give 'log001.txt',
// 'log002.txt' and so on. When every candidate exists, the last one tried is returned as it is.
std::string KtDebugRegisteredOutputFormatter::ExpandFileName(const std::string& fileName) {
    // Date codes and numbering marks live in the base name; the folder is taken
    // as it is, so a '%' in a folder name stays a '%'.
    auto [folder, base] = SplitFolder(fileName);
    base = FormatDate(base, KtEnvLocalTime(KtEnvNow()));
    std::size_t mark = base.find("$#");
    if (mark == std::string::npos)
        return folder + base;
    std::size_t width = 0;
    while (width < 100 && mark + 1 + width < base.size() && base[mark + 1 + width] == '#')
        ++width;
    base.erase(mark, 1);
    long long limit = 1;
    for (std::size_t i = 0; i < width && limit < LLONG_MAX / 10; ++i)
        limit *= 10;
    --limit;
    std::string candidate;
    for (long long number = 1; number < limit; ++number) {
        std::string digits = KtFormat("%0*lld", static_cast<int>(width), number);
        std::string numbered = base;
        numbered.replace(mark, width, digits);
        candidate = folder + numbered;
        if (!FileExists(candidate))
            break;
    }
    return candidate;
}

// A name ending in '-a' is opened for appending without the suffix: 'out.txt-a' appends to
// 'out.txt' behind a separator comment line, with no lock since nothing is emptied. The mode 'ae'
// adds glibc's close-on-exec flag, as O_CLOEXEC does for the locked path.
bool KtDebugRegisteredOutputFormatter::OpenFile(const std::string& fileName, bool append) {
    std::string name = fileName;
    if (name.size() > 2 && name.compare(name.size() - 2, 2, "-a") == 0) {
        name.resize(name.size() - 2);
        append = true;
    }
    CloseFile();
    append_ = append;
    fileName_ = name;
    if (append) {
        // Appended lines never truncate anyone's: no lock is needed.
        file_ = std::fopen(name.c_str(), "ae");
        fileOpen_ = file_ != nullptr;
        if (fileOpen_) {
            std::fputs("<!-- ------------------------------------------------------------------------ -->\n",
                       file_);
            std::fflush(file_);
        }
        return fileOpen_;
    }
    OpenResult result = OpenLockedAndEmpty(name, file_);
    // While the file is locked by another run, out-2.txt to out-100.txt are tried in turn; a
    // Failed result, unlike InUse, ends the search at once.
    for (int number = 2; result == OpenResult::InUse && number <= kMaxLogsBeside + 1; ++number) {
        fileName_ = NumberedBeside(name, number);
        result = OpenLockedAndEmpty(fileName_, file_);
    }
    fileOpen_ = result == OpenResult::Opened;
    // fileName_ differs from name only when numbered files were tried; the note then goes to
    // stderr and, if a file opened, also to its first line.
    if (fileName_ != name) {
        const std::string note =
            fileOpen_
                ? "The log file \"" + name + "\" is in use by another running instance; this run logs to \"" +
                      fileName_ + "\"."
                : "The log file \"" + name +
                      "\" is in use by another running instance and none beside it could be opened; this "
                      "run writes no log file.";
        KtEnvConsoleWrite(KtConsole::Stderr, note + "\n");
        if (fileOpen_) {
            std::fputs((note + "\n").c_str(), file_);
            std::fflush(file_);
        } else {
            // With no file open, fileName_ goes back to the name that was asked for.
            fileName_ = name;
        }
    }
    return fileOpen_;
}

void KtDebugRegisteredOutputFormatter::CloseFile() {
    if (file_)
        std::fclose(file_);
    file_ = nullptr;
    fileOpen_ = false;
}

void KtDebugRegisteredOutputFormatter::WriteString(const std::string& text) {
    WriteRepeated(text, 1);
}

// Each copy goes to every chosen destination in turn; the file is flushed once after all copies.
// writeCount_ grows by one per call whatever count is, so a count of zero writes nothing but is
// still counted.
void KtDebugRegisteredOutputFormatter::WriteRepeated(const std::string& text, int count) {
    for (int i = 0; i < count; ++i) {
        if (toStdout_)
            KtEnvConsoleWrite(KtConsole::Stdout, text);
        if (toSysout_)
            KtEnvConsoleWrite(KtConsole::Stderr, text);
        if (file_ && fileOpen_)
            std::fputs(text.c_str(), file_);
    }
    if (file_ && fileOpen_)
        std::fflush(file_);
    ++writeCount_;
}

// CTimeText ends with a line feed, so the program name falls on the banner's second line.
std::string KtDebugRegisteredOutputFormatter::BannerText() {
    return std::string("KtDebug - version ") + KtDebugVersion + " - " +
           CTimeText(KtEnvLocalTime(KtEnvNow())) + " - " + KtDebug::ProgramName();
}

// ---------------------------------------------------------------------------
// comp

std::unique_ptr<KtDebugRegisteredOutputFormatter>
KtDebugRegisteredOutputFormatter_Compiler::CreateInstance() const {
    return std::make_unique<KtDebugRegisteredOutputFormatter_Compiler>();
}

bool KtDebugRegisteredOutputFormatter_Compiler::AcceptsOptions(const std::string& options) const {
    // Only these five option texts are accepted; any other makes Configure fail before the file is
    // opened or emptied.
    return options.empty() || options == "generic" || options == "gcc" || options == "bcc" ||
           options == "msvc";
}

bool KtDebugRegisteredOutputFormatter_Compiler::Begin(const std::string& options) {
    if (options.empty() || options == "generic")
        form_ = Form::Generic;
    else if (options == "gcc")
        form_ = Form::Gcc;
    else if (options == "bcc")
        form_ = Form::Bcc;
    else if (options == "msvc")
        form_ = Form::Msvc;
    else
        return false;
    return true;
}

void KtDebugRegisteredOutputFormatter_Compiler::Write(const KtDebug& record, const std::string& text) {
    // The generic form, also used for empty options, gives 'file.cpp(42) : text'; gcc gives
    // 'file.cpp:42: text'.
    const char* format = "%s(%ld) : %s";
    switch (form_) {
    case Form::Gcc:
        format = "%s:%ld: %s";
        break;
    case Form::Bcc:
        format = "Error ktdebug %s %ld: %s";
        break;
    case Form::Msvc:
        format = "%s(%ld): %s";
        break;
    case Form::Generic:
        break;
    }
#pragma GCC diagnostic push
#pragma GCC diagnostic ignored "-Wformat-nonliteral"
    // The format is picked at run time from the four fixed texts above, which is why the
    // nonliteral-format warning is silenced around this call.
    WriteString(
        KtFormatLine(format, record.fileBaseName.c_str(), static_cast<long>(record.line), text.c_str()));
#pragma GCC diagnostic pop
}

// ---------------------------------------------------------------------------
// csv

std::unique_ptr<KtDebugRegisteredOutputFormatter>
KtDebugRegisteredOutputFormatter_Csv::CreateInstance() const {
    return std::make_unique<KtDebugRegisteredOutputFormatter_Csv>();
}

// Eleven fields per line: run id, current time in seconds, message index, kind, level, file,
// folder, timestamp, line, function and the text, with the strings in double quotes.
void KtDebugRegisteredOutputFormatter_Csv::Write(const KtDebug& record, const std::string& text) {
    WriteString(KtFormatLine(
        "%ld , %ld , %ld , \"%s\" , %d , \"%s\" , \"%s\" , \"%s\" , %ld , \"%s\" , \"%s\"", KtDebug::RunId(),
        static_cast<long>(KtEnvNow()), static_cast<long>(KtDebug::MessageIndex()), record.kindName.c_str(),
        record.level, record.fileBaseName.c_str(), record.fileFolder.c_str(), record.timestamp.c_str(),
        static_cast<long>(record.line), record.functionName.c_str(), text.c_str()));
}

// ---------------------------------------------------------------------------
// html

std::unique_ptr<KtDebugRegisteredOutputFormatter>
KtDebugRegisteredOutputFormatter_Html::CreateInstance() const {
    return std::make_unique<KtDebugRegisteredOutputFormatter_Html>();
}

bool KtDebugRegisteredOutputFormatter_Html::Begin(const std::string& options) {
    // Repeats the options check made by Configure; the header opens the table that End closes, and
    // is followed by a banner row and a row of column names.
    if (!AcceptsOptions(options))
        return false;
    static const char* header[] = {
        "<HTML>",
        "<TITLE>KtDebug Output</TITLE>",
        "<HEAD>",
        "<style type=\"text/css\" media=\"screen\"><!--",
        ".tc1 { border-width: 1px; border-style: dotted; }",
        ".c1 { border-width: 1px; border-style: dotted; text-align:left; }",
        ".cc { border-width: 1px; border-style: dotted; text-align:center; }",
        ".ccb { border-width: 1px; border-style: groove; text-align:center; }",
        ".ch { border-width: 1px; border-style: groove; text-align:center; color:#0066FF; font-weight: bold; "
        "}",
        ".chL { border-width: 1px; border-style: dotted; text-align:left; }",
        ".rt { border-style: dotted; background-color: #a5cef7; font-weight: bold; }",
        ".rbl { border-style: dotted; }",
        ".rn { border-style: dotted; background-color: #efefe7; }",
        ".rb { border-style: dotted; background-color: #E5E5E0;}",
        ".re { border-style: dotted; background-color: #efefe7; color:#FF0808;}",
        ".rw { border-style: dotted; background-color: #efefe7; color:#F832C6;}",
        ".reb { border-style: dotted; background-color: #E5E5E0; }",
        "--></style>",
        "</HEAD>",
        "<BODY>",
        "<TABLE border=\"0\" width=\"100%\" cellspacing=\"3\" cellpadding=\"0\" class=\"tc1\">",
    };
    for (const char* line : header)
        WriteString(std::string(line) + "\n");
    WriteString("<TR class=\"rt\"><TD colspan=\"6\" class=\"c1\">");
    WriteString(BannerText());
    WriteString("</TD></TR>\n");
    WriteString("<TR class=\"rt\"><TD class=\"c1\">Message</TD> <TD class=\"cc\">Result</TD> <TD "
                "class=\"c1\">Type</TD> <TD class=\"c1\">FileName</TD> <TD class=\"c1\">Line</TD> <TD "
                "class=\"c1\">Function</TD></TR>\n");
    return true;
}

bool KtDebugRegisteredOutputFormatter_Html::End() {
    WriteString("</TABLE>\n");
    WriteString("</BODY>\n");
    return true;
}

void KtDebugRegisteredOutputFormatter_Html::Write(const KtDebug& record, const std::string& text) {
    const bool blockEndKind = IsBlockEndKind(record.kind);
    // A blank separator row comes before every block start and, depending on the filter, after a
    // block end. Normally the next record gets one; when only errors are shown together with block
    // errors, blockEnd_ holds it back so consecutive block ends stay together, and only the next
    // other record gets it.
    if (record.kind == KtMessageKind::BlockStart || separatorPending_ || (blockEnd_ && !blockEndKind))
        WriteString("<TR class=\"rbl\"><TD colspan=\"6\" class=\"c2\">&nbsp;</TD></TR>\n");
    blockEnd_ = false;

    const char* rowClass = (record.kind == KtMessageKind::BlockStart || blockEndKind) ? "rb" : "rn";
    if (KtDebug::IsErrorKind(record.kind))
        rowClass = "re";
    const char* messageClass = "c1";
    const char* resultClass = "cc";
    std::string result = "&nbsp;";
    std::string message = text;
    if (blockEndKind) {
        // "Finished <name>  (<seconds and counts>)." : the name in the message
        // cell, the parenthesis in the result cell.
        std::size_t open = text.rfind('(');
        std::string afterOpen;
        // For a text such as 'Finished load  (1.2 s, 2 err).', message becomes 'Finished load '
        // (the character before '(' is dropped) and result becomes '1.2 s, 2 err' (the closing
        // ').' is cut). A '(' at index 0 is not split, since open - 1 would wrap.
        if (open != std::string::npos && open >= 1) {
            afterOpen = Sub(text, open + 1);
            result = afterOpen.size() >= 2 ? afterOpen.substr(0, afterOpen.size() - 2) : std::string();
            message = text.substr(0, open - 1);
        } else {
            afterOpen = Sub(text, 1);
        }
        // Any 'err' after the bracket marks a block that logged errors and switches its row to the
        // highlighted classes.
        if (afterOpen.find("err") != std::string::npos) {
            rowClass = "reb";
            messageClass = "chL";
            resultClass = "ch";
        }
    }
    WriteString(KtFormat("<TR class=\"%s\"><TD class=\"%s\">", rowClass, messageClass));
    // Three spaces of indent per block depth, left out when only errors are shown without block
    // errors.
    if (!(KtDebug::ErrorsOnly() && !KtDebug::BlockErrors()))
        WriteRepeated("&nbsp;&nbsp;&nbsp;", record.blockDepth);
    WriteString(KtFormat("%s</TD> <TD class=\"%s\">%s</TD> ", message.c_str(), resultClass, result.c_str()));
    WriteString(
        KtFormatLine("<TD class=\"%s\">%s</TD> <TD class=\"%s\">%s</TD> <TD class=\"%s\">%ld</TD> <TD "
                     "class=\"%s\">%s</TD></TR>",
                     "c1", record.kindName.c_str(), "c1", record.fileBaseName.c_str(), "c1",
                     static_cast<long>(record.line), "c1", record.functionName.c_str()));

    if (!blockEndKind) {
        separatorPending_ = false;
    } else if (!KtDebug::ErrorsOnly()) {
        separatorPending_ = true;
    } else if (KtDebug::BlockErrors()) {
        blockEnd_ = true;
        separatorPending_ = false;
    } else {
        separatorPending_ = true;
    }
}

// ---------------------------------------------------------------------------
// ktd

std::unique_ptr<KtDebugRegisteredOutputFormatter>
KtDebugRegisteredOutputFormatter_Ktd::CreateInstance() const {
    return std::make_unique<KtDebugRegisteredOutputFormatter_Ktd>();
}

void KtDebugRegisteredOutputFormatter_Ktd::Write(const KtDebug& record, const std::string& text) {
    // The message is cut to KtMaxPieceLength. The activity joins the global text and the record's
    // text with a dot ('app' and 'load' give 'app.load'; either one alone stands as it is). The
    // labelled fields come first and the message follows them.
    std::string message = text;
    KtCutAtLength(message, KtMaxPieceLength);
    std::string activity = KtDebug::GlobalActivityText();
    if (activity.empty())
        activity = record.activityText;
    else if (!record.activityText.empty())
        activity += "." + record.activityText;
    std::string activityPart = activity.empty() ? "" : " |*Activity*| " + activity;
    std::string functionPart = record.functionName.empty() ? "" : "|*Func*| " + record.functionName + " ";
    std::string line =
        KtFormat("|*RunId*| %ld |*TimeStamp*| %ld |*Index*| %ld |*Type*| %s |*Level*| %d%s |*File*| "
                 "%s |*FilePath*| %s |*FileDate*| %s |*Line*| %d %s|*Message*| ",
                 KtDebug::RunId(), static_cast<long>(KtEnvNow()), static_cast<long>(KtDebug::MessageIndex()),
                 record.kindName.c_str(), record.level, activityPart.c_str(), record.fileBaseName.c_str(),
                 record.fileFolder.c_str(), record.timestamp.c_str(), record.line, functionPart.c_str());
    // A header already at KtMaxPieceLength or longer gets no message at all; otherwise the message
    // is cut to 4098 minus the header's length when the two together would reach 4099.
    if (line.size() < KtMaxPieceLength) {
        if (line.size() + message.size() >= 4099)
            KtCutAtLength(message, 4098 - line.size());
        line += message;
    }
    line += "\n";
    WriteString(line);
}

// ---------------------------------------------------------------------------
// text

std::unique_ptr<KtDebugRegisteredOutputFormatter>
KtDebugRegisteredOutputFormatter_PlainText::CreateInstance() const {
    return std::make_unique<KtDebugRegisteredOutputFormatter_PlainText>();
}

bool KtDebugRegisteredOutputFormatter_PlainText::Begin(const std::string& options) {
    // Options are searched as substrings: 'noprefix' anywhere drops the kind prefix and
    // 'notimestamp' drops the timestamp, so 'noprefix,notimestamp' leaves the bare text.
    prefix_ = options.find("noprefix") == std::string::npos;
    timestamp_ = options.find("notimestamp") == std::string::npos;
    return true;
}

void KtDebugRegisteredOutputFormatter_PlainText::Write(const KtDebug& record, const std::string& text) {
    std::string line;
    // With both parts on, a line reads '<timestamp> -> <kind>: text'.
    if (timestamp_)
        line += record.timestamp + " -> ";
    if (prefix_)
        line += record.kindName + ": ";
    line += text;
    line += "\n";
    WriteString(line);
}

// ---------------------------------------------------------------------------
// xml

std::unique_ptr<KtDebugRegisteredOutputFormatter>
KtDebugRegisteredOutputFormatter_Xml::CreateInstance() const {
    return std::make_unique<KtDebugRegisteredOutputFormatter_Xml>();
}

bool KtDebugRegisteredOutputFormatter_Xml::Begin(const std::string& options) {
    if (!AcceptsOptions(options))
        return false;
    WriteString("<?xml version=\"1.0\" encoding=\"ISO-8859-1\"?>\n");
    WriteString("<!-- ");
    WriteString(BannerText());
    WriteString(" -->\n\n");
    return true;
}

void KtDebugRegisteredOutputFormatter_Xml::Write(const KtDebug& record, const std::string& text) {
    // Every line of a record is indented two spaces per block depth; a block start opens a <block>
    // element before its message and a block end closes it after, so nested blocks nest in the
    // XML.
    auto line = [&](const std::string& piece) {
        WriteRepeated("  ", record.blockDepth);
        WriteString(piece);
    };
    if (record.kind == KtMessageKind::BlockStart)
        line("<block>\n");
    line("<msg>\n");
    line(KtFormatLine(" <runid>%ld</runid>", KtDebug::RunId()));
    line(KtFormatLine(" <time>%ld</time>", static_cast<long>(KtEnvNow())));
    line(KtFormatLine(" <index>%ld</index>", static_cast<long>(KtDebug::MessageIndex())));
    line(KtFormatLine(" <type>%s</type>", record.kindName.c_str()));
    line(KtFormatLine(" <level>%d</level>", record.level));
    line(KtFormatLine(" <file>\"%s\"</file>", record.fileBaseName.c_str()));
    line(KtFormatLine(" <filepath>\"%s\"</filepath>", record.fileFolder.c_str()));
    line(KtFormatLine(" <timestamp>%s</timestamp>", record.timestamp.c_str()));
    line(KtFormatLine(" <line>%ld</line>", static_cast<long>(record.line)));
    line(KtFormatLine(" <function>%s</function>", record.functionName.c_str()));
    line(KtFormatLine(" <text>%s</text>", text.c_str()));
    line("</msg>\n");
    if (IsBlockEndKind(record.kind))
        line("</block>\n");
}
