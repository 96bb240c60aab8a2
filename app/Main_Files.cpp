// The settings file, project files and card stock template files: their
// property lists, loading, saving, the save questions, the template list and
// the saved projects in the "&Projects" menu.
#include "app/CommandLine.h"
#include "app/ScopeGuards.h"
#include "app/XCM_MainFormUnit.h"

#include "controls/SpinEditRules.h"

#include "DebugLibrary/KtDebug.h"
#include "Utils/KtUtils.h"
#include "Utils/widgets/KtComboUtils.h"
#include "platform/core/ProfileFile.h"
#include "platform/core/Streams.h"
#include "platform/core/SysUtils.h"
#include "platform/core/TypInfo.h"
#include "platform/core/UserInteraction.h"
#include "storage/IniData.h"
#include "storage/PropSaver.h"
#include "storage/Property.h"
#include "storage/Storage.h"
#include "storage/widgets/PropSaverWindow.h"

#include <QLabel>

#include <algorithm>
#include <cerrno>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <iostream>
#include <limits>
#include <optional>
#include <string_view>
#include <sys/stat.h>

using namespace platform;
using storage::TrsIniData;
using storage::TrsPropSaver;
using storage::TrsStorage;

namespace {

const char* const SettingsFileTitle = "Tessaly.ini";
const char* const UnreadSuffix = ".bad";

// Ini files are small; anything larger is not one of ours. The storage holds
// the same bound, so what it reads can be written back.
constexpr off_t MaxIniFileSize = storage::TrsStreamData::kDefaultMaxFileSize;

const char* const ConfirmCaption = "Tessaly Confirmation..";
const char* const ProjectFilter = "Project Files (*.ini)|*.ini|All Files (*.*)|*.*";
const char* const TemplateFilter = "Card Stock Templates (*.ini)|*.ini|All Files (*.*)|*.*";

// Settings file, in the order they are written.
const char* const SettingsLines[] = {
    "ZQSpinEditBorder.Value",
    "ZQSpinEditCopies.Value",
    "ZQSpinEditOverallIndent.Value",
    "CheckBoxAutoRotateStillImageStart.Checked",
    "CheckBoxCopiesAsJobs.Checked",
    "CheckBoxOfferWizard.Checked",
    "CheckBoxPrintAsOneJob.Checked",
    "CheckBoxPrintCrops.Checked",
    "ComboBoxCardStockTemplate.Text",
    "ComboBoxLabelShape.ItemIndex",
    "ComboBoxPageOrientation.ItemIndex",
    "ComboBoxPageSize.ItemIndex",
    "ComboBoxPrintQuality.ItemIndex",
    "ComboBoxUnits.ItemIndex",
    "PzPreview.Zoom",
    "OpenDialog.InitialDir",
    "RichEditImageFilesStart.Lines",
    "acCheckGroupBoxLimitPrint.Checked",
    "acSplitterPanelStills.SplitterPos",
    "ComboBoxPrinterList.Text",
    "ComboBoxImageResizing.ItemIndex",
    "CheckBoxMarginAsPercent.Checked",
    "CheckBoxNegativeMargin.Checked",
};

const char* const ProjectLines[] = {
    "PageControl.ActivePage",
    "ZQSpinEditEndPrintPage.Value",
    "ZQSpinEditStartPrintPage.Value",
    "acCheckGroupBoxLimitPrint.Checked",
    "OpenDialog.InitialDir",
    "ZQSpinEditOverallIndent.Value",
    "ZQSpinEditBorder.Value",
    "ComboBoxCardStockTemplate.Text",
    "ComboBoxPrintQuality.ItemIndex",
    "CheckBoxPrintCrops.Checked",
    "ZQSpinEditCopies.Value",
    "CheckBoxPrintAsOneJob.Checked",
    "RichEditImageFilesStart.Lines",
    "CheckBoxAutoRotateStillImageStart.Checked",
    "acSplitterPanelStills.SplitterPos",
    "CheckBoxCopiesAsJobs.Checked",
    "ComboBoxPrinterList.Text",
    "ComboBoxImageResizing.ItemIndex",
    "CheckBoxMarginAsPercent.Checked",
    "CheckBoxNegativeMargin.Checked",
};

const char* const CardStockLines[] = {
    "ZQSpinEditCountH.Value",       "ZQSpinEditCountV.Value",
    "ZQSpinEditLabelHeight.Value",  "ZQSpinEditLabelWidth.Value",
    "ZQSpinEditOffsetX.Value",      "ZQSpinEditOffsetY.Value",
    "ZQSpinEditPageExtent.Value",   "ZQSpinEditSpaceH.Value",
    "ZQSpinEditSpaceV.Value",       "ComboBoxPageOrientation.ItemIndex",
    "ComboBoxPageSize.ItemIndex",   "ComboBoxUnits.ItemIndex",
    "ComboBoxLabelShape.ItemIndex", "ZQSpinEditCornerRadius.Value",
    "ZQSpinEditPaperHeight.Value",  "ZQSpinEditPaperWidth.Value",
};

// Keys that earlier editions of the window wrote for controls it no longer
// has. Listing them makes the next save delete them; loading finds no control
// for them and changes nothing.
const char* const LinesOfRetiredControls[] = {
    "AdvancedModeItem.Checked",
    "ZQSpinEditLeftIndent.Value",
    "ZQSpinEditPrintFrames.Value",
    "CheckBoxAutoRotateStillImageEnd.Checked",
    "CheckBoxBackPageFullSize.Checked",
    "CheckBoxDeInterlace.Checked",
    "CheckBoxDownThenAcross.Checked",
    "CheckBoxFlipForBinding.Checked",
    "CheckBoxFrontPageFullSize.Checked",
    "CheckBoxHideFirstPageNumber.Checked",
    "CheckBoxPreserveAspectBack.Checked",
    "CheckBoxPreserveCoverAspect.Checked",
    "CheckBoxPrintCoverPage.Checked",
    "CheckBoxPrintEndPage.Checked",
    "CheckBoxPrintPageNumbers.Checked",
    "CheckBoxPrintPagesInReverse.Checked",
    "CheckBoxPrintPreserveAspect.Checked",
    "CheckBoxPrintToFile.Checked",
    "CheckBoxReverseOrderDbl.Checked",
    "CheckBoxSmartPadding.Checked",
    "CheckBoxStacked.Checked",
    "CheckBoxUseFileImagesEnd.Checked",
    "CheckBoxUseFileImagesStart.Checked",
    "CheckBoxUseFirstFrameAsCover.Checked",
    "CheckBoxUseImageBack.Checked",
    "CheckBoxUseImageFront.Checked",
    "CoverPageMemoText,\"\",\"\",EUD",
    "EditBackImageFile.Text",
    "EditFrontImageFile.Text",
    "EndPageMemoText,\"\",\"\",EUD",
    "MemoCoverPage.Font.Charset",
    "MemoCoverPage.Font.Color",
    "MemoCoverPage.Font.Height",
    "MemoCoverPage.Font.Name",
    "MemoCoverPage.Font.Pitch",
    "MemoCoverPage.Font.Size",
    "MemoCoverPage.Font.Style",
    "MemoCoverPage.Lines",
    "MemoEndPage.Font.Charset",
    "MemoEndPage.Font.Color",
    "MemoEndPage.Font.Height",
    "MemoEndPage.Font.Name",
    "MemoEndPage.Font.Pitch",
    "MemoEndPage.Font.Size",
    "MemoEndPage.Font.Style",
    "MemoEndPage.Lines",
    "PageControlBack.ActivePage",
    "PageControlFront.ActivePage",
    "RadioButtonPrintCustomFrameCount.Checked",
    "RadioButtonPrintEveryFrame.Checked",
    "RichEditImageFilesEnd.Lines",
    "SimpleModeItem.Checked",
    "acSplitterPanelMain.SplitterPos",
    "acCheckGroupBox_ColorCastGrayToWhite.Checked",
    "acNumberEdit_ColorCastSeverity.Value",
    "acNumberEdit_ColorCastBlend.Value",
    "CheckBox_BackRemove_Chroma.Checked",
    "CheckBox_BackRemove_Gray.Checked",
    "CheckBoxPrintFilename.Checked",
    "ComboBoxStripCutting.ItemIndex",
    "CheckBoxReverseCols.Checked",
    "CheckBoxReverseRows.Checked",
};

// Projects also held the settings of a movie's frames.
const char* const ProjectLinesOfRetiredControls[] = {
    "SpinEditEndFrame.Value",    "SpinEditStartFrame.Value",   "EditMovieFileName.Text",
    "ZQSpinEditSkipPages.Value", "ZQSpinEditSkipFrames.Value", "ZQSpinEditStartPrintPos.Value",
};

// Nothing but blanks and line breaks, after a byte-order mark: a settings
// file with nothing in it, not a damaged one.
bool IsBlankText(std::string_view bytes) {
    if (bytes.substr(0, 3) == "\xEF\xBB\xBF")
        bytes.remove_prefix(3);
    return std::all_of(bytes.begin(), bytes.end(),
                       [](char c) { return c == ' ' || c == '\t' || c == '\r' || c == '\n'; });
}

// Why a file is not one of the kind its saver reads.
std::string NoSectionReason(const TrsPropSaver& saver) {
    return "it holds no [" + saver.GetRootSection() + "] section";
}

template <size_t N> void AddLines(TrsPropSaver& saver, const char* const (&lines)[N]) {
    for (const char* line : lines)
        saver.Properties().Add(line);
}

std::string WithSlash(const std::string& folder) {
    return folder.empty() || folder.back() == '/' ? folder : folder + "/";
}

std::string FileNameOf(const std::string& path) {
    const size_t slash = path.find_last_of('/');
    return slash == std::string::npos ? path : path.substr(slash + 1);
}

// The whole file, at most MaxIniFileSize bytes; empty for a missing file.
// Raises EFOpenError for a file that cannot or should not be read.
std::string ReadIniFileBytes(const std::string& path) {
    // Regular files only, read without blocking: a pipe or device would block or never end.
    return platform::ReadRegularFile(path, MaxIniFileSize).value_or(std::string());
}

// Fills a storage from bytes already read, through its ini data's reader.
void LoadStorageFromBytes(TrsStorage& storage, TrsIniData& ini, const std::string& bytes) {
    ini.OnLoadFromStream = [&bytes](TObject*, TStream& stream, bool& doStandard) {
        stream.WriteBuffer(bytes.data(), static_cast<std::int64_t>(bytes.size()));
        doStandard = false;
    };
    struct TForgetBytes {
        TrsIniData& ini;
        ~TForgetBytes() { ini.OnLoadFromStream = nullptr; }
    } forget{ini};
    storage.Load();
}

// The names of values the window shows without a caption beside them, by component.
const std::pair<const char*, const char*> UncaptionedValues[] = {
    {"PageControl", "Tab shown"},
    {"OpenDialog", "Folder of the open dialog"},
    {"RichEditImageFilesStart", "Images to print"},
    {"acSplitterPanelStills", "Height of the picture pane"},
    {"PzPreview", "Zoom of the preview"},
    {"ZQSpinEditPaperHeight", "Custom Paper Height"},
    {"ZQSpinEditPaperWidth", "Custom Paper Width"},
};

// The caption the window shows for a control (see TXCM_MainForm::CaptionFor),
// without its colon; empty when it has none.
std::string CaptionBeside(TComponent* component) {
    auto* control = dynamic_cast<TControl*>(component);
    if (!control || !control->Widget())
        return "";
    for (const QLabel* label : control->Widget()->window()->findChildren<QLabel*>())
        if (label->buddy() == control->Widget()) {
            std::string text = Trim(label->text().toStdString());
            if (!text.empty() && text.back() == ':')
                text.pop_back();
            return text;
        }
    return "";
}

// The name a person knows a file's value by: its caption, or the key itself
// for a value the window shows nowhere.
std::string ValueCaption(TComponent* component, const std::string& key) {
    if (auto* box = dynamic_cast<TCheckBox*>(component))
        return Trim(box->GetText());
    if (auto* group = dynamic_cast<TCheckGroupBox*>(component))
        return Trim(group->GetText());
    if (std::string caption = CaptionBeside(component); !caption.empty())
        return caption;
    const std::string name = key.substr(0, key.find('.'));
    for (const auto& [component_, caption] : UncaptionedValues)
        if (name == component_)
            return caption;
    return key;
}

// What a control shows, for a message: "2.00", "\"Inches (in)\"", "ticked";
// empty for a value without a short form.
std::string ShownValue(TComponent* component) {
    if (auto* edit = dynamic_cast<controls::TZQSpinEdit*>(component))
        return edit->GetTextValue();
    if (auto* list = dynamic_cast<TComboBox*>(component))
        return "\"" + list->GetText() + "\"";
    if (auto* box = dynamic_cast<TCheckBox*>(component))
        return box->GetChecked() ? "ticked" : "not ticked";
    if (auto* group = dynamic_cast<TCheckGroupBox*>(component))
        return group->GetChecked() ? "ticked" : "not ticked";
    return "";
}

// A written value as the message quotes it: a number as it is, other text in quotes.
std::string WrittenText(const std::string& written) {
    return TryStrToFloat(written) ? Trim(written) : "\"" + written + "\"";
}

// Why a spin edit did not take the number written, and what it holds now;
// empty when it took it. Its bounds and its decimals may change a number.
std::string SpinEditNote(const controls::TZQSpinEdit& edit, const std::string& written) {
    const std::optional<long double> number = TryStrToFloat(written);
    const std::string shown = edit.GetTextValue();
    if (!number || std::isnan(*number))
        return WrittenText(written) + " is not a number; it stays " + shown;
    if (std::fabs(*number) > std::numeric_limits<double>::max())
        return WrittenText(written) + " is too large a number; it stays " + shown;
    const double asked = static_cast<double>(*number);
    const double taken = edit.GetValue();
    if (std::fabs(taken - asked) <= 1e-9 * std::max(1.0, std::fabs(asked)))
        return "";
    const double min = edit.GetMinValue(), max = edit.GetMaxValue();
    const int precision = edit.GetPrecision();
    if (min != max && asked > max)
        return WrittenText(written) + " is more than " + controls::FormatSpinNumber(max, precision) +
               ", the most it takes; " + shown + " is taken";
    if (min != max && asked < min)
        return WrittenText(written) + " is less than " + controls::FormatSpinNumber(min, precision) +
               ", the least it takes; " + shown + " is taken";
    return WrittenText(written) + " is taken as " + shown;
}

// Whether the saver passes over the text written for an enumeration (a check
// box's "Checked" among them) as a name the property does not have.
bool NameRefused(const TComponent& component, const std::string& property, const std::string& written) {
    const TPropInfo* info = FindPropInfo(component, property);
    return info && info->Kind == TPropKind::Enumeration && GetEnumValue(*info, written) < 0;
}

// Applies the saver's lines one at a time, so that a value that cannot be
// applied costs only its own key; then the window placement. Each value not
// taken as written adds a line to notes: the value's caption, what was
// written, and what the control holds instead.
// An item index outside its list would leave a list with nothing chosen, which
// every later step reads as some default: such a value is refused.
void LoadValuesKeyByKey(TComponent& form, TrsPropSaver& saver, std::vector<std::string>& notes) {
    const std::vector<std::string> lines = saver.Properties().ToVector();
    const storage::TrsPropSaverOptions options = saver.GetOptions();
    const storage::TrsPropSaverFormPlacements placement = saver.GetFormPlacementOptions();
    struct TRestore {
        TrsPropSaver& saver;
        const std::vector<std::string>& lines;
        storage::TrsPropSaverOptions options;
        storage::TrsPropSaverFormPlacements placement;
        ~TRestore() {
            saver.Properties().Clear();
            for (const std::string& line : lines)
                saver.Properties().Add(line);
            saver.SetOptions(options);
            saver.SetFormPlacementOptions(placement);
        }
    } restore{saver, lines, options, placement};

    // The error's text, empty when the line loaded.
    auto loadOne = [&saver]() -> std::string {
        try {
            saver.LoadValues();
        } catch (const std::exception& error) {
            return error.what()[0] ? error.what() : "it could not be read";
        }
        return "";
    };
    TrsStorage& storage = *saver.GetStorage();
    saver.SetOptions(options & ~storage::poStoreFormPlacement);
    for (const std::string& line : lines) {
        saver.Properties().Clear();
        saver.Properties().Add(line);
        storage::TrsProperty property;
        property.SetAsString(line);
        const std::string name = property.GetNameInData();
        const std::string key = saver.SectionPrefix() + name;
        if (!storage.KeyExist(key))
            continue;
        const std::string written = storage.ReadString(key, "");
        TComponent* component = form.FindComponent(name.substr(0, name.find('.')));
        if (!component)
            continue;
        const std::string property_ = KT_ToLowerCase(name.substr(name.find('.') + 1));
        auto* list = property_ == "itemindex" ? dynamic_cast<TComboBox*>(component) : nullptr;
        auto* edit = property_ == "value" ? dynamic_cast<controls::TZQSpinEdit*>(component) : nullptr;
        const int before = list ? list->GetItemIndex() : -1;
        const std::string error = loadOne();
        std::string note;
        if (list && before >= 0 && list->GetItemIndex() < 0) {
            list->SetItemIndex(before);
            note = WrittenText(written) + " is not one of its " + std::to_string(list->GetItems()->Count()) +
                   " choices; it stays " + ShownValue(list);
        } else if (edit) {
            note = SpinEditNote(*edit, written);
        }
        if (note.empty() && (!error.empty() || NameRefused(*component, property_, written))) {
            const std::string shown = ShownValue(component);
            note = WrittenText(written) + " could not be read; it stays " +
                   (shown.empty() ? "as it was" : shown);
        }
        if (!note.empty())
            notes.push_back(ValueCaption(component, name) + ": " + note + ".");
    }
    if (options & storage::poStoreFormPlacement) {
        saver.Properties().Clear();
        saver.SetOptions(options);
        saver.SetFormPlacementOptions(placement);
        if (const std::string error = loadOne(); !error.empty())
            notes.push_back("Window placement: " + error + ".");
    }
}

// A line of a saver's list as the saver finds it: the key it writes and the
// property behind it (none for a control the window does not have).
struct TSavedLine {
    std::string name, key;
    TObject* instance = nullptr;
    const TPropInfo* info = nullptr;
};

std::vector<TSavedLine> SavedLines(TrsPropSaver& saver) {
    std::vector<TSavedLine> found;
    for (const std::string& text : saver.Properties().ToVector()) {
        storage::TrsProperty property;
        property.SetAsString(text);
        TSavedLine line{property.GetNameInData(), saver.SectionPrefix() + property.GetNameInData()};
        std::string propName;
        if (property.Kind == storage::TrsPropertyType::ptPublished &&
            saver.FindInstance(saver.GetOwner(), property.Path, line.instance, propName) && line.instance &&
            !propName.empty())
            line.info = FindPropInfo(*line.instance, propName);
        found.push_back(std::move(line));
    }
    return found;
}

// Whether a line's value is a text a file gives as it stands (a name, a
// folder, the picture list), not a number, a tick or a component's name.
bool IsText(const TSavedLine& line) {
    if (!line.info)
        return false;
    switch (line.info->Kind) {
    case TPropKind::String:
    case TPropKind::StringList:
        return true;
    case TPropKind::Class:
        return dynamic_cast<TStrings*>(std::get<TObject*>(line.info->Get(*line.instance))) != nullptr;
    default:
        return false;
    }
}

// Whether a line's value names a component of the window.
bool IsComponentName(const TSavedLine& line) {
    return line.info && line.info->Kind == TPropKind::Class && line.info->ClassType &&
           line.info->ClassType().InheritsFrom(TComponent::StaticClassInfo());
}

// The widest text the saver can write after "=" for a line's value, whatever
// a person chooses without typing: a number, a tick, a choice of a list (a
// printer or template among those listed), the tab shown. 0 for a text that
// is typed, which counts as it stands.
std::size_t WidestValueText(const TComponent& form, const TSavedLine& line) {
    auto quoted = [](std::size_t longest) { return longest + 2; };
    const TPropInfo& info = *line.info;
    if (auto* list = dynamic_cast<TComboBox*>(line.instance); list && info.Kind == TPropKind::String) {
        std::size_t longest = 0;
        for (const std::string& item : list->GetItems()->ToVector())
            longest = std::max(longest, item.size());
        return quoted(longest);
    }
    switch (info.Kind) {
    case TPropKind::Integer:
        return std::string_view("-2147483648").size();
    case TPropKind::Int64:
        return std::string_view("-9223372036854775808").size();
    case TPropKind::Float:
        // Fixed notation: a sign, 20 digits, the point and a decimal, more
        // than any field of the window takes.
        return 24;
    case TPropKind::Enumeration: {
        std::size_t longest = 0;
        for (const std::string& name : info.EnumNames)
            longest = std::max(longest, name.size());
        return quoted(longest);
    }
    case TPropKind::Class: {
        if (!IsComponentName(line))
            return 0;
        std::size_t longest = 0;
        for (int i = 0; i < form.ComponentCount(); ++i)
            if (const TComponent* c = form.Components(i); c && c->InheritsFrom(info.ClassType()))
                longest = std::max(longest, c->GetName().size());
        return quoted(longest);
    }
    default:
        return 0;
    }
}

// "FormPlacement": ten integers, nine commas, in quotes.
constexpr std::size_t WidestFormPlacementText = 10 * 11 + 9 + 2;

// The size a file of ours is held to, for a storage holding what its saver
// writes: the text our writer writes, with each value a person changes
// without typing counted at the widest text it can take (numbers, ticks, the
// printer or template chosen from its list, the tab shown, the window's
// placement), so that changing them never makes the next save too large.
// Typed texts (the picture list, a folder) count as they stand. The same
// measure holds what is read and what is written.
std::uint64_t HeldSize(const TComponent& form, TrsStorage& storage, const TrsIniData& ini,
                       TrsPropSaver& saver) {
    std::uint64_t size = ini.SavedSize(storage);
    auto widen = [&](const std::string& key, std::size_t widest) {
        const storage::TrsKeyItem* item = storage.KeyFindAdd(key, false);
        if (!item)
            return;
        const std::size_t now = storage::IniValueText(*item, ini.GetCompactOptions() & storage::coHexStr,
                                                      ini.GetFixedDateTimeFormat())
                                    .size();
        if (widest > now)
            size += widest - now;
    };
    for (const TSavedLine& line : SavedLines(saver))
        if (line.info)
            widen(line.key, WidestValueText(form, line));
    if (saver.GetOptions() & storage::poStoreFormPlacement)
        widen(saver.SectionPrefix() + "FormPlacement", WidestFormPlacementText);
    return size;
}

// Whether text is a window placement as the saver writes it: ten whole numbers
// between commas, no wider than HeldSize counts one.
bool IsPlacementText(const std::string& text) {
    if (text.size() + 2 > WidestFormPlacementText || storage::rsStringParamsCount(text) != 10)
        return false;
    for (int i = 0; i < 10; ++i)
        if (long number = 0; !app::IsWholeNumber(Trim(storage::rsStringParams(text, i)), number))
            return false;
    return true;
}

// The saver works through another storage while it lives.
class TSaverBoundTo {
public:
    TSaverBoundTo(TrsPropSaver& saver, TrsStorage& storage) : saver_(saver), kept_(saver.GetStorage()) {
        saver_.SetStorage(&storage);
    }
    ~TSaverBoundTo() { saver_.SetStorage(kept_); }
    TSaverBoundTo(const TSaverBoundTo&) = delete;
    TSaverBoundTo& operator=(const TSaverBoundTo&) = delete;

private:
    TrsPropSaver& saver_;
    TrsStorage* kept_;
};

// A project or template dialog, set up the same way each time; a save dialog
// asks before it replaces a file.
bool RunFileDialog(TOpenDialog& dialog, const char* title, const std::string& folder, const std::string& file,
                   const char* filter) {
    dialog.SetTitle(title);
    dialog.SetInitialDir(folder);
    dialog.SetFileName(file);
    dialog.SetDefaultExt(".ini");
    dialog.SetFilter(filter);
    dialog.OverwritePrompt = true;
    return dialog.Execute();
}

int AskToSaveFirst(const char* question) {
    return UserInteraction().MessageBox(question, ConfirmCaption, MB_YESNOCANCEL | MB_ICONWARNING);
}

} // namespace

void TXCM_MainForm::CreateFileStorages() {
    // The placement of the window is read and set through the widget layer.
    if (!storage::GetFormWindow())
        storage::rsInstallFormWindow();

    struct TSetUp {
        TrsStorage*& storage;
        TrsIniData*& ini;
        TrsPropSaver*& saver;
        const char* suffix;
        const char* section;
        storage::TrsPropSaverOptions options;
    };
    const TSetUp setUps[] = {
        {rsStorage, rsIniData, rsPropSaver, "", "XCM_MainForm.rsPropSaver",
         storage::poStoreFormPlacement | storage::poStoreDefValues},
        {rsStorageProject, rsIniDataProject, rsPropSaverProject, "Project", "XCM_Project",
         storage::poStoreDefValues},
        {rsStorageCardStock, rsIniDataCardStock, rsPropSaverCardStock, "CardStock", "XCM_CardStock",
         storage::poStoreDefValues},
    };
    for (const TSetUp& s : setUps) {
        s.storage = new TrsStorage(this);
        s.storage->SetName(std::string("rsStorage") + s.suffix);
        s.ini = new TrsIniData(this);
        s.ini->SetName(std::string("rsIniData") + s.suffix);
        s.ini->SetFileDir(storage::TrsStreamFileDir::fdCustom);
        s.ini->SetOptions(0);
        s.storage->SetStorageData(s.ini);
        s.saver = new TrsPropSaver(this);
        s.saver->SetName(std::string("rsPropSaver") + s.suffix);
        s.saver->SetRootSection(s.section);
        s.saver->SetOptions(s.options);
        s.saver->SetStorage(s.storage);
    }
    AddLines(*rsPropSaver, SettingsLines);
    AddLines(*rsPropSaver, LinesOfRetiredControls);
    AddLines(*rsPropSaverProject, ProjectLines);
    AddLines(*rsPropSaverProject, LinesOfRetiredControls);
    AddLines(*rsPropSaverProject, ProjectLinesOfRetiredControls);
    AddLines(*rsPropSaverCardStock, CardStockLines);
}

std::string TXCM_MainForm::SettingsFileName() const {
    return ConfigFolder.empty() ? std::string() : WithSlash(ConfigFolder) + SettingsFileTitle;
}

void TXCM_MainForm::ShowUserMessage(const std::string& text) {
    ShowMessage(text);
}

bool TXCM_MainForm::ReadSettingsFile(TrsStorage& storage, TrsIniData& ini, TrsPropSaver& saver,
                                     const std::string& path, std::string& error,
                                     std::vector<std::string>& notTaken) {
    try {
        const std::string bytes = ReadIniFileBytes(path);
        // A scratch storage first: a file that does not read leaves the real
        // storage, and with it the next save, as it was.
        TrsStorage scratch;
        TrsIniData scratchIni;
        scratchIni.SetMaxFileSize(ini.MaxFileSize());
        scratch.SetStorageData(&scratchIni);
        LoadStorageFromBytes(scratch, scratchIni, bytes);
        // A file that holds none of our values is not ours, or is damaged
        // beyond use; only a settings file may be empty.
        if (!scratch.SectionExist(saver.GetRootSection()) && !(&saver == rsPropSaver && IsBlankText(bytes))) {
            error = NoSectionReason(saver);
            return false;
        }
        // Kept only when it can be saved again with all the window adds to
        // it, and so can the settings that hold its values too.
        ValuesAsTheyWouldBeSaved(scratch, saver);
        error = SavedSizeProblem(scratch, scratchIni, saver);
        if (!error.empty())
            return false;
        ini.SetFileName(path);
        LoadStorageFromBytes(storage, ini, bytes);
    } catch (const std::exception& e) {
        error = e.what();
        return false;
    }
    // The page range read is the one used: the pages of the job it was made
    // for are counted only after the load, and the recalculation then holds
    // the range to them. The maximum left by the job before must not cut it.
    for (controls::TZQSpinEdit* page : {ZQSpinEditStartPrintPage, ZQSpinEditEndPrintPage})
        if (saver.Properties().IndexOf(page->GetName() + ".Value") >= 0)
            page->SetMaxValue(std::numeric_limits<int>::max());
    try {
        LoadValuesKeyByKey(*this, saver, notTaken);
        const std::string printerKey = saver.SectionPrefix() + "ComboBoxPrinterList.Text";
        if (saver.Properties().IndexOf("ComboBoxPrinterList.Text") >= 0 && storage.KeyExist(printerKey))
            if (const std::string note = TakePrinterNamed(storage.ReadString(printerKey, "")); !note.empty())
                notTaken.push_back(ValueCaption(ComboBoxPrinterList, "ComboBoxPrinterList.Text") + ": " +
                                   note + ".");
    } catch (const std::exception& e) {
        notTaken.push_back(e.what());
    }
    return true;
}

void TXCM_MainForm::ValuesAsTheyWouldBeSaved(TrsStorage& file, TrsPropSaver& saver) {
    TrsStorage now;
    {
        TSaverBoundTo bound(saver, now);
        saver.SaveValues();
    }
    // A text is taken as a control takes it; the printer a file names gives
    // way to the default printer when it is not installed here.
    auto asHeld = [this](const TSavedLine& line, const std::string& read) -> std::string {
        if (auto* list = dynamic_cast<TComboBox*>(line.instance)) {
            TStrings& items = *list->GetItems();
            const int index = items.IndexOf(read);
            if (index >= 0)
                return items.Get(index);
            if (list == ComboBoxPrinterList && items.Count() > 0)
                return read.empty() ? list->GetText() : items.Get(0);
            return list->GetStyle() == TComboBoxStyle::csDropDownList ? list->GetText() : read;
        }
        if (line.info->Kind == TPropKind::StringList || line.info->Kind == TPropKind::Class) {
            TStringList lines;
            lines.SetText(read);
            if (dynamic_cast<TMemo*>(line.instance)) {
                // Through a memo of its own: a memo splits lines as its text says.
                TMemo memo(nullptr);
                AssignStringsProp(memo.GetLines(), &lines);
                return memo.GetLines()->GetText();
            }
            return lines.GetText();
        }
        return read;
    };
    for (const TSavedLine& line : SavedLines(saver)) {
        const storage::TrsKeyItem* held = now.KeyFindAdd(line.key, false);
        if (!held) {
            file.KeyDelete(line.key); // the saver would delete it
            continue;
        }
        if (IsText(line) && file.KeyExist(line.key)) {
            file.WriteString(line.key, asHeld(line, file.ReadString(line.key, "")));
            continue;
        }
        // What the window holds: a value a person can change without typing
        // counts at the widest text it can take, whatever it is.
        file.KeyFindAdd(line.key, true)->Value = held->Value;
    }
    const std::string placement = saver.SectionPrefix() + "FormPlacement";
    if (const storage::TrsKeyItem* held = now.KeyFindAdd(placement, false))
        file.KeyFindAdd(placement, true)->Value = held->Value;
}

std::string TXCM_MainForm::SavedSizeProblem(TrsStorage& storage, const TrsIniData& ini, TrsPropSaver& saver) {
    if (HeldSize(*this, storage, ini, saver) > ini.MaxFileSize())
        return "Saved with every value the program keeps, its text would be " + ini.LargerThanBoundText() +
               ", more than can be read back.";
    // The settings hold the same picture list and names beside their own values.
    if (&saver == rsPropSaverProject) {
        rsPropSaver->SaveValues();
        for (const TSavedLine& line : SavedLines(*rsPropSaver)) {
            const std::string shared = saver.SectionPrefix() + line.name;
            if (IsText(line) && storage.KeyExist(shared))
                rsStorage->WriteString(line.key, storage.ReadString(shared, ""));
        }
        if (HeldSize(*this, *rsStorage, *rsIniData, *rsPropSaver) > rsIniData->MaxFileSize())
            return "With its values the settings file would be " + rsIniData->LargerThanBoundText() +
                   ", more than can be read back.";
    }
    return "";
}

std::string TXCM_MainForm::PageRangeNote(double start, double end) const {
    auto pages = [](int first, int last) {
        return first == last ? "page " + std::to_string(first)
                             : "pages " + std::to_string(first) + " to " + std::to_string(last);
    };
    const std::string range =
        end > 0 ? controls::FormatSpinNumber(start, 0) + " to " + controls::FormatSpinNumber(end, 0)
                : "from " + controls::FormatSpinNumber(start, 0) + " on";
    return Trim(acCheckGroupBoxLimitPrint->GetText()) + ": the range " + range +
           " goes past the job's last page, " + std::to_string(printInfo_.totalPages) + "; " +
           pages(printInfo_.firstPage, printInfo_.lastPage) + " " +
           (printInfo_.firstPage == printInfo_.lastPage ? "is" : "are") + " printed.";
}

void TXCM_MainForm::TellValuesNotTaken(const std::string& what, const std::vector<std::string>& notTaken) {
    if (notTaken.empty())
        return;
    const std::string head = "Some values of " + what + " were not taken as written:";
    std::string text = head + "\n", line = head;
    for (const std::string& note : notTaken) {
        text += "\n" + note;
        line += " " + note;
    }
    if (CommandLineUnattended) {
        // They change no job: a command line that prints goes on, and they are
        // told where a picture that could not be read is told.
        StatusDisplay(line);
        std::cerr << "Tessaly: " << text << std::endl;
        commandLineNotes_ += (commandLineNotes_.empty() ? "" : " ") + line;
        return;
    }
    if (KtDebug::IsEnabled())
        debugout() << text;
    ShowUserMessage(text);
}

bool TXCM_MainForm::WriteSettingsFile(TrsStorage& storage, TrsIniData& ini, TrsPropSaver& saver,
                                      const std::string& path, std::string& error) {
    // A file the next load would refuse is not written, and the old file stays:
    // the same measure holds both.
    try {
        ini.SetFileName(path);
        saver.SaveValues();
        if (&saver == rsPropSaver)
            KeepPlacementOfAnUnseenWindow(storage);
        error = SavedSizeProblem(storage, ini, saver);
        if (!error.empty())
            return false;
        storage.Save();
    } catch (const std::exception& e) {
        error = e.what();
        return false;
    }
    return true;
}

// Settings

bool TXCM_MainForm::LoadConfig() {
    app::TFlagGuard loading(LoadingFlag, true);
    KT_ComboSetEditable(*ComboBoxPrinterList);
    if (KtDebug::IsEnabled())
        debugout() << "Loading ini rspropsaver.";
    const std::string file = SettingsFileName();
    std::string error;
    std::vector<std::string> notTaken;
    const bool loaded =
        !file.empty() && ReadSettingsFile(*rsStorage, *rsIniData, *rsPropSaver, file, error, notTaken);
    const std::string placementKey = rsPropSaver->SectionPrefix() + "FormPlacement";
    placementRead_.reset();
    if (loaded && rsStorage->KeyExist(placementKey))
        if (std::string text = rsStorage->ReadString(placementKey, ""); IsPlacementText(text))
            placementRead_ = std::move(text);
    placementTaken_ = rsPropSaver->GetFormPlacement();
    if (!loaded) {
        if (file.empty()) {
            if (KtDebug::IsEnabled())
                debugout() << "No settings read: the configuration folder is not known yet.";
        } else {
            settingsUnread_ = true;
            if (error == NoSectionReason(*rsPropSaver))
                error += ": it is damaged, or not a settings file of Tessaly";
            // Reasons that are sentences of their own end in their own full stop.
            if (error.empty() || error.back() != '.')
                error += '.';
            ShowUserMessage("The settings file \"" + file + "\" could not be read: " + error +
                            "\n\nThe settings in use are the program's own. The file will be kept as \"" +
                            file + UnreadSuffix + "\" when the settings are next saved.");
        }
    }
    KT_ComboSetDropDownList(*ComboBoxPrinterList, 0);
    RecalcPrintInfo(this);
    LoadingFlag = false;
    PrinterSelectionChanged();
    ShowOptionPanels();
    TellValuesNotTaken("the settings file \"" + file + "\"", notTaken);
    if (KtDebug::IsEnabled())
        debugout() << "done xcm Loading ini rspropsaver.";
    return loaded;
}

void TXCM_MainForm::KeepPlacementOfAnUnseenWindow(TrsStorage& held) {
    if (WasShown() || !(rsPropSaver->GetOptions() & storage::poStoreFormPlacement) ||
        rsPropSaver->GetFormPlacement() != placementTaken_)
        return;
    const std::string key = rsPropSaver->SectionPrefix() + "FormPlacement";
    if (placementRead_)
        held.WriteString(key, *placementRead_);
    else
        held.KeyDelete(key);
    if (KtDebug::IsEnabled())
        debugout() << "The window was not shown: its placement is saved as the settings file had it ("
                   << (placementRead_ ? "\"" + *placementRead_ + "\"" : std::string("none")) << ").";
}

bool TXCM_MainForm::KeepUnreadSettingsFile(const std::string& file) {
    const std::string kept = file + UnreadSuffix;
    struct stat st {};
    if (::stat(file.c_str(), &st) == 0 && std::rename(file.c_str(), kept.c_str()) != 0) {
        ShowUserMessage("The settings file \"" + file + "\" could not be read and could not be kept as \"" +
                        kept + "\": " + std::strerror(errno) + "\n\nThe settings were not saved over it.");
        return false;
    }
    settingsUnread_ = false;
    StatusDisplay("The settings file that could not be read is kept as \"" + kept + "\".");
    return true;
}

bool TXCM_MainForm::SaveConfig() {
    const std::string file = SettingsFileName();
    if (file.empty()) {
        if (KtDebug::IsEnabled())
            debugout() << "No settings saved: the configuration folder is not known yet.";
        return false;
    }
    // A run that ends without its settings saved tells a script so, unless
    // its exit code already says something else.
    auto saved = [this](bool done) {
        if (!done && CommandLineExitCode == app::ExitOk)
            CommandLineExitCode = app::ExitSettingsNotSaved;
        else if (done && CommandLineExitCode == app::ExitSettingsNotSaved)
            CommandLineExitCode = app::ExitOk;
        return done;
    };
    if (settingsUnread_ && !KeepUnreadSettingsFile(file))
        return saved(false);
    std::string error;
    if (!WriteSettingsFile(*rsStorage, *rsIniData, *rsPropSaver, file, error)) {
        ShowUserMessage("The settings could not be saved.\n\n" + error);
        return saved(false);
    }
    return saved(true);
}

// Projects

bool TXCM_MainForm::LoadProject(const std::string& path) {
    if (!ConfirmSaveProject(true))
        return false;
    std::vector<std::string> notTaken;
    double startRead = 0, endRead = 0;
    {
        app::TFlagGuard loading(ProjectLoadingFlag, true);
        struct stat st {};
        if (::stat(path.c_str(), &st) != 0) {
            ShowUserMessage("Error loading project file \"" + path + "\", file does not exist.");
            return false;
        }
        std::string error;
        if (!ReadSettingsFile(*rsStorageProject, *rsIniDataProject, *rsPropSaverProject, path, error,
                              notTaken)) {
            if (error == NoSectionReason(*rsPropSaverProject))
                ShowUserMessage("\"" + path + "\" is not a project file: " + error + ". Nothing was loaded.");
            else
                ShowUserMessage("Error loading project file \"" + path + "\": " + error);
            return false;
        }
        ProjectPath = path;
        startRead = ZQSpinEditStartPrintPage->GetValue();
        endRead = ZQSpinEditEndPrintPage->GetValue();
    }
    ComboBoxCardStockTemplateSelect(this);
    RecalcPrintInfo(this);
    // A range past the job's last page is held to the job, as one typed is; said.
    if (acCheckGroupBoxLimitPrint->GetChecked() &&
        (ZQSpinEditStartPrintPage->GetValue() != startRead || ZQSpinEditEndPrintPage->GetValue() != endRead))
        notTaken.push_back(PageRangeNote(startRead, endRead));
    TellValuesNotTaken("the project \"" + path + "\"", notTaken);
    ProjectChangedFlag = false;
    NeedsRedrawFlag = true;
    ButtonPreviewClick(this);
    PrinterSelectionChanged();
    ShowOptionPanels();
    return true;
}

bool TXCM_MainForm::SaveProject(const std::string& path) {
    std::string error;
    if (!WriteSettingsFile(*rsStorageProject, *rsIniDataProject, *rsPropSaverProject, path, error)) {
        ShowUserMessage("Error saving project file \"" + path + "\": " + error);
        return false;
    }
    ProjectChangedFlag = false;
    ProjectPath = path;
    RebuildProjectsMenu();
    return true;
}

bool TXCM_MainForm::ConfirmSaveProject(bool evenWithoutFile) {
    if (!ProjectChangedFlag || (ProjectPath.empty() && !evenWithoutFile))
        return true;
    switch (AskToSaveFirst("Save current project settings first?")) {
    case IDNO:
        return true;
    case IDYES:
        ItemSaveClick(this);
        return !ProjectChangedFlag;
    default:
        return false;
    }
}

// Card stock templates

bool TXCM_MainForm::LoadCardStockTemplate(const std::string& path) {
    if (!ConfirmSaveCardStockTemplate())
        return false;
    std::vector<std::string> notTaken;
    {
        app::TFlagGuard loading(LoadingFlag, true);
        std::string error;
        struct stat st {};
        if (::stat(path.c_str(), &st) != 0 && errno == ENOENT)
            error = "The card stock template file \"" + path + "\" does not exist.";
        else if (!ReadSettingsFile(*rsStorageCardStock, *rsIniDataCardStock, *rsPropSaverCardStock, path,
                                   error, notTaken))
            error = error == NoSectionReason(*rsPropSaverCardStock)
                        ? "\"" + path + "\" is not a card stock template file: " + error + "."
                        : "The card stock template \"" + path + "\" could not be read: " + error;
        if (!error.empty()) {
            ShowUserMessage(error + "\n\nThe card stock was not changed.");
            return false;
        }
        CardStockTemplatePath = path;
    }
    if (!ProjectLoadingFlag)
        RecalcPrintInfo(this);
    CardStockChangedFlag = false;
    UpdateCustomPaperControls();
    TellValuesNotTaken("the card stock template \"" + TemplateDisplayName(path) + "\"", notTaken);
    return true;
}

bool TXCM_MainForm::SaveCardStockTemplate(const std::string& path) {
    std::string error;
    if (!WriteSettingsFile(*rsStorageCardStock, *rsIniDataCardStock, *rsPropSaverCardStock, path, error)) {
        ShowUserMessage("Error saving card stock template \"" + path + "\": " + error);
        return false;
    }
    CardStockChangedFlag = false;
    CardStockTemplatePath = path;
    // Listed at once, chosen, in its place among the others.
    ComboBoxCardStockTemplate->SetText(TemplateDisplayName(path));
    FillCardStockTemplateList();
    return true;
}

bool TXCM_MainForm::ConfirmSaveCardStockTemplate() {
    if (!CardStockChangedFlag)
        return true;
    switch (AskToSaveFirst("Save current card stock template settings first?")) {
    case IDNO:
        return true;
    case IDYES:
        ButtonSaveStockTemplateClick(this);
        return !CardStockChangedFlag;
    default:
        return false;
    }
}

std::string TXCM_MainForm::TemplateDisplayName(const std::string& file) {
    std::string name = FileNameOf(file);
    const size_t dot = name.find_last_of('.');
    if (dot != std::string::npos)
        name.erase(dot);
    return name;
}

bool TXCM_MainForm::CardStockTemplateFile(const std::string& name, std::string& file) {
    // The name comes from the list or from a project file: it may only name a
    // file in the templates folder.
    if (name.empty() || name == "." || name == ".." || name.find_first_of("/\\") != std::string::npos) {
        ShowUserMessage("The card stock template name \"" + name +
                        "\" is not a plain file name; no template was loaded.");
        return false;
    }
    file = WithSlash(TemplatesFolder) + name + ".ini";
    return true;
}

void TXCM_MainForm::FillCardStockTemplateList() {
    const std::string remembered = ComboBoxCardStockTemplate->GetText();
    app::TFlagGuard loading(LoadingFlag, true);
    TStrings& items = *ComboBoxCardStockTemplate->GetItems();
    items.Clear();
    items.Add("Custom");
    TemplatesScanner.SetFileFilter("*.ini", false, false);
    TemplatesScanner.SetSearchFolder(TemplatesFolder);
    TemplatesScanner.DeleteAllEntries();
    TemplatesScanner.Scan(true);
    std::vector<std::string> names;
    for (int i = 0; i < TemplatesScanner.GetEntryCount(); ++i)
        if (const ConfigEntry* entry = TemplatesScanner.GetEntry(i))
            names.push_back(TemplateDisplayName(entry->GetFilePath()));
    // By the names shown, so "My Stock" comes before "My Stock 2" whatever
    // the extension would make of them.
    std::sort(names.begin(), names.end(), [](const std::string& a, const std::string& b) {
        const std::string la = KT_ToLowerCase(a), lb = KT_ToLowerCase(b);
        return la != lb ? la < lb : a < b;
    });
    for (const std::string& name : names)
        items.Add(name);
    int selected = 0;
    for (int i = 0; i < items.Count(); ++i)
        if (items.Get(i) == remembered) {
            selected = i;
            break;
        }
    ComboBoxCardStockTemplate->SetItemIndex(selected);
}

// The Projects menu

void TXCM_MainForm::RebuildProjectsMenu() {
    ProjectsScanner.SetFileFilter("*.ini", false, true);
    ProjectsScanner.SetMarkDuplicateNames(true);
    ProjectsScanner.SetSearchFolder(ProjectsFolder);
    ProjectsScanner.DeleteAllEntries();
    ProjectsScanner.Scan(true);
    std::shared_ptr<bool> alive = alive_;
    FillProjectMenuItems(
        ProjectsScanner, ItemRecentProjects,
        [this, alive](TObject* sender) {
            if (*alive)
                DynamicProjectItemLoadOnClick(sender);
        },
        0, false);
}

void TXCM_MainForm::FillProjectMenuItems(KtConfigEntryManager& scanner, TMenuItem* menu,
                                         const TNotifyEvent& handler, int imageIndex, bool insert) {
    while (!projectItems_.empty()) {
        delete projectItems_.back();
        projectItems_.pop_back();
    }
    if (DynamicProjectItemTemp) {
        delete DynamicProjectItemTemp;
        DynamicProjectItemTemp = nullptr;
    }
    for (int i = 0; i < scanner.GetEntryCount(); ++i) {
        const ConfigEntry* entry = scanner.GetEntry(i);
        if (!entry)
            break;
        auto* item = new TMenuItem(this);
        // A '&' in a file name is shown, not taken as the item's shortcut mark.
        std::string caption = entry->GetDisplayName();
        KT_StringReplaceAll(caption, "&", "&&", false);
        item->SetCaption(caption);
        item->SetTag(i);
        item->SetHint(entry->GetFilePath());
        item->SetImageIndex(imageIndex);
        item->OnClick = handler;
        if (insert)
            menu->Insert(std::min(i, menu->Count()), item);
        else
            menu->Add(item);
        projectItems_.push_back(item);
    }
}

void TXCM_MainForm::DynamicProjectItemLoadOnClick(TObject* sender) {
    auto* item = dynamic_cast<TComponent*>(sender);
    if (!item)
        return;
    const ConfigEntry* entry = ProjectsScanner.GetEntry(item->GetTag());
    if (entry && !entry->GetFilePath().empty())
        LoadProject(entry->GetFilePath());
}

// Menu and button handlers

void TXCM_MainForm::ItemOpenProjectClick(TObject*) {
    if (RunFileDialog(*OpenDialog, "Browse for Project File", ProjectsFolder, ProjectPath, ProjectFilter))
        LoadProject(OpenDialog->GetFileName());
}

void TXCM_MainForm::ItemNewProjectClick(TObject*) {
    if (!ConfirmSaveProject(true))
        return;
    acCheckGroupBoxLimitPrint->SetChecked(false);
    ZQSpinEditStartPrintPage->SetValue(0);
    ZQSpinEditEndPrintPage->SetValue(0);
    ZQSpinEditCurrentPageView->SetValue(1);
    ProjectPath.clear();
    ProjectChangedFlag = false;
}

void TXCM_MainForm::ItemCloseProjectClick(TObject* sender) {
    ItemNewProjectClick(sender);
}

void TXCM_MainForm::ItemSaveClick(TObject* sender) {
    if (ProjectPath.empty())
        ItemSaveAsClick(sender);
    else
        SaveProject(ProjectPath);
}

void TXCM_MainForm::ItemSaveAsClick(TObject*) {
    if (RunFileDialog(*SaveDialog, "Save Project File", ProjectsFolder, ProjectPath, ProjectFilter))
        SaveProject(SaveDialog->GetFileName());
}

void TXCM_MainForm::ButtonSaveStockTemplateClick(TObject*) {
    if (RunFileDialog(*SaveDialog, "Save Card Stock Template", TemplatesFolder,
                      FileNameOf(CardStockTemplatePath), TemplateFilter))
        SaveCardStockTemplate(SaveDialog->GetFileName());
}
