/*
 * Implements the user-interaction interface with Qt widgets, each dialog parented to the active
 * window. Message boxes translate between the interface's IDOK, IDCANCEL, IDYES and IDNO ids and
 * Qt's standard buttons, and file dialogs turn '|'-separated filters into Qt's form and pass names
 * through the QtText byte conversions. A wait is a counted bracket: BeginWait, repeated
 * ContinueWait calls from the long task, then EndWait. Only the outermost pair creates and ends
 * the shared Wait state, and only ContinueWait shows the progress window and lets events run.
 * Update results go to a replaceable dialog kept in a function-local static.
 */
#include "platform/widgets/QtInteraction.h"

#include "platform/gui/QtText.h"

#include <QApplication>
#include <QCheckBox>
#include <QComboBox>
#include <QDesktopServices>
#include <QDialog>
#include <QDialogButtonBox>
#include <QElapsedTimer>
#include <QFileDialog>
#include <QFormLayout>
#include <QMessageBox>
#include <QProgressDialog>
#include <QSpinBox>
#include <QUrl>

namespace platform {

namespace {

// QApplication::activeWindow is null when no window of the application is active, and the dialogs
// then open without a parent.
QWidget* ActiveParent() { return QApplication::activeWindow(); }

// Any other id, IDOK included, maps to Ok.
QMessageBox::StandardButton ToQt(int id) {
    switch (id) {
    case IDCANCEL: return QMessageBox::Cancel;
    case IDYES: return QMessageBox::Yes;
    case IDNO: return QMessageBox::No;
    default: return QMessageBox::Ok;
    }
}

// Any button other than Cancel, Yes and No reads as IDOK.
int FromQt(int button) {
    switch (button) {
    case QMessageBox::Cancel: return IDCANCEL;
    case QMessageBox::Yes: return IDYES;
    case QMessageBox::No: return IDNO;
    default: return IDOK;
    }
}

std::function<void(const TUpdateResultRequest&)>& UpdateDialogSlot() {
    // Being a function-local static, the slot is constructed on first use, whichever of the setter
    // or the dialog comes first.
    static std::function<void(const TUpdateResultRequest&)> dialog;
    return dialog;
}

// How long a wait runs before its window shows: short checks only change the cursor.
constexpr int kWaitWindowDelayMs = 400;

} // namespace

void SetUpdateResultDialog(std::function<void(const TUpdateResultRequest&)> dialog) {
    UpdateDialogSlot() = std::move(dialog);
}

void TQtInteraction::UpdateResultDialog(const TUpdateResultRequest& request) {
    // An installed dialog takes the request instead of the message box.
    if (UpdateDialogSlot()) {
        UpdateDialogSlot()(request);
        return;
    }
    QMessageBox box(ActiveParent());
    box.setWindowTitle(QString::fromStdString(request.Title));
    // Plain text shows markup-like characters in the message literally, and the what's-new text
    // goes into the expandable details.
    box.setTextFormat(Qt::PlainText);
    box.setText(QString::fromStdString(request.Message));
    box.setDetailedText(QString::fromStdString(request.WhatsNew));
    box.exec();
}

bool TQtInteraction::OpenWebPage(const std::string& url) {
    // An address that IsWebPageAddress rejects or that Qt's strict parsing finds invalid never
    // reaches the desktop. The result is also false when the desktop fails to open it.
    if (!IsWebPageAddress(url))
        return false;
    QUrl address(QString::fromStdString(url), QUrl::StrictMode);
    return address.isValid() && QDesktopServices::openUrl(address);
}

// State of the outermost wait. The text is kept for the window, which only ContinueWait creates
// later.
struct TQtInteraction::Wait {
    QString text;
    QElapsedTimer started;
    std::unique_ptr<QProgressDialog> window;
    bool cancelled = false;
};

void TQtInteraction::BeginWait(const std::string& text) {
    // Nested calls only raise the depth. The first call starts the clock and sets the busy cursor
    // once, and EndWait restores it once.
    if (waitDepth_++ > 0)
        return;
    wait_ = std::make_shared<Wait>();
    wait_->text = QString::fromStdString(text);
    wait_->started.start();
    QApplication::setOverrideCursor(Qt::BusyCursor);
}

bool TQtInteraction::ContinueWait() {
    // Without an active wait this reports "go on", so a task may call it outside a
    // BeginWait/EndWait bracket.
    if (!wait_)
        return true;
    // The window is made once, on the first call at least 400 ms after BeginWait, and never after
    // a cancel. Its 0-to-0 range shows a busy indicator, and with auto reset and close off the
    // cancel stays readable. Calls at 100 ms and 300 ms only pump events; a call at 450 ms opens
    // it.
    if (!wait_->window && !wait_->cancelled && wait_->started.elapsed() >= kWaitWindowDelayMs) {
        wait_->window =
            std::make_unique<QProgressDialog>(wait_->text, QObject::tr("Cancel"), 0, 0, ActiveParent());
        wait_->window->setWindowModality(Qt::WindowModal);
        wait_->window->setMinimumDuration(0);
        wait_->window->setAutoReset(false);
        wait_->window->setAutoClose(false);
        wait_->window->show();
    }
    // Until the modal window stands, clicks and keys wait: nothing may start a second task meanwhile.
    QCoreApplication::processEvents(
        wait_->window ? QEventLoop::AllEvents : QEventLoop::ExcludeUserInputEvents, 20);
    // Cancelled sticks, so every later call in this wait returns false.
    if (wait_->window && wait_->window->wasCanceled())
        wait_->cancelled = true;
    return !wait_->cancelled;
}

void TQtInteraction::EndWait() {
    // An unmatched EndWait at depth zero does nothing, so the cursor is restored no more often
    // than it was overridden.
    if (waitDepth_ == 0 || --waitDepth_ > 0)
        return;
    wait_.reset();
    QApplication::restoreOverrideCursor();
}

// Walks description|masks pairs. Semicolons in the masks become spaces, pairs are joined with
// ";;", and the masks are added in parentheses only when the description has none.
// "Text|*.txt;*.log" becomes "Text (*.txt *.log)", and a final description without a bar is copied
// alone.
std::string QtFileFilter(const std::string& filter) {
    std::string out;
    size_t pos = 0;
    bool first = true;
    while (pos < filter.size()) {
        size_t bar = filter.find('|', pos);
        std::string description = filter.substr(pos, bar == std::string::npos ? std::string::npos : bar - pos);
        std::string masks;
        if (bar != std::string::npos) {
            size_t next = filter.find('|', bar + 1);
            masks = filter.substr(bar + 1, next == std::string::npos ? std::string::npos : next - bar - 1);
            pos = next == std::string::npos ? filter.size() : next + 1;
        } else {
            pos = filter.size();
        }
        for (char& c : masks)
            if (c == ';')
                c = ' ';
        if (!first)
            out += ";;";
        first = false;
        out += description;
        if (description.find('(') == std::string::npos && !masks.empty())
            out += " (" + masks + ")";
    }
    return out;
}

int TQtInteraction::MessageBox(const std::string& text, const std::string& caption, unsigned flags) {
    QMessageBox box(ActiveParent());
    box.setWindowTitle(QString::fromStdString(caption));
    box.setText(QString::fromStdString(text));
    // The masked bits choose the icon, and any other value leaves the box without one.
    switch (flags & 0xF0) {
    case MB_ICONERROR: box.setIcon(QMessageBox::Critical); break;
    case MB_ICONQUESTION: box.setIcon(QMessageBox::Question); break;
    case MB_ICONWARNING: box.setIcon(QMessageBox::Warning); break;
    case MB_ICONINFORMATION: box.setIcon(QMessageBox::Information); break;
    default: break;
    }
    QMessageBox::StandardButtons buttons;
    // The button set and default come from MessageBoxButtons and MessageBoxDefault, each id mapped
    // through ToQt.
    for (int id : MessageBoxButtons(flags))
        buttons |= ToQt(id);
    box.setStandardButtons(buttons);
    box.setDefaultButton(ToQt(MessageBoxDefault(flags)));
    // Escape answers Cancel only when Cancel is among the buttons.
    if (buttons & QMessageBox::Cancel)
        box.setEscapeButton(QMessageBox::Cancel);
    return FromQt(box.exec());
}

std::optional<std::string> TQtInteraction::OpenFile(const TFileDialogRequest& request) {
    // The dialog starts at FileName when one is given, else at InitialDir.
    QString start = QStringFromBytes(request.FileName.empty() ? request.InitialDir : request.FileName);
    QString path = QFileDialog::getOpenFileName(ActiveParent(), QString::fromStdString(request.Title), start,
                                                QString::fromStdString(QtFileFilter(request.Filter)));
    // An empty path is what the dialog returns when the user cancels.
    if (path.isEmpty())
        return std::nullopt;
    return FileNameFromQt(path);
}

std::optional<std::string> TQtInteraction::SaveFile(const TFileDialogRequest& request) {
    // A dialog object rather than the static helper, so that the default suffix, preselected name
    // and overwrite option can be set.
    QFileDialog dialog(ActiveParent(), QString::fromStdString(request.Title),
                       QStringFromBytes(request.InitialDir),
                       QString::fromStdString(QtFileFilter(request.Filter)));
    dialog.setAcceptMode(QFileDialog::AcceptSave);
    if (!request.DefaultExt.empty())
        dialog.setDefaultSuffix(QString::fromStdString(request.DefaultExt));
    if (!request.FileName.empty())
        dialog.selectFile(QStringFromBytes(request.FileName));
    if (!request.OverwritePrompt)
        dialog.setOption(QFileDialog::DontConfirmOverwrite);
    if (dialog.exec() != QDialog::Accepted || dialog.selectedFiles().isEmpty())
        return std::nullopt;
    return FileNameFromQt(dialog.selectedFiles().first());
}

// A small form dialog that edits only the printer index, copy count and collate flag in request,
// writing them back only on OK. An out-of-range PrinterIndex leaves the list's own selection, and
// a copy count below 1 starts at 1.
bool TQtInteraction::PrintDialog(TPrintDialogRequest& request) {
    QDialog dialog(ActiveParent());
    dialog.setWindowTitle("Print Setup");
    auto* form = new QFormLayout(&dialog);
    auto* printers = new QComboBox(&dialog);
    for (const std::string& name : request.Printers)
        printers->addItem(QString::fromStdString(name));
    if (request.PrinterIndex >= 0 && request.PrinterIndex < printers->count())
        printers->setCurrentIndex(request.PrinterIndex);
    auto* copies = new QSpinBox(&dialog);
    copies->setRange(1, 9999);
    copies->setValue(request.Copies < 1 ? 1 : request.Copies);
    auto* collate = new QCheckBox("Collate", &dialog);
    collate->setChecked(request.Collate);
    form->addRow("Printer:", printers);
    form->addRow("Copies:", copies);
    form->addRow("", collate);
    auto* buttons = new QDialogButtonBox(QDialogButtonBox::Ok | QDialogButtonBox::Cancel, &dialog);
    QObject::connect(buttons, &QDialogButtonBox::accepted, &dialog, &QDialog::accept);
    QObject::connect(buttons, &QDialogButtonBox::rejected, &dialog, &QDialog::reject);
    form->addRow(buttons);
    if (dialog.exec() != QDialog::Accepted)
        return false;
    request.PrinterIndex = printers->currentIndex();
    request.Copies = copies->value();
    request.Collate = collate->isChecked();
    return true;
}

} // namespace platform
