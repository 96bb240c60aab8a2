#include "platform/widgets/QtInteraction.h"

#include <QApplication>
#include <QCheckBox>
#include <QComboBox>
#include <QDialog>
#include <QDialogButtonBox>
#include <QFileDialog>
#include <QFormLayout>
#include <QMessageBox>
#include <QSpinBox>

namespace platform {

namespace {

QWidget* ActiveParent() { return QApplication::activeWindow(); }

QMessageBox::StandardButton ToQt(int id) {
    switch (id) {
    case IDCANCEL: return QMessageBox::Cancel;
    case IDYES: return QMessageBox::Yes;
    case IDNO: return QMessageBox::No;
    default: return QMessageBox::Ok;
    }
}

int FromQt(int button) {
    switch (button) {
    case QMessageBox::Cancel: return IDCANCEL;
    case QMessageBox::Yes: return IDYES;
    case QMessageBox::No: return IDNO;
    default: return IDOK;
    }
}

} // namespace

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
    switch (flags & 0xF0) {
    case MB_ICONERROR: box.setIcon(QMessageBox::Critical); break;
    case MB_ICONQUESTION: box.setIcon(QMessageBox::Question); break;
    case MB_ICONWARNING: box.setIcon(QMessageBox::Warning); break;
    case MB_ICONINFORMATION: box.setIcon(QMessageBox::Information); break;
    default: break;
    }
    QMessageBox::StandardButtons buttons;
    for (int id : MessageBoxButtons(flags))
        buttons |= ToQt(id);
    box.setStandardButtons(buttons);
    box.setDefaultButton(ToQt(MessageBoxDefault(flags)));
    if (buttons & QMessageBox::Cancel)
        box.setEscapeButton(QMessageBox::Cancel);
    return FromQt(box.exec());
}

std::optional<std::string> TQtInteraction::OpenFile(const TFileDialogRequest& request) {
    QString start = QString::fromStdString(request.FileName.empty() ? request.InitialDir : request.FileName);
    QString path = QFileDialog::getOpenFileName(ActiveParent(), QString::fromStdString(request.Title), start,
                                                QString::fromStdString(QtFileFilter(request.Filter)));
    if (path.isEmpty())
        return std::nullopt;
    return path.toStdString();
}

std::optional<std::string> TQtInteraction::SaveFile(const TFileDialogRequest& request) {
    QFileDialog dialog(ActiveParent(), QString::fromStdString(request.Title),
                       QString::fromStdString(request.InitialDir),
                       QString::fromStdString(QtFileFilter(request.Filter)));
    dialog.setAcceptMode(QFileDialog::AcceptSave);
    if (!request.DefaultExt.empty())
        dialog.setDefaultSuffix(QString::fromStdString(request.DefaultExt));
    if (!request.FileName.empty())
        dialog.selectFile(QString::fromStdString(request.FileName));
    if (!request.OverwritePrompt)
        dialog.setOption(QFileDialog::DontConfirmOverwrite);
    if (dialog.exec() != QDialog::Accepted || dialog.selectedFiles().isEmpty())
        return std::nullopt;
    return dialog.selectedFiles().first().toStdString();
}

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
