#pragma once
// Forms (top-level windows) and the application object.

#include "platform/widgets/Controls.h"

#include <QApplication>
#include <QMainWindow>
#include <exception>
#include <memory>

namespace platform {

enum class TCloseAction { caNone, caHide, caFree, caMinimize };
enum class TWindowState { wsNormal, wsMinimized, wsMaximized };

using TCloseEvent = std::function<void(TObject* sender, TCloseAction& action)>;
using TCloseQueryEvent = std::function<void(TObject* sender, bool& canClose)>;

class TForm;

// The window of a form: a main window whose central widget holds the controls.
class TFormWidget : public QMainWindow {
public:
    explicit TFormWidget(TForm* form);
    void Detach() { form_ = nullptr; }

protected:
    void closeEvent(QCloseEvent* event) override;
    void showEvent(QShowEvent* event) override;
    void resizeEvent(QResizeEvent* event) override;

private:
    TForm* form_;
};

class TForm : public TWinControl {
public:
    explicit TForm(TComponent* owner);
    ~TForm() override;

    static const TClassInfo& StaticClassInfo();
    const TClassInfo& ClassType() const override { return StaticClassInfo(); }

    QMainWindow* Window() const { return static_cast<QMainWindow*>(Widget()); }
    QWidget* ClientWidget() const override { return client_.data(); }

    std::string GetText() const override;
    void SetText(const std::string& value) override;
    std::string GetCaption() const { return GetText(); }
    void SetCaption(const std::string& value) { SetText(value); }

    TWindowState GetWindowState() const;
    void SetWindowState(TWindowState state);
    // Whether the window has been shown at least once. A run of the command
    // line alone may end without ever showing it.
    bool WasShown() const { return shown_; }

    // Asks OnCloseQuery, then OnClose; hides the window unless told otherwise.
    void Close();
    // True when the form may close (OnCloseQuery's answer).
    virtual bool CloseQuery();
    // The desktop session is ending (the session manager asks the application
    // to save its data). The main form closes.
    virtual void QueryEndSession() { Close(); }

    TNotifyEvent OnCreate;
    TNotifyEvent OnShow;
    TNotifyEvent OnDestroy;
    TCloseEvent OnClose;
    TCloseQueryEvent OnCloseQuery;

protected:
    friend class TFormWidget;
    // From the window's close event: true when the window may close.
    bool HandleCloseRequest();
    virtual void DoShow();

private:
    QPointer<QWidget> client_;
    bool shown_ = false;
};

class TApplication : public TComponent {
public:
    // Creates the Qt application. Without a display (neither DISPLAY nor
    // WAYLAND_DISPLAY) Qt's offscreen platform is used, so a command-line run
    // works on a server.
    TApplication(int& argc, char** argv);
    ~TApplication() override;

    static bool HasDisplay();

    const std::string& GetTitle() const { return title_; }
    void SetTitle(const std::string& title);

    // The first form created through CreateForm is the main form.
    template <class F> F* CreateForm() {
        F* form = new F(this);
        if (!mainForm_)
            mainForm_ = form;
        return form;
    }
    TForm* GetMainForm() const { return mainForm_; }
    bool ShowMainForm = true;

    // Shows the main form and runs the message loop until it closes. A main
    // form that closed before (or Terminate) ends the application without
    // showing anything.
    int Run();
    void ProcessMessages();
    // Ends the message loop, or keeps it from starting.
    void Terminate();
    bool Terminated() const { return terminated_; }
    // What the desktop's session manager asks, handed to the main form.
    void QueryEndSession();

    // The default handler: OnException, else a message box with the text.
    void HandleException(TObject* sender, const std::exception& error);
    std::function<void(TObject* sender, const std::exception& error)> OnException;

private:
    class QtApp;
    std::unique_ptr<QtApp> qt_;
    std::string title_;
    TForm* mainForm_ = nullptr;
    bool terminated_ = false;
};

// The application object while one exists.
extern TApplication* Application;

} // namespace platform
