#pragma once
// The program's side of the update check: the redirect file that tells the
// separate updater where the program is installed, the search for that updater
// and its start, the program's own check when the updater is missing, and the
// web side of that check (the remote version file and the text of what is new).
// Free routines on standard strings; nothing here throws. Downloads stay in
// memory; while one runs the person sees a busy window and may cancel it.

#include "Utils/KtDownload.h"

#include <chrono>
#include <cstddef>
#include <string>
#include <vector>

// Outcome codes of the remote check and of the version comparison.
enum : int {
    KT_UBU_ERROR = -1,
    KT_UBU_UP_TO_DATE = 0,
    KT_UBU_NEWER_AVAILABLE = 1,
    KT_UBU_INSTALLED_IS_NEWER = 2,
};

// ---- Hand-off to the updater ----

// Writes "<name>.ubupdateredirect" into the updater's RedirectFiles folder under
// the user's data folder: the program folder without its trailing '/', nothing
// else. Written whole or not at all; true only when the file was written.
bool KT_UbuWriteRedirectFile(std::string programName, std::string programFolder);

// The folder the redirect files go to, ending in '/'; empty when the system
// names no data folder.
std::string KT_UbuRedirectFolder();

// Starts the updater with the folder to scan, or runs the built-in check when
// there is none (or forceBuiltIn is set, or it cannot be started). True only
// when the updater was started. window is the owner of what is shown; boxes
// go to the active window here, so it may be null.
bool KT_UbuCheckForUpdates(std::string programName, void* window, std::string scanFolder,
                           std::string updaterFolder, std::string parameters, std::string title,
                           bool forceBuiltIn);

// Full path of the updater program, or the empty text.
std::string KT_UbuFindUpdaterExe(std::string scanFolder, std::string updaterFolder);
std::string KT_UbuFindUpdaterExeNamed(std::string scanFolder, std::string updaterFolder,
                                      std::string fileName);

// The updater's arguments: the caller's parameters split at blanks, then
// "-check", "-closexits" and "-scandir=<folder>".
std::vector<std::string> KT_UbuUpdaterArguments(const std::string& parameters, const std::string& scanFolder);

// Starts a program with an argument list (no shell) in workingFolder (when it
// exists), without waiting for it; false when it could not be started.
bool KT_UbuStartProgram(const std::string& path, const std::vector<std::string>& arguments,
                        const std::string& workingFolder);

// ---- The built-in check ----

void KT_UbuBuiltInUpdateCheck(std::string programName, void* window, std::string scanFolder,
                              std::string title, std::string parameters);

// The local update information of a folder; true when its file was found and
// named a web page. The outputs stay as they were when there is no file.
bool KT_UbuReadLocalUpdateInfo(std::string folder, std::string& webPage, std::string& version,
                               std::string& versionFileUrl);
// The first "*.ubupdate" file of the folder by name, or the empty text.
std::string KT_UbuFindUpdateFile(std::string folder);
// Reads the tags "WebPage", "Version" and "VersionFileRemote" (a later line
// wins); the outputs are emptied first. True when a web page was found.
bool KT_UbuParseUpdateFile(std::string path, std::string& webPage, std::string& version,
                           std::string& versionFileUrl);

// Shows the result dialog through the user-interaction seam.
void KT_UbuShowUpdateDialog(std::string webPage, std::string updaterPage, std::string preferredPage,
                            std::string title, std::string message, std::string whatsNew);

// Every lone line feed becomes CR LF; a CR LF stays as it is.
std::string KT_UbuLfToCrLf(std::string text);

// ---- The remote check ----

// Downloads the version file (following the overrides it names), compares its
// version with the installed one and, for a newer one, fetches the text of what
// is new and cuts out what came after the installed version.
int KT_UbuWebCheckVersion(std::string programName, std::string versionFileUrl, std::string installedVersion,
                          std::string& webPage, std::string& preferredPage, std::string& message,
                          std::string& remoteVersion, std::string& whatsNewFull, std::string& whatsNewCut);

// 1 with the file's text and the address it finally came from, or -1 with the
// message (a failed download ends in its reason: ": could not connect"). A file that names an
// "Override_VersionFileRemote" other than its own address is fetched from there instead, at most 10 times.
int KT_UbuDownloadVersionFile(std::string programName, std::string url, std::string& finalUrl,
                              std::string& message, std::string& contents,
                              std::size_t sizeLimit = KtDownloadLimits().maxBytes);
// The same, except that a file over the limit is read up to the limit (never
// ending inside a character) instead of failing; the text is cut before a zero byte.
int KT_UbuLoadFileContents(std::string programName, std::string url, std::string& finalUrl,
                           std::string& message, std::string& text, std::size_t sizeLimit);

// The text between "<tag>" and the first "</tag>" after it on the first line
// that has both; false (value empty) when no line has.
bool KT_UbuReadTaggedValue(const std::string& contents, const std::string& tag, std::string& value);
bool KT_UbuGetProgramVersion(const std::string& contents, std::string& value);
bool KT_UbuGetWhatsNewFile(const std::string& contents, std::string& value);
bool KT_UbuGetOverrideVersionFileRemote(const std::string& contents, std::string& value);
bool KT_UbuGetOverrideWebPage(const std::string& contents, std::string& value);

// Dotted versions compared number by number ("1.2" equals "1.2.0"); a number
// must start with a digit, or the versions are in the wrong format.
int KT_UbuCompareVersions(std::string programName, std::string installedVersion, std::string remoteVersion,
                          std::string& message);

int KT_UbuFetchWhatsNew(std::string programName, std::string versionFileUrl, std::string whatsNewValue,
                        std::string& message, std::string& fullText, std::string& cutText,
                        std::string installedVersion, std::string remoteVersion);
int KT_UbuDownloadWhatsNew(std::string programName, std::string versionFileUrl, std::string whatsNewValue,
                           std::string& message, std::string& text);
// Keeps the part of a what's-new text (newest or oldest first) that lies
// between the installed and the remote version's markers ("@1.2" or "@v1.2",
// not followed by a digit or '.'); -1 when that part is empty.
int KT_UbuCutWhatsNew(const std::string& text, const std::string& installedVersion,
                      const std::string& remoteVersion, std::string& cutText);

// The limits every download of the check uses.
KtDownloadLimits& KT_UbuDownloadLimits();
// The time the whole remote check may take, every download and override
// included (30 seconds); the routines above that fetch keep it from their start.
std::chrono::milliseconds& KT_UbuCheckTimeLimit();

// A version longer than this is in the wrong format.
inline constexpr std::size_t KT_UBU_MAX_VERSION_LENGTH = 64;
// The most of a server's text (an address, a reason) that goes into a message.
inline constexpr std::size_t KT_UBU_MAX_SHOWN_TEXT = 256;
// The text cut to KT_UBU_MAX_SHOWN_TEXT bytes, never inside a character, with
// "..." where it was cut.
std::string KT_UbuShownText(std::string text);
