/*
 * Routes every request meant for the person at the screen through one installed TUserInteraction,
 * which lives with a log sink and a default caption in a function-local static State.
 * UserInteraction and SetUserInteraction read and swap that implementation under the state's
 * mutex. Until something else is installed, the unattended implementation answers at once and
 * writes each request through Log, which uses standard error when no sink is set. The scripted
 * implementation records every request in Calls and hands out answers from its vectors in order.
 * Message, file and print answers each keep their own cursor, and open and save draw from the same
 * file list; once a list runs out, the box's default button or a cancelled dialog is returned.
 */
#include "platform/core/UserInteraction.h"

#include <algorithm>
#include <cctype>
#include <iostream>
#include <mutex>

namespace platform {

namespace {

// Shared by every function in this file; the mutex is taken only around reading and swapping
// current, while sink and caption are read and written without it.
struct State {
    std::mutex mutex;
    // Starts unattended, so a request made before anything is installed still gets an answer.
    std::shared_ptr<TUserInteraction> current = std::make_shared<TUnattendedInteraction>();
    std::function<void(const std::string&)> sink;
    std::string caption = "Tessaly";
};

// A function-local static is built on first call, so the state exists even when it is reached
// during another static's initialisation.
State& GetState() {
    static State state;
    return state;
}

// A set sink takes the line; only when none is set does it go to standard error.
void Log(const std::string& line) {
    auto& sink = GetState().sink;
    if (sink)
        sink(line);
    else
        std::cerr << line << std::endl;
}

} // namespace

std::vector<int> MessageBoxButtons(unsigned flags) {
    // Only the low four bits choose the button set, so icon and default-button bits do not change
    // it; MB_OK and any unlisted value such as 0x2 give a lone OK.
    switch (flags & 0xF) {
    case MB_OKCANCEL:
        return {IDOK, IDCANCEL};
    case MB_YESNOCANCEL:
        return {IDYES, IDNO, IDCANCEL};
    case MB_YESNO:
        return {IDYES, IDNO};
    default:
        return {IDOK};
    }
}

int MessageBoxDefault(unsigned flags) {
    std::vector<int> buttons = MessageBoxButtons(flags);
    // DEFBUTTON3 is tested first, so flags holding both bits pick index 2; MB_YESNO|MB_DEFBUTTON2
    // gives index 1, IDNO, while MB_OK|MB_DEFBUTTON3 asks for index 2 beyond the single button and
    // falls back to front(), IDOK.
    size_t index = (flags & MB_DEFBUTTON3) ? 2 : (flags & MB_DEFBUTTON2) ? 1 : 0;
    return index < buttons.size() ? buttons[index] : buttons.front();
}

int TUnattendedInteraction::MessageBox(const std::string& text, const std::string& caption, unsigned flags) {
    // Nobody is there to agree: a question is answered No, whatever its default.
    const std::vector<int> buttons = MessageBoxButtons(flags);
    const bool hasNo = std::find(buttons.begin(), buttons.end(), IDNO) != buttons.end();
    // MB_YESNOCANCEL answers IDNO even with DEFBUTTON3 set; MB_OKCANCEL has no No and returns its
    // default, IDOK, or IDCANCEL with DEFBUTTON2.
    int answer = hasNo ? IDNO : MessageBoxDefault(flags);
    Log("[" + caption + "] " + text + " (no display: answered " +
        (answer == IDYES      ? "Yes"
         : answer == IDNO     ? "No"
         : answer == IDCANCEL ? "Cancel"
                              : "OK") +
        ")");
    return answer;
}

std::optional<std::string> TUnattendedInteraction::OpenFile(const TFileDialogRequest& request) {
    Log("[" + request.Title + "] open dialog skipped: no display");
    return std::nullopt;
}

std::optional<std::string> TUnattendedInteraction::SaveFile(const TFileDialogRequest& request) {
    Log("[" + request.Title + "] save dialog skipped: no display");
    return std::nullopt;
}

bool TUnattendedInteraction::PrintDialog(TPrintDialogRequest&) {
    Log("printer dialog skipped: no display");
    return false;
}

int TScriptedInteraction::MessageBox(const std::string& text, const std::string& caption, unsigned flags) {
    // The call is recorded before the answer is chosen, so a box with no scripted answer left
    // still shows up in Calls.
    Calls.push_back({"message", text, caption, flags});
    if (nextMessage_ < MessageAnswers.size())
        return MessageAnswers[nextMessage_++];
    return MessageBoxDefault(flags);
}

std::optional<std::string> TScriptedInteraction::OpenFile(const TFileDialogRequest& request) {
    Calls.push_back({"open", request.FileName, request.Title, 0});
    // Open and save advance the same cursor, so answers for a sequence of mixed dialogs are listed
    // in the order the dialogs appear.
    return nextFile_ < FileAnswers.size() ? FileAnswers[nextFile_++] : std::nullopt;
}

std::optional<std::string> TScriptedInteraction::SaveFile(const TFileDialogRequest& request) {
    Calls.push_back({"save", request.FileName, request.Title, 0});
    return nextFile_ < FileAnswers.size() ? FileAnswers[nextFile_++] : std::nullopt;
}

bool TScriptedInteraction::PrintDialog(TPrintDialogRequest& request) {
    Calls.push_back({"print", "", "", 0});
    if (nextPrint_ < PrintAnswers.size())
        return PrintAnswers[nextPrint_++](request);
    return false;
}

bool IsWebPageAddress(const std::string& url) {
    auto startsWith = [&](const char* scheme) {
        const std::string prefix = scheme;
        if (url.size() <= prefix.size())
            return false;
        for (size_t i = 0; i < prefix.size(); ++i)
            if (std::tolower(static_cast<unsigned char>(url[i])) != prefix[i])
                return false;
        return true;
    };
    return startsWith("http://") || startsWith("https://");
}

void TUserInteraction::UpdateResultDialog(const TUpdateResultRequest& request) {
    // Only WebPage is appended to the logged text; PreferredPage and UpdaterPage do not appear in
    // it.
    Log("[" + request.Title + "] " + request.Message + "\n" + request.WhatsNew +
        (request.WebPage.empty() ? "" : "\nWeb page: " + request.WebPage));
}

bool TUserInteraction::OpenWebPage(const std::string& url) {
    Log("web page not opened (no display): " + url);
    return false;
}

void TUserInteraction::BeginWait(const std::string& text) {
    Log(text);
}
bool TUserInteraction::ContinueWait() {
    // Never reports a cancel, so without a display a wait always runs to its end.
    return true;
}
void TUserInteraction::EndWait() {}

TWaitGuard::TWaitGuard(const std::string& text) {
    // BeginWait goes to the implementation installed now, and the destructor's EndWait goes to
    // whichever one is installed at that later time.
    UserInteraction().BeginWait(text);
}
TWaitGuard::~TWaitGuard() {
    UserInteraction().EndWait();
}

void TScriptedInteraction::UpdateResultDialog(const TUpdateResultRequest& request) {
    Calls.push_back({"update", request.Message, request.Title, 0});
    UpdateResults.push_back(request);
}

bool TScriptedInteraction::OpenWebPage(const std::string& url) {
    Calls.push_back({"web", url, "", 0});
    return IsWebPageAddress(url);
}

void TScriptedInteraction::BeginWait(const std::string& text) {
    // Only the outermost BeginWait of a nested set is recorded; inner ones just raise the depth.
    if (WaitDepth++ == 0)
        Calls.push_back({"wait", text, "", 0});
}

bool TScriptedInteraction::ContinueWait() {
    ++waitCalls_;
    // The counter runs over the object's whole life and is never reset per wait; with
    // CancelWaitAtCall 3, calls 1 and 2 return true and call 3 and every later one return false.
    return CancelWaitAtCall < 0 || waitCalls_ < CancelWaitAtCall;
}

void TScriptedInteraction::EndWait() {
    // An EndWait with no open wait leaves the depth at zero.
    if (WaitDepth > 0)
        --WaitDepth;
}

TUserInteraction& UserInteraction() {
    State& s = GetState();
    // The lock is held only while the pointer is read.
    std::lock_guard lock(s.mutex);
    return *s.current;
}

std::shared_ptr<TUserInteraction> SetUserInteraction(std::shared_ptr<TUserInteraction> interaction) {
    State& s = GetState();
    std::lock_guard lock(s.mutex);
    // A null argument installs a fresh unattended implementation, so current is never null.
    if (!interaction)
        interaction = std::make_shared<TUnattendedInteraction>();
    // After the swap the argument holds the implementation that was installed, which is returned
    // so a caller such as TScopedInteraction can reinstall it.
    std::swap(s.current, interaction);
    return interaction;
}

void SetInteractionLogSink(std::function<void(const std::string&)> sink) {
    GetState().sink = std::move(sink);
}

void SetDefaultCaption(const std::string& caption) {
    GetState().caption = caption;
}
const std::string& DefaultCaption() {
    return GetState().caption;
}

void ShowMessage(const std::string& text) {
    // Uses the default caption and MB_OK, so the unattended implementation answers IDOK.
    UserInteraction().MessageBox(text, DefaultCaption(), MB_OK);
}

} // namespace platform
