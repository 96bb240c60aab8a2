#pragma once
// The one road to the person at the screen: message boxes, confirmations, file
// and printer dialogs. The program installs the Qt implementation when it has a
// display; tests install a scripted one; without a display nothing ever waits
// for an answer: the text is logged and No (else the default) answered.

#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <vector>

namespace platform {

// Message box flags and results, with the values the platform has always used.
enum : unsigned {
    MB_OK = 0x0,
    MB_OKCANCEL = 0x1,
    MB_YESNOCANCEL = 0x3,
    MB_YESNO = 0x4,
    MB_ICONERROR = 0x10,
    MB_ICONQUESTION = 0x20,
    MB_ICONWARNING = 0x30,
    MB_ICONINFORMATION = 0x40,
    MB_DEFBUTTON2 = 0x100,
    MB_DEFBUTTON3 = 0x200,
};
enum : int { IDOK = 1, IDCANCEL = 2, IDYES = 6, IDNO = 7 };

// The buttons a box with these flags shows, in order (IDOK..IDNO).
std::vector<int> MessageBoxButtons(unsigned flags);
// The answer a box gives when nobody presses a button: its default button.
int MessageBoxDefault(unsigned flags);

struct TFileDialogRequest {
    std::string Title;
    std::string InitialDir;
    std::string FileName;
    // "Ini files (*.ini)|*.ini|All files (*.*)|*.*"
    std::string Filter;
    std::string DefaultExt;
    bool OverwritePrompt = true;
};

// What the update check tells when it found something to say: its message, the
// text of what is new (plain text) and the pages it may open.
struct TUpdateResultRequest {
    std::string Title;
    std::string Message;
    std::string WhatsNew;
    std::string WebPage;
    std::string UpdaterPage;
    // Opened instead of WebPage when not empty.
    std::string PreferredPage;
};

// Only http and https addresses are ever opened as web pages.
bool IsWebPageAddress(const std::string& url);

struct TPrintDialogRequest {
    std::vector<std::string> Printers;
    int PrinterIndex = 0;
    int Copies = 1;
    bool Collate = false;
};

class TUserInteraction {
public:
    virtual ~TUserInteraction() = default;
    // Returns IDOK, IDCANCEL, IDYES or IDNO.
    virtual int MessageBox(const std::string& text, const std::string& caption, unsigned flags) = 0;
    // The chosen path, or nothing when cancelled.
    virtual std::optional<std::string> OpenFile(const TFileDialogRequest& request) = 0;
    virtual std::optional<std::string> SaveFile(const TFileDialogRequest& request) = 0;
    // Edits the request in place; false when cancelled.
    virtual bool PrintDialog(TPrintDialogRequest& request) = 0;

    // The defaults below are those of a run without a display: the text is
    // logged, no browser starts and nobody is waited for.

    // Shows the update check's result modally.
    virtual void UpdateResultDialog(const TUpdateResultRequest& request);
    // Opens an http or https page in the person's browser; false when it was not opened.
    virtual bool OpenWebPage(const std::string& url);
    // A wait the person should see (a download): BeginWait and EndWait come in
    // pairs and may nest. ContinueWait is called often meanwhile; it lets the
    // screen follow and answers false once the person asked to cancel.
    virtual void BeginWait(const std::string& text);
    virtual bool ContinueWait();
    virtual void EndWait();
};

// Keeps a wait open for its lifetime.
class TWaitGuard {
public:
    explicit TWaitGuard(const std::string& text);
    ~TWaitGuard();
    TWaitGuard(const TWaitGuard&) = delete;
    TWaitGuard& operator=(const TWaitGuard&) = delete;
};

// Never waits: logs each request through the log sink and answers a question
// with No (any other box with its default button); dialogs count as cancelled.
class TUnattendedInteraction : public TUserInteraction {
public:
    int MessageBox(const std::string& text, const std::string& caption, unsigned flags) override;
    std::optional<std::string> OpenFile(const TFileDialogRequest& request) override;
    std::optional<std::string> SaveFile(const TFileDialogRequest& request) override;
    bool PrintDialog(TPrintDialogRequest& request) override;
};

// For tests: answers from a script, and a record of every request.
class TScriptedInteraction : public TUserInteraction {
public:
    struct Call {
        std::string Kind; // "message", "open", "save", "print"
        std::string Text;
        std::string Caption;
        unsigned Flags = 0;
    };

    // Answers are used in order; when they run out the default is taken.
    std::vector<int> MessageAnswers;
    std::vector<std::optional<std::string>> FileAnswers;
    // Applied to the request; return false to cancel.
    std::vector<std::function<bool(TPrintDialogRequest&)>> PrintAnswers;
    std::vector<Call> Calls;

    int MessageBox(const std::string& text, const std::string& caption, unsigned flags) override;
    std::optional<std::string> OpenFile(const TFileDialogRequest& request) override;
    std::optional<std::string> SaveFile(const TFileDialogRequest& request) override;
    bool PrintDialog(TPrintDialogRequest& request) override;

    // Update results and web pages are recorded as calls "update" (Text the
    // message, Caption the title) and "web" (Text the address); a wait as "wait".
    std::vector<TUpdateResultRequest> UpdateResults;
    // ContinueWait answers false (cancel) from this call on; negative: never.
    int CancelWaitAtCall = -1;
    int WaitDepth = 0;
    void UpdateResultDialog(const TUpdateResultRequest& request) override;
    bool OpenWebPage(const std::string& url) override;
    void BeginWait(const std::string& text) override;
    bool ContinueWait() override;
    void EndWait() override;

private:
    size_t nextMessage_ = 0, nextFile_ = 0, nextPrint_ = 0;
    int waitCalls_ = 0;
};

// The installed implementation (unattended until something else is installed).
TUserInteraction& UserInteraction();
// Installs an implementation; returns the previous one.
std::shared_ptr<TUserInteraction> SetUserInteraction(std::shared_ptr<TUserInteraction> interaction);

// Installs an implementation for the lifetime of the guard (tests).
class TScopedInteraction {
public:
    explicit TScopedInteraction(std::shared_ptr<TUserInteraction> interaction)
        : previous_(SetUserInteraction(std::move(interaction))) {}
    ~TScopedInteraction() { SetUserInteraction(previous_); }
    TScopedInteraction(const TScopedInteraction&) = delete;
    TScopedInteraction& operator=(const TScopedInteraction&) = delete;

private:
    std::shared_ptr<TUserInteraction> previous_;
};

// Where unattended requests are logged; standard error until the program sets it.
void SetInteractionLogSink(std::function<void(const std::string&)> sink);

// The caption of message boxes that name none (the application's title).
void SetDefaultCaption(const std::string& caption);
const std::string& DefaultCaption();

// A plain box with an OK button.
void ShowMessage(const std::string& text);

} // namespace platform
