/*
 * Checks whether a newer version of a program exists, either by starting a separate updater
 * program or by a built-in check. KT_UbuCheckForUpdates looks for the updater in a fixed order of
 * places and spawns it; when none starts, KT_UbuBuiltInUpdateCheck reads the local .ubupdate file
 * for the web page, installed version and version-file address. It then downloads the version file
 * through its chain of overrides and compares dotted versions; for a newer version it fetches and
 * cuts the what's-new text before showing a dialog. The deadline set by the outermost CheckClock
 * bounds every download of one check, and g_checkCancelled carries a cancelled download back to
 * the caller.
 */
#include "Utils/KtUpdater.h"

#include "DebugLibrary/KtDebug.h"
#include "Utils/KtConfigDir.h"
#include "Utils/KtSystem.h"
#include "Utils/KtUtils.h"
#include "Utils/KtUtilsWin.h"
#include "platform/core/Streams.h"
#include "platform/core/UserInteraction.h"

#include <algorithm>
#include <cctype>
#include <cerrno>
#include <cstring>
#include <exception>
#include <filesystem>
#include <fstream>
#include <optional>
#include <spawn.h>
#include <sys/wait.h>
#include <thread>

// This is the process environment, passed unchanged to the spawned updater.
extern char** environ;

namespace {

namespace fs = std::filesystem;

// Writes debug output only; nothing is written while debugging is off.
void Log(const std::string& text) {
    if (KtDebug::IsEnabled())
        debugout() << text;
}

// This is a plain substring test, so "-shownewer" would also count as "-shownew".
bool HasWord(const std::string& parameters, const char* word) {
    return parameters.find(word) != std::string::npos;
}

// "Update Check", followed by " for: " and the name when there is one.
std::string DefaultTitle(const std::string& name) {
    return name.empty() ? "Update Check" : "Update Check for: " + name;
}

// Empty when no override moved the address, so messages mention the first address only when it
// differs.
std::string BeforeRedirectNote(const std::string& finalUrl, const std::string& url) {
    return finalUrl == url ? "" : " (originally " + KT_UbuShownText(url) + " before redirect)";
}

// Set when the person cancels a download; the check then ends without a word.
bool g_checkCancelled = false;

using Clock = std::chrono::steady_clock;

// When the running check must end; unset between checks.
std::optional<Clock::time_point> g_checkDeadline;

// Starts the check's clock unless a check already runs: the outermost routine
// sets the deadline, and every download inside it keeps to it.
class CheckClock {
public:
    // Only a clock that finds no deadline owns it; nested clocks leave it alone, so a download
    // routine called inside KT_UbuWebCheckVersion shares the outer time budget.
    CheckClock() : outermost_(!g_checkDeadline) {
        if (outermost_)
            g_checkDeadline = Clock::now() + KT_UbuCheckTimeLimit();
    }
    // Only the owner clears the deadline, which ends the check's time budget.
    ~CheckClock() {
        if (outermost_)
            g_checkDeadline.reset();
    }
    CheckClock(const CheckClock&) = delete;
    CheckClock& operator=(const CheckClock&) = delete;

private:
    bool outermost_;
};

std::string CheckTimeText() {
    // Rounds milliseconds up: 30000 gives "30 seconds", 1500 gives "2 seconds" and 1000 gives "1
    // second".
    const auto seconds = (KT_UbuCheckTimeLimit().count() + 999) / 1000;
    return std::to_string(seconds) + (seconds == 1 ? " second" : " seconds");
}

// One download of the check; a failure is logged with its reason.
KtDownloadResult Fetch(const std::string& url, std::size_t sizeLimit, bool keepFirstBytes) {
    // Works on a copy of the shared limits, so the caller's size cap and the check's deadline
    // apply to this download only.
    KtDownloadLimits limits = KT_UbuDownloadLimits();
    limits.maxBytes = std::min(limits.maxBytes, sizeLimit);
    limits.keepFirstBytes = keepFirstBytes;
    // When no check is running, the deadline is effectively never.
    limits.deadline = g_checkDeadline.value_or(Clock::time_point::max());
    // Whether the check's deadline, rather than the download's own limit, ends this one when it runs long.
    const bool deadlineFirst =
        limits.deadline - Clock::now() <= std::chrono::milliseconds(limits.totalTimeoutMs);
    // The callback lets the person stop the wait; a cancellation is recorded globally so that
    // KT_UbuBuiltInUpdateCheck ends quietly.
    KtDownloadResult result =
        KT_DownloadToMemory(url, limits, [] { return platform::UserInteraction().ContinueWait(); });
    if (result.cancelled)
        g_checkCancelled = true;
    // A timeout is blamed on the whole check only when its deadline came before the download's own
    // timeout; for example, with 2 s left of the check and a 10 s download timeout, the message
    // names the check's limit.
    if (!result.ok && deadlineFirst && result.timedOut)
        result.error = "the update check took longer than " + CheckTimeText();
    if (!result.ok)
        Log("Update check: " + KT_UbuShownText(url) + " not downloaded: " + result.error);
    else if (result.cut)
        Log("Update check: " + KT_UbuShownText(url) + " is longer than " + std::to_string(limits.maxBytes) +
            " bytes; only its beginning is read.");
    return result;
}

// A text cut at a byte count may end inside a character: that part goes.
void DropIncompleteLastCharacter(std::string& text) {
    // Steps back over up to four continuation bytes (10xxxxxx) at the end to find where the last
    // character starts.
    size_t start = text.size();
    while (start > 0 && text.size() - start < 4 &&
           (static_cast<unsigned char>(text[start - 1]) & 0xC0) == 0x80)
        --start;
    // When only continuation bytes reach back to the start, or the text is empty, there is no lead
    // byte to judge, and the text stays as it is.
    if (start == 0)
        return;
    const auto lead = static_cast<unsigned char>(text[start - 1]);
    // The lead byte's high bits give the character's length. For example, a text ending "E2 82"
    // has a 3-byte lead with only 2 bytes present, so both go, while "E2 82 AC" stays; a lone
    // trailing 0xC3 also goes.
    const size_t length = lead >= 0xF0 ? 4 : lead >= 0xE0 ? 3 : lead >= 0xC0 ? 2 : 1;
    if (text.size() - (start - 1) < length)
        text.resize(start - 1);
}

// The version file's rounds (see KT_UbuDownloadVersionFile); with
// keepFirstBytes a file over the limit is read up to it.
int DownloadFollowingOverrides(const std::string& programName, const std::string& url, std::string& finalUrl,
                               std::string& message, std::string& contents, std::size_t sizeLimit,
                               bool keepFirstBytes) {
    // A file may name another place to read it from; a chain longer than this is refused.
    constexpr int kMaxOverrides = 10;
    // Each round downloads the current address and looks for an Override_VersionFileRemote tag; a
    // missing override, or one naming the address just read, ends the chain with 1, and any other
    // override sends the next round there.
    finalUrl = url;
    int overrides = 0;
    for (;;) {
        // Cleared first, so a failed round leaves no text from an earlier file.
        contents.clear();
        KtDownloadResult fetched = Fetch(finalUrl, sizeLimit, keepFirstBytes);
        if (!fetched.ok) {
            message = "Could not download internet version file for " + programName + " at " +
                      KT_UbuShownText(finalUrl) + BeforeRedirectNote(finalUrl, url) + ": " +
                      KT_UbuShownText(fetched.error);
            return KT_UBU_ERROR;
        }
        contents = std::move(fetched.body);
        // Only a cut download can end in the middle of a character.
        if (fetched.cut)
            DropIncompleteLastCharacter(contents);
        std::string target;
        KT_UbuGetOverrideVersionFileRemote(contents, target);
        // An override naming the address just read would loop forever, so it is treated as the end
        // of the chain.
        if (target.empty() || target == finalUrl)
            return 1;
        finalUrl = target;
        // Up to ten overrides are followed, which means up to eleven downloads; the eleventh
        // override is refused.
        if (++overrides > kMaxOverrides) {
            message = "Too many redirect Overrides for " + programName + " found in " +
                      KT_UbuShownText(finalUrl) + BeforeRedirectNote(finalUrl, url);
            contents.clear();
            return KT_UBU_ERROR;
        }
    }
}

// Lines split at line feeds; a last line without one counts like any other.
std::vector<std::string> Lines(const std::string& text) {
    // For example, "a\nb" and "a\nb\n" both give {"a","b"}, and "\n" gives one empty line; a CR
    // before an LF stays in its line.
    std::vector<std::string> lines;
    size_t start = 0;
    while (start < text.size()) {
        size_t end = text.find('\n', start);
        if (end == std::string::npos)
            end = text.size();
        lines.push_back(text.substr(start, end - start));
        start = end + 1;
    }
    return lines;
}

// The value of <tag>...</tag> on one line, if the line has it.
bool TaggedValueOnLine(const std::string& line, const std::string& tag, std::string& value) {
    // Uses the first opening tag and the first closing tag on the line; a closing tag before the
    // opening one fails, as in "</V><V>x". On failure, value is left untouched.
    const std::string open = "<" + tag + ">";
    const std::string close = "</" + tag + ">";
    const size_t openAt = line.find(open);
    if (openAt == std::string::npos)
        return false;
    const size_t closeAt = line.find(close);
    if (closeAt == std::string::npos || closeAt < openAt + open.size())
        return false;
    value = line.substr(openAt + open.size(), closeAt - openAt - open.size());
    return true;
}

// The local update information file is small; more than this is not one.
constexpr std::size_t kLocalFileLimit = 1 << 20;

// Reads at most kLocalFileLimit bytes, so a longer file is cut at the limit. Reaching end of file
// still counts as success, since only badbit is treated as failure.
bool ReadSmallFile(const std::string& path, std::string& bytes) {
    std::ifstream in(path, std::ios::binary);
    if (!in)
        return false;
    bytes.assign(kLocalFileLimit, '\0');
    in.read(bytes.data(), static_cast<std::streamsize>(bytes.size()));
    bytes.resize(static_cast<size_t>(in.gcount()));
    return !in.bad();
}

// A version marker "@<version>" counts only where the version ends there.
// One pass over the text (Knuth-Morris-Pratt): a marker that nearly matches
// everywhere costs no more than one that never does.
size_t FindMarker(const std::string& text, const std::string& marker) {
    // fallback[i]: the length of the longest proper prefix of marker[0..i] that also ends it.
    std::vector<size_t> fallback(marker.size(), 0);
    // Builds the fallback table; for "@1.@1" it is {0,0,0,1,2}.
    for (size_t i = 1, k = 0; i < marker.size(); ++i) {
        while (k > 0 && marker[i] != marker[k])
            k = fallback[k - 1];
        if (marker[i] == marker[k])
            ++k;
        fallback[i] = k;
    }
    // Scans the text once, with k as the number of marker characters matched so far.
    for (size_t i = 0, k = 0; i < text.size(); ++i) {
        while (k > 0 && text[i] != marker[k])
            k = fallback[k - 1];
        if (text[i] == marker[k])
            ++k;
        if (k < marker.size())
            continue;
        const size_t end = i + 1;
        // A match followed by a digit or '.' belongs to a longer version, so "@1.2" inside "@1.20"
        // or "@1.2.1" is passed over; end of text or any other character accepts the match.
        if (end == text.size() || !(std::isdigit(static_cast<unsigned char>(text[end])) || text[end] == '.'))
            return end - marker.size();
        // After a rejected match, falls back as after any full match, so overlapping later matches
        // are still found.
        k = fallback[k - 1];
    }
    return std::string::npos;
}

size_t FindVersionMarker(const std::string& text, const std::string& version) {
    size_t at = FindMarker(text, "@" + version);
    // "@1.2" is searched first; the "@v1.2" form is used only when the plain form is absent, even
    // if the "v" form appears earlier.
    return at != std::string::npos ? at : FindMarker(text, "@v" + version);
}

// The next number of a dotted version; false when the token is not a number.
bool NextVersionNumber(std::string& rest, std::int32_t& number) {
    std::string token;
    // A side with no numbers left counts as 0, so "1.2" and "1.2.0" compare equal.
    if (rest.empty()) {
        number = 0;
        return true;
    }
    KT_SplitNextToken(rest, token, '.');
    // Only the token's first character is checked to be a digit; how the rest converts is left to
    // KT_StringToInt.
    if (token.empty() || !std::isdigit(static_cast<unsigned char>(token[0])))
        return false;
    number = KT_StringToInt(token);
    return true;
}

} // namespace

// These download limits are shared and can be changed by callers; each Fetch copies them and
// narrows the copy.
KtDownloadLimits& KT_UbuDownloadLimits() {
    static KtDownloadLimits limits;
    return limits;
}

std::chrono::milliseconds& KT_UbuCheckTimeLimit() {
    // Room for the version file, its overrides and the text of what is new on
    // a slow line; a server that answers slower than that gets no longer.
    static std::chrono::milliseconds limit(30000);
    // Returned by reference so callers can change the limit between checks; CheckClock reads it
    // only when it sets a deadline.
    return limit;
}

// Cuts a long text to KT_UBU_MAX_SHOWN_TEXT bytes, then back to a whole character, and marks the
// cut with "...", so the result can be three bytes longer than the limit.
std::string KT_UbuShownText(std::string text) {
    if (text.size() <= KT_UBU_MAX_SHOWN_TEXT)
        return text;
    text.resize(KT_UBU_MAX_SHOWN_TEXT);
    DropIncompleteLastCharacter(text);
    return text + "...";
}

// ---- Hand-off to the updater ----

std::string KT_UbuRedirectFolder() {
    // Without a data folder the token would turn into a path at the root.
    if (KT_GetSpecialFolderPath(CSIDL_COMMON_APPDATA, "").empty() &&
        KT_GetSpecialFolderPath(CSIDL_PERSONAL, "").empty())
        return "";
    std::string folder = "%COMMONAPPDATA%/Quorvane/ZoZododoz/";
    KT_LaunchFileReplaceEnvVars(folder);
    // The folder ends in '/', so callers append file names directly.
    return folder + "RedirectFiles/";
}

// programName becomes a file name in the redirect folder, so a name containing '/' is refused; the
// file holds the program folder without its trailing slash.
bool KT_UbuWriteRedirectFile(std::string programName, std::string programFolder) {
    const std::string folder = KT_UbuRedirectFolder();
    KT_StripTrailingSlash(programFolder);
    if (folder.empty() || programName.find('/') != std::string::npos) {
        Log("KT_UbuWriteRedirectFile: no redirect folder for " + programName);
        return false;
    }
    if (!KT_CreateDirectoryPath(folder))
        return false;
    const std::string path = folder + programName + ".ubupdateredirect";
    // A failed write shows up here as an exception and becomes a false result.
    try {
        platform::WriteFileAtomic(path, programFolder);
    } catch (const std::exception& error) {
        Log("KT_UbuWriteRedirectFile could not write " + path + ": " + error.what());
        return false;
    }
    return true;
}

// Candidates are tried in this order: updaterFolder itself (in case it already names the file),
// updaterFolder plus the name, the install location from the machine hive plus the name, and
// scanFolder plus the name. The first file that exists wins.
std::string KT_UbuFindUpdaterExeNamed(std::string scanFolder, std::string updaterFolder,
                                      std::string fileName) {
    std::vector<std::string> candidates;
    if (!updaterFolder.empty()) {
        candidates.push_back(updaterFolder);
        KT_StripTrailingSlash(updaterFolder);
        candidates.push_back(updaterFolder + "/" + fileName);
    }
    const std::string installed = KT_RegistryReadStringHKLM(
        "SOFTWARE\\Microsoft\\Windows\\CurrentVersion\\Uninstall\\ZoZododoz_is1", "InstallLocation");
    // The install location is joined without a separator, so it forms a path only when it ends in
    // '/'.
    if (!installed.empty())
        candidates.push_back(installed + fileName);
    if (!scanFolder.empty()) {
        KT_StripTrailingSlash(scanFolder);
        candidates.push_back(scanFolder + "/" + fileName);
    }
    for (const std::string& candidate : candidates)
        if (KT_FileExists(candidate))
            return candidate;
    return "";
}

std::string KT_UbuFindUpdaterExe(std::string scanFolder, std::string updaterFolder) {
    // The first file name is looked for in every place before the second name is tried anywhere.
    std::string found = KT_UbuFindUpdaterExeNamed(scanFolder, updaterFolder, "UbUppdater.exe");
    return found.empty() ? KT_UbuFindUpdaterExeNamed(scanFolder, updaterFolder, "zozododoz.exe") : found;
}

// Splits parameters at blanks and tabs with no quoting, then appends the fixed switches. For
// example, "-a  -b" with scan folder "/x" gives {"-a","-b","-check","-closexits","-scandir=/x"};
// the scan folder stays one argument even when it contains blanks, since no shell parses the list.
std::vector<std::string> KT_UbuUpdaterArguments(const std::string& parameters,
                                                const std::string& scanFolder) {
    std::vector<std::string> arguments;
    size_t at = 0;
    while ((at = parameters.find_first_not_of(" \t", at)) != std::string::npos) {
        const size_t end = parameters.find_first_of(" \t", at);
        arguments.push_back(parameters.substr(at, end == std::string::npos ? std::string::npos : end - at));
        at = end;
    }
    arguments.insert(arguments.end(), {"-check", "-closexits", "-scandir=" + scanFolder});
    return arguments;
}

bool KT_UbuStartProgram(const std::string& path, const std::vector<std::string>& arguments,
                        const std::string& workingFolder) {
    std::vector<char*> argv;
    // argv points into path and arguments, which must stay alive until posix_spawn returns;
    // argv[0] is the path itself.
    argv.push_back(const_cast<char*>(path.c_str()));
    for (const std::string& argument : arguments)
        argv.push_back(const_cast<char*>(argument.c_str()));
    argv.push_back(nullptr);

    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    // When the working folder is missing, the chdir is skipped and the child keeps the current
    // folder.
    if (KT_FolderExists(workingFolder))
        posix_spawn_file_actions_addchdir_np(&actions, workingFolder.c_str());
    pid_t child = 0;
    // glibc reports a failed exec here, so a missing or unusable program is seen.
    const int error = posix_spawn(&child, path.c_str(), &actions, nullptr, argv.data(), environ);
    posix_spawn_file_actions_destroy(&actions);
    if (error != 0) {
        Log("Could not start " + path + ": " + std::strerror(error));
        return false;
    }
    // The program runs on its own; its exit status is collected so it leaves no zombie.
    std::thread([child] { waitpid(child, nullptr, 0); }).detach();
    return true;
}

bool KT_UbuCheckForUpdates(std::string programName, void* window, std::string scanFolder,
                           std::string updaterFolder, std::string parameters, std::string title,
                           bool forceBuiltIn) {
    KT_StripTrailingSlash(scanFolder);
    // Recorded before the defaults below are applied: when no scan folder was given, the updater
    // search skips the scan-folder candidate.
    const bool noScanFolder = scanFolder.empty();
    if (scanFolder.empty() || scanFolder == ".")
        scanFolder = KT_GetProgramDirectory();
    else if (scanFolder == "..")
        scanFolder = KT_ParentPath(KT_GetProgramDirectory());
    // "." and ".." name folders beside the program, never the current folder: a program found there is
    // started.
    std::string updater = KT_UbuFindUpdaterExe(noScanFolder ? "" : scanFolder, updaterFolder);

    // The spawn arguments are built before the switches are added to parameters; from then on,
    // parameters serves only as log text and as the word list for the built-in check.
    const std::vector<std::string> arguments = KT_UbuUpdaterArguments(parameters, scanFolder);
    if (!parameters.empty())
        parameters += " ";
    // The quotes here matter only for the log text; the spawn list already holds -scandir as a
    // single argument.
    parameters += "-check -closexits \"-scandir=" + scanFolder + "\"";
    // A title of "a" asks for the default title.
    if (title == "a")
        title = DefaultTitle(programName);
    if (forceBuiltIn)
        updater.clear();

    if (!updater.empty()) {
        Log("Starting " + updater + " " + parameters);
        // If the start fails, control falls through to the built-in check, and the result is false
        // even though a check ran.
        if (KT_UbuStartProgram(updater, arguments, scanFolder))
            return true;
    }
    KT_UbuBuiltInUpdateCheck(programName, window, scanFolder, title, parameters);
    return false;
}

// ---- The built-in check ----

std::string KT_UbuFindUpdateFile(std::string folder) {
    KT_StripTrailingSlash(folder);
    std::vector<std::string> names;
    std::error_code error;
    // An error while listing ends the loop, but entries already seen still count.
    for (fs::directory_iterator it(folder, error), end; !error && it != end; it.increment(error)) {
        const std::string name = it->path().filename().string();
        std::error_code typeError;
        // A name must be longer than ".ubupdate" alone; entries whose type cannot be read are
        // kept.
        if (name.size() > 9 && name.ends_with(".ubupdate") && !it->is_directory(typeError))
            names.push_back(name);
    }
    if (names.empty())
        return "";
    // The listing's order depends on the disk; by name, the same file is read every time.
    return folder + "/" + *std::min_element(names.begin(), names.end());
}

// Fails when the file cannot be read or names no web page; the version and the version-file
// address may stay empty.
bool KT_UbuParseUpdateFile(std::string path, std::string& webPage, std::string& version,
                           std::string& versionFileUrl) {
    webPage.clear();
    version.clear();
    versionFileUrl.clear();
    std::string contents;
    if (!ReadSmallFile(path, contents)) {
        Log("Update check: cannot read " + path);
        return false;
    }
    // Each matching line overwrites the value, so the last line with a given tag wins, and lines
    // without that tag leave it alone.
    for (const std::string& line : Lines(contents)) {
        TaggedValueOnLine(line, "WebPage", webPage);
        TaggedValueOnLine(line, "Version", version);
        TaggedValueOnLine(line, "VersionFileRemote", versionFileUrl);
    }
    return !webPage.empty();
}

bool KT_UbuReadLocalUpdateInfo(std::string folder, std::string& webPage, std::string& version,
                               std::string& versionFileUrl) {
    const std::string path = KT_UbuFindUpdateFile(folder);
    if (path.empty())
        return false;
    return KT_UbuParseUpdateFile(path, webPage, version, versionFileUrl);
}

// Adds a CR only before a bare LF, so "a\nb\r\nc" becomes "a\r\nb\r\nc"; the reserve allows for
// one line per 16 bytes.
std::string KT_UbuLfToCrLf(std::string text) {
    std::string out;
    out.reserve(text.size() + text.size() / 16);
    for (size_t i = 0; i < text.size(); ++i) {
        if (text[i] == '\n' && (i == 0 || text[i - 1] != '\r'))
            out += '\r';
        out += text[i];
    }
    return out;
}

void KT_UbuShowUpdateDialog(std::string webPage, std::string updaterPage, std::string preferredPage,
                            std::string title, std::string message, std::string whatsNew) {
    platform::UserInteraction().UpdateResultDialog({std::move(title), std::move(message), std::move(whatsNew),
                                                    std::move(webPage), std::move(updaterPage),
                                                    std::move(preferredPage)});
}

void KT_UbuBuiltInUpdateCheck(std::string programName, void*, std::string scanFolder, std::string title,
                              std::string parameters) {
    std::string webPage, installed, versionFileUrl;
    // The result is not checked; empty values then steer the steps below, so there is no web check
    // without an address, and the dialog says no web page is known.
    KT_UbuReadLocalUpdateInfo(scanFolder, webPage, installed, versionFileUrl);

    // Starts as up to date, so without a web check only the final dialog runs, with its text about
    // checking manually.
    int result = KT_UBU_UP_TO_DATE;
    std::string message, whatsNewCut;
    if (!HasWord(parameters, "-nohelperweb") && !versionFileUrl.empty()) {
        std::string preferredPage, remote, whatsNewFull;
        // Reset before each check; Fetch sets it when the person cancels a download.
        g_checkCancelled = false;
        {
            // The wait guard lives only for the web check, so the waiting notice ends before any
            // message box appears.
            platform::TWaitGuard wait("Checking for updates of " +
                                      (programName.empty() ? "the program" : programName) + "...");
            result = KT_UbuWebCheckVersion(programName, versionFileUrl, installed, webPage, preferredPage,
                                           message, remote, whatsNewFull, whatsNewCut);
        }
        if (g_checkCancelled) {
            Log("Update check cancelled");
            return;
        }
        if (result == KT_UBU_UP_TO_DATE) {
            // "-shownew", "-nothingexit", an empty title or a title of "." each suppress the
            // up-to-date box.
            if (!HasWord(parameters, "-shownew") && !HasWord(parameters, "-nothingexit") && !title.empty() &&
                title != ".")
                platform::UserInteraction().MessageBox((programName.empty() ? "The program" : programName) +
                                                           " is up to date (v" + installed +
                                                           ").\r\n\r\n Update check complete.",
                                                       title, platform::MB_OK | platform::MB_ICONINFORMATION);
            return;
        }
        // With -silenterror, errors and an installed version newer than the web one end without a
        // dialog.
        if (result != KT_UBU_NEWER_AVAILABLE && HasWord(parameters, "-silenterror"))
            return;
        // Once the web check has something to report, an empty or "." title no longer silences it.
        if (title.empty() || title == ".")
            title = DefaultTitle(programName);
    }
    // Reached only without a web check or with a title already set; an empty title then means no
    // dialog.
    if (title.empty())
        return;

    std::string dialogMessage = result == KT_UBU_ERROR ? "ATTENTION:\r\n\r\n" : "";
    if (!message.empty())
        dialogMessage += message + "\r\n\r\n";
    if (webPage.empty())
        dialogMessage += "Could not determine web page to check.";
    else if (result == KT_UBU_NEWER_AVAILABLE)
        dialogMessage += "You can now visit the web page and download the latest update.";
    else
        dialogMessage += "You can visit the web page and check for updates manually.";

    // Shows the cut what's-new text in CR LF lines, or else a note pointing to the program's web
    // page.
    const std::string whatsNew =
        !whatsNewCut.empty()
            ? KT_UbuLfToCrLf(whatsNewCut)
            : "Please visit the " + programName +
                  " program web page for more information and to learn about the latest features.";
    KT_UbuShowUpdateDialog(webPage, "", "", title, dialogMessage, whatsNew);
}

// ---- The remote check ----

bool KT_UbuReadTaggedValue(const std::string& contents, const std::string& tag, std::string& value) {
    // Unlike the local file, here the first line holding the tag wins; value stays empty when no
    // line has it.
    value.clear();
    for (const std::string& line : Lines(contents))
        if (TaggedValueOnLine(line, tag, value))
            return true;
    return false;
}

bool KT_UbuGetProgramVersion(const std::string& contents, std::string& value) {
    return KT_UbuReadTaggedValue(contents, "Program_Version", value);
}
bool KT_UbuGetWhatsNewFile(const std::string& contents, std::string& value) {
    return KT_UbuReadTaggedValue(contents, "WhatsNewFile", value);
}
bool KT_UbuGetOverrideVersionFileRemote(const std::string& contents, std::string& value) {
    return KT_UbuReadTaggedValue(contents, "Override_VersionFileRemote", value);
}
bool KT_UbuGetOverrideWebPage(const std::string& contents, std::string& value) {
    return KT_UbuReadTaggedValue(contents, "Override_WebPage", value);
}

int KT_UbuDownloadVersionFile(std::string programName, std::string url, std::string& finalUrl,
                              std::string& message, std::string& contents, std::size_t sizeLimit) {
    // Its own CheckClock gives a deadline even when this is called alone; inside
    // KT_UbuWebCheckVersion it shares the outer deadline.
    const CheckClock clock;
    return DownloadFollowingOverrides(programName, url, finalUrl, message, contents, sizeLimit, false);
}

int KT_UbuLoadFileContents(std::string programName, std::string url, std::string& finalUrl,
                           std::string& message, std::string& text, std::size_t sizeLimit) {
    const CheckClock clock;
    // Any result other than 1 becomes KT_UBU_ERROR. An over-long file is read up to the limit
    // instead of failing.
    if (DownloadFollowingOverrides(programName, url, finalUrl, message, text, sizeLimit, true) != 1)
        return KT_UBU_ERROR;
    if (const size_t zero = text.find('\0'); zero != std::string::npos)
        text.resize(zero);
    return 1;
}

// Compares the numbers from the left, and the first difference decides. For example, installed
// "1.10" against remote "1.9" gives 1=1 and then 9<10, so KT_UBU_INSTALLED_IS_NEWER; installed
// "2.0" against remote "2" is up to date.
int KT_UbuCompareVersions(std::string programName, std::string installedVersion, std::string remoteVersion,
                          std::string& message) {
    if (remoteVersion.empty()) {
        message = "Remote version information for " + programName + " not found.";
        return KT_UBU_ERROR;
    }
    if (installedVersion.empty()) {
        message = "Local version information for " + programName + " not found.";
        return KT_UBU_ERROR;
    }
    // Dotted numbers are short; a longer text is no version and is not repeated in the message.
    if (installedVersion.size() > KT_UBU_MAX_VERSION_LENGTH ||
        remoteVersion.size() > KT_UBU_MAX_VERSION_LENGTH) {
        message = "Version information for " + programName + " in wrong format.";
        return KT_UBU_ERROR;
    }
    std::string installedRest = installedVersion, remoteRest = remoteVersion;
    KT_TrimWhitespace(installedRest);
    KT_TrimWhitespace(remoteRest);
    // Runs while either side has numbers left; the shorter side supplies zeros.
    while (!installedRest.empty() || !remoteRest.empty()) {
        std::int32_t installed = 0, remote = 0;
        if (!NextVersionNumber(installedRest, installed) || !NextVersionNumber(remoteRest, remote)) {
            message = "Version information for " + programName + " in wrong format.";
            return KT_UBU_ERROR;
        }
        if (remote < installed) {
            message = "You have a newer version of " + programName + " (v" + installedVersion +
                      ") than what's on the web (v" + remoteVersion + ").";
            return KT_UBU_INSTALLED_IS_NEWER;
        }
        if (remote > installed) {
            message = "A new version of " + programName + " is available (v" + remoteVersion + ").";
            return KT_UBU_NEWER_AVAILABLE;
        }
    }
    return KT_UBU_UP_TO_DATE;
}

int KT_UbuWebCheckVersion(std::string programName, std::string versionFileUrl, std::string installedVersion,
                          std::string& webPage, std::string& preferredPage, std::string& message,
                          std::string& remoteVersion, std::string& whatsNewFull, std::string& whatsNewCut) {
    // This is the outermost clock of a web check: the version file, its overrides and the
    // what's-new file share one deadline.
    const CheckClock clock;
    preferredPage.clear();
    remoteVersion.clear();
    whatsNewFull.clear();
    whatsNewCut.clear();
    std::string finalUrl, contents;
    // message already holds the reason given by the download.
    if (KT_UbuDownloadVersionFile(programName, versionFileUrl, finalUrl, message, contents) != 1)
        return KT_UBU_ERROR;
    std::string whatsNewValue, overrideWebPage;
    KT_UbuGetProgramVersion(contents, remoteVersion);
    KT_UbuGetWhatsNewFile(contents, whatsNewValue);
    if (remoteVersion.empty()) {
        message = "Remote version information for " + programName + " not found in " +
                  KT_UbuShownText(finalUrl) + BeforeRedirectNote(finalUrl, versionFileUrl);
        return KT_UBU_ERROR;
    }
    // Longer than any browser takes an address: no page to send the person to.
    constexpr std::size_t kMaxWebPageLength = 2048;
    // An override that is present but empty leaves webPage as the local file gave it.
    if (KT_UbuGetOverrideWebPage(contents, overrideWebPage) && !overrideWebPage.empty()) {
        if (overrideWebPage.size() <= kMaxWebPageLength)
            webPage = overrideWebPage;
        else
            Log("Update check: the web page named by " + KT_UbuShownText(finalUrl) + " is too long; " +
                KT_UbuShownText(webPage) + " stays");
    }
    // The comparison alone decides the result: what's-new text is fetched only for a newer
    // version, and a failure to get it changes nothing here.
    const int result = KT_UbuCompareVersions(programName, installedVersion, remoteVersion, message);
    if (result == KT_UBU_NEWER_AVAILABLE) {
        std::string whatsNewMessage;
        // A relative what's-new name is resolved against the address the version file was finally
        // read from, not the first one.
        KT_UbuFetchWhatsNew(programName, finalUrl, whatsNewValue, whatsNewMessage, whatsNewFull, whatsNewCut,
                            installedVersion, remoteVersion);
    }
    return result;
}

int KT_UbuDownloadWhatsNew(std::string programName, std::string versionFileUrl, std::string whatsNewValue,
                           std::string& message, std::string& text) {
    const std::string base = KT_ParentPath(versionFileUrl);
    std::string url;
    // No name means whatsnew.txt beside the version file, and "none" means there is no what's-new
    // text. A name without "://" is relative to the version file's folder; anything else is a full
    // address.
    if (whatsNewValue.empty())
        url = base + "/whatsnew.txt";
    else if (whatsNewValue == "none")
        return KT_UBU_ERROR;
    else if (whatsNewValue.find("://") == std::string::npos)
        url = base + "/" + whatsNewValue;
    else
        url = whatsNewValue;
    std::string finalUrl;
    // A what's-new file longer than 999999 bytes is read up to that size.
    return KT_UbuLoadFileContents(programName, url, finalUrl, message, text, 999999);
}

int KT_UbuFetchWhatsNew(std::string programName, std::string versionFileUrl, std::string whatsNewValue,
                        std::string& message, std::string& fullText, std::string& cutText,
                        std::string installedVersion, std::string remoteVersion) {
    // The text is cut only after a successful download; message keeps the download's reason for
    // the caller.
    if (KT_UbuDownloadWhatsNew(programName, versionFileUrl, whatsNewValue, message, fullText) != 1)
        return KT_UBU_ERROR;
    return KT_UbuCutWhatsNew(fullText, installedVersion, remoteVersion, cutText);
}

int KT_UbuCutWhatsNew(const std::string& text, const std::string& installedVersion,
                      const std::string& remoteVersion, std::string& cutText) {
    const size_t installedAt = FindVersionMarker(text, installedVersion);
    const size_t remoteAt = FindVersionMarker(text, remoteVersion);
    // Without both markers nothing can be cut, so the whole text is shown.
    if (installedAt == std::string::npos || remoteAt == std::string::npos) {
        cutText = text;
    } else if (remoteAt <= installedAt) {
        // Newest first: everything above the installed version.
        cutText = text.substr(0, installedAt);
    } else {
        // Oldest first: from the marker after the installed version's to the end.
        size_t next = std::string::npos;
        // The next entry is the first '@' that starts a line after the installed marker, whether
        // lines end in LF or CR.
        for (const char* lineStart : {"\n@", "\r@"}) {
            const size_t at = text.find(lineStart, installedAt + 1);
            if (at != std::string::npos)
                next = std::min(next, at);
        }
        // When no later entry exists, the whole text is kept.
        cutText = next == std::string::npos ? text : text.substr(next + 1);
    }
    // An empty cut counts as an error, for example when the installed version's marker is at the
    // very top of newest-first text.
    return cutText.empty() ? KT_UBU_ERROR : 1;
}
