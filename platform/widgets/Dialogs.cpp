/*
 * Builds the file and print dialog components on the user-interaction seam. Each Execute packs its
 * settings into a request, hands it to UserInteraction(), and copies the answer back only when the
 * user confirmed. TOpenDialog and TSaveDialog share Request and Accept and differ only in which
 * seam call they make. The class info tables publish the properties through their getter and
 * setter pairs.
 */
#include "platform/widgets/Dialogs.h"

namespace platform {

const TClassInfo& TOpenDialog::StaticClassInfo() {
    using P = Published<TOpenDialog>;
    static const TClassInfo info{
        "TOpenDialog",
        &TComponent::StaticClassInfo(),
        {
            P::String("InitialDir", &TOpenDialog::GetInitialDir, &TOpenDialog::SetInitialDir),
            P::String("FileName", &TOpenDialog::GetFileName, &TOpenDialog::SetFileName),
            P::String("Filter", &TOpenDialog::GetFilter, &TOpenDialog::SetFilter),
            P::String("DefaultExt", &TOpenDialog::GetDefaultExt, &TOpenDialog::SetDefaultExt),
            P::String("Title", &TOpenDialog::GetTitle, &TOpenDialog::SetTitle),
        }};
    return info;
}

TFileDialogRequest TOpenDialog::Request() const {
    TFileDialogRequest request;
    request.Title = title_;
    request.InitialDir = initialDir_;
    // A bare file name is offered in the start folder, not in the current one.
    request.FileName = fileName_;
    // Only a non-empty name with no '/' is joined to a non-empty start folder, and the separator
    // is skipped when the folder already ends in '/'. Example: InitialDir "/home/u/proj" with
    // FileName "a.ini" gives "/home/u/proj/a.ini", while FileName "x/a.ini" passes unchanged.
    if (!fileName_.empty() && fileName_.find('/') == std::string::npos && !initialDir_.empty())
        request.FileName = initialDir_ + (initialDir_.back() == '/' ? "" : "/") + fileName_;
    request.Filter = filter_;
    request.DefaultExt = defaultExt_;
    request.OverwritePrompt = OverwritePrompt;
    return request;
}

bool TOpenDialog::Accept(const std::optional<std::string>& chosen) {
    // A cancelled dialog comes back as an empty optional and leaves FileName as it was.
    if (!chosen)
        return false;
    fileName_ = *chosen;
    return true;
}

bool TOpenDialog::Execute() {
    return Accept(UserInteraction().OpenFile(Request()));
}

const TClassInfo& TSaveDialog::StaticClassInfo() {
    // Lists no properties of its own; its parent entry is TOpenDialog's.
    static const TClassInfo info{"TSaveDialog", &TOpenDialog::StaticClassInfo(), {}};
    return info;
}

bool TSaveDialog::Execute() {
    return Accept(UserInteraction().SaveFile(Request()));
}

const TClassInfo& TPrintDialog::StaticClassInfo() {
    using P = Published<TPrintDialog>;
    static const TClassInfo info{
        "TPrintDialog",
        &TComponent::StaticClassInfo(),
        {
            P::Integer("Copies", &TPrintDialog::GetCopies, &TPrintDialog::SetCopies),
            P::Boolean("Collate", &TPrintDialog::GetCollate, &TPrintDialog::SetCollate),
        }};
    return info;
}

bool TPrintDialog::Execute() {
    TPrintDialogRequest request;
    request.Printers = Printers;
    request.PrinterIndex = PrinterIndex;
    request.Copies = copies_;
    request.Collate = collate_;
    // The seam edits the request in place, so the values are copied back only after a confirmed
    // dialog.
    if (!UserInteraction().PrintDialog(request))
        return false;
    PrinterIndex = request.PrinterIndex;
    // Goes through SetCopies, so a count below 1 from the seam is raised to 1.
    SetCopies(request.Copies);
    collate_ = request.Collate;
    return true;
}

} // namespace platform
