/*
 * Implements forms as main windows and the application object that runs the Qt event loop.
 * TFormWidget forwards close, show and resize events to its TForm. The form runs OnCloseQuery and
 * OnClose to decide whether the window may close, and closing the main form calls
 * Application->Terminate. TApplication creates the QApplication, using the offscreen platform when
 * no display is set. QtApp::notify routes escaping exceptions to HandleException. The application
 * publishes itself in the global Application pointer until it is destroyed, and Run enters the
 * loop only if termination has not already been asked for.
 */
#include "platform/widgets/Forms.h"

#include "platform/core/UserInteraction.h"
#include "platform/widgets/AppEvnts.h"
#include "platform/widgets/QtInteraction.h"

#include <QCloseEvent>
#include <QSessionManager>
#include <cstdlib>
#include <iostream>

namespace platform {

// The current TApplication, set by its constructor and cleared by its destructor;
// HandleCloseRequest reads it to spot the main form.
TApplication* Application = nullptr;

// TFormWidget

TFormWidget::TFormWidget(TForm* form) : form_(form) {}

void TFormWidget::closeEvent(QCloseEvent* event) {
    // With no form attached, as after TForm's destructor has detached it, the close is accepted.
    if (form_ && !form_->HandleCloseRequest())
        event->ignore();
    else
        event->accept();
}

void TFormWidget::showEvent(QShowEvent* event) {
    QMainWindow::showEvent(event);
    if (form_) {
        // shown_ is set before OnShow runs, so the handler already sees the form as shown.
        form_->shown_ = true;
        form_->DoShow();
    }
}

void TFormWidget::resizeEvent(QResizeEvent* event) {
    QMainWindow::resizeEvent(event);
    if (form_ && form_->OnResize)
        form_->OnResize(form_);
}

// TForm

const TClassInfo& TForm::StaticClassInfo() {
    using P = Published<TForm>;
    static const TClassInfo info{
        "TForm",
        &TWinControl::StaticClassInfo(),
        {
            P::String("Caption", &TForm::GetCaption, &TForm::SetCaption),
            P::Enumeration<TWindowState>("WindowState", {"wsNormal", "wsMinimized", "wsMaximized"},
                                         &TForm::GetWindowState, &TForm::SetWindowState),
        }};
    return info;
}

// The base gets a null widget because the window needs this. The window is then built here, given
// client_ as its central widget, stored in widget_ and registered. SetVisible(false) keeps a new
// form hidden until it is shown.
TForm::TForm(TComponent* owner) : TWinControl(owner, nullptr) {
    auto* window = new TFormWidget(this);
    client_ = new QWidget(window);
    window->setCentralWidget(client_);
    widget_ = window;
    RegisterControlWidget(this, window);
    SetVisible(false);
}

TForm::~TForm() {
    if (OnDestroy)
        OnDestroy(this);
    // OnDestroy runs while the form is still whole. After that, Detach keeps later window events
    // from reaching the freed form.
    if (auto* w = dynamic_cast<TFormWidget*>(Widget()))
        w->Detach();
}

std::string TForm::GetText() const {
    // The caption lives only in the window title. With the widget gone it reads as empty, and
    // SetText drops the value.
    return Widget() ? Widget()->windowTitle().toStdString() : std::string();
}

void TForm::SetText(const std::string& value) {
    if (Widget())
        Widget()->setWindowTitle(QString::fromStdString(value));
}

TWindowState TForm::GetWindowState() const {
    if (!Widget())
        return TWindowState::wsNormal;
    Qt::WindowStates s = Widget()->windowState();
    if (s & Qt::WindowMinimized)
        return TWindowState::wsMinimized;
    if (s & Qt::WindowMaximized)
        return TWindowState::wsMaximized;
    return TWindowState::wsNormal;
}

void TForm::SetWindowState(TWindowState state) {
    if (!Widget())
        return;
    // Only the minimized and maximized bits are replaced and other state bits are kept. Example:
    // maximized plus active, set to wsNormal, leaves only active.
    Qt::WindowStates s = Widget()->windowState() & ~(Qt::WindowMinimized | Qt::WindowMaximized);
    if (state == TWindowState::wsMinimized)
        s |= Qt::WindowMinimized;
    else if (state == TWindowState::wsMaximized)
        s |= Qt::WindowMaximized;
    Widget()->setWindowState(s);
}

void TForm::Close() {
    if (Widget())
        Widget()->close();
}

bool TForm::CloseQuery() {
    // canClose starts true, so a form without OnCloseQuery may close.
    bool canClose = true;
    if (OnCloseQuery)
        OnCloseQuery(this, canClose);
    return canClose;
}

bool TForm::HandleCloseRequest() {
    if (!CloseQuery())
        return false;
    // caHide is the default and accepts the close. caNone refuses it, and caMinimize minimizes the
    // window instead of closing it. Any other action accepts the close.
    TCloseAction action = TCloseAction::caHide;
    if (OnClose)
        OnClose(this, action);
    if (action == TCloseAction::caNone)
        return false;
    if (action == TCloseAction::caMinimize) {
        SetWindowState(TWindowState::wsMinimized);
        return false;
    }
    // Closing the main form ends the program, also before the loop has started.
    if (Application && Application->GetMainForm() == this)
        Application->Terminate();
    return true;
}

void TForm::DoShow() {
    if (OnShow)
        OnShow(this);
}

// TApplication

// Catches exceptions that escape event handlers and hands them to the
// application's default handler instead of letting them unwind through Qt.
class TApplication::QtApp : public QApplication {
public:
    QtApp(int& argc, char** argv, TApplication* owner) : QApplication(argc, argv), owner_(owner) {}

    bool notify(QObject* receiver, QEvent* event) override {
        try {
            // After a caught exception the event is reported as not handled (false), and the error
            // reaches HandleException with no sender.
            return QApplication::notify(receiver, event);
        } catch (const std::exception& e) {
            owner_->HandleException(nullptr, e);
        } catch (...) {
            owner_->HandleException(nullptr, Exception("Unknown error"));
        }
        return false;
    }

private:
    TApplication* owner_;
};

bool TApplication::HasDisplay() {
    auto set = [](const char* name) {
        // A variable counts only when it is present and not empty.
        const char* v = std::getenv(name);
        return v && *v;
    };
    return set("DISPLAY") || set("WAYLAND_DISPLAY");
}

TApplication::TApplication(int& argc, char** argv) {
    if (!HasDisplay())
        setenv("QT_QPA_PLATFORM", "offscreen", 0);
    qt_ = std::make_unique<QtApp>(argc, argv, this);
    // Qt takes the locale from the environment; number text never follows it.
    setlocale(LC_NUMERIC, "C");
    qt_->setQuitOnLastWindowClosed(true);
    // When the session manager asks for data to be saved, the main form's QueryEndSession runs.
    QObject::connect(qt_.get(), &QGuiApplication::commitDataRequest, qt_.get(),
                     [this](QSessionManager&) { QueryEndSession(); });
    // Under the offscreen platform the Qt-based interaction is not installed.
    if (QGuiApplication::platformName() != "offscreen")
        SetUserInteraction(std::make_shared<TQtInteraction>());
    Application = this;
}

TApplication::~TApplication() {
    // Owned components are freed while Application still points here; only then are the global and
    // the interaction cleared.
    DestroyComponents();
    if (Application == this)
        Application = nullptr;
    SetUserInteraction(nullptr);
}

void TApplication::SetTitle(const std::string& title) {
    title_ = title;
    QCoreApplication::setApplicationName(QString::fromStdString(title));
    SetDefaultCaption(title);
}

int TApplication::Run() {
    // A main form closed before the loop never shows.
    if (terminated_)
        return 0;
    // Showing can close the main form, for example from OnShow, which sets terminated_; the next
    // check catches that.
    if (mainForm_ && ShowMainForm)
        mainForm_->Show();
    if (terminated_)
        return 0;
    // A main form still hidden after Show returns 0 instead of running a loop with no visible main
    // window.
    if (mainForm_ && mainForm_->Widget() && !mainForm_->Widget()->isVisible() && ShowMainForm)
        return 0;
    return qt_->exec();
}

void TApplication::ProcessMessages() {
    QCoreApplication::processEvents(QEventLoop::AllEvents);
}

void TApplication::Terminate() {
    // terminated_ lets Run refuse to start the loop after an earlier Terminate.
    terminated_ = true;
    QCoreApplication::quit();
}

void TApplication::QueryEndSession() {
    if (mainForm_)
        mainForm_->QueryEndSession();
}

void TApplication::HandleException(TObject* sender, const std::exception& error) {
    // An OnException handler replaces the message box. Without one, the error is shown under the
    // title, or under the default caption when no title is set.
    if (OnException) {
        OnException(sender, error);
        return;
    }
    UserInteraction().MessageBox(error.what(), title_.empty() ? DefaultCaption() : title_,
                                 MB_OK | MB_ICONERROR);
}

} // namespace platform
