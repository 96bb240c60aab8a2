/*
 * Keeps the catalogue of label sheets: each TPzLabelTemplateInfo holds one sheet's geometry,
 * stored in inches, and its getters and setters convert to and from the caller's unit.
 * TPzLabelTemplateList owns the infos and fills itself from a fixed table of built-in sheets when
 * constructed. It looks templates up by position, identifier or name, and raises OnChange after
 * each add, clear or import. It can replace its whole content from a profile file with one section
 * per template, and it can write its templates back into such a file. Import builds a complete new
 * list before swapping it in, so a read that throws leaves the list as it was.
 */
#include "printengine/PzLabelTemplates.h"

#include "platform/core/ProfileFile.h"
#include "platform/core/SysUtils.h"

#include <array>
#include <cmath>
#include <filesystem>
#include <optional>

namespace printengine {

namespace {

constexpr auto kInches = TPzMeasurement::pzInches;
// Import accepts only orientation values 0 and 1; any other value throws.
constexpr int kOrientationCount = 2;

// Indexed by TPzLabelTemplate.
constexpr std::array<const char*, PzLabelTemplateCount> kTemplateNames = {
    "Custom_Template", "L7159_Address", "L7160_Address",   "L7161_Address",      "L7162_Address",
    "L7163_Address",   "L7164_Address", "L7165_Parcel",    "L7166_Parcel",       "L7167_Shipping",
    "L7168_Shipping",  "L7169_Parcel",  "L7170_Eurofolio", "L7171_LeverArch",    "L7172_RingBinder",
    "L7173_Shipping",  "L7263_Address", "J8660_Diskette",  "Avery_5160_Address", "Avery_8160_Address",
    "Herma_4209"};

} // namespace

// The name is taken by the enumerator's position in kTemplateNames. Any value outside the table
// throws EConvertError instead of reading past the array.
std::string LabelTemplateToStr(TPzLabelTemplate id) {
    auto index = static_cast<size_t>(id);
    if (index >= kTemplateNames.size())
        throw platform::EConvertError("Unknown label template " + std::to_string(index));
    return kTemplateNames[index];
}

// ---- TPzLabelTemplateInfo ----

const platform::TClassInfo& TPzLabelTemplateInfo::StaticClassInfo() {
    // Registered with TPersistent as its parent class and with no published properties.
    static const platform::TClassInfo info{"TPzLabelTemplateInfo", &TPersistent::StaticClassInfo(), {}};
    return info;
}

// Every length is kept in inches and converted on the way out; a label height of 1.33 inches asked
// for in millimetres gives 1.33 × 25.4 = 33.782.
long double TPzLabelTemplateInfo::GetCornerRadius(TPzMeasurement unit) const {
    return FromInches(cornerRadius_, unit);
}
long double TPzLabelTemplateInfo::GetLabelHeight(TPzMeasurement unit) const {
    return FromInches(labelHeight_, unit);
}
long double TPzLabelTemplateInfo::GetLabelWidth(TPzMeasurement unit) const {
    return FromInches(labelWidth_, unit);
}
// In the built-in table the pitch is at least the label's size (L7159: width 2.52, horizontal
// pitch 2.63), so it is the step from one label to the next rather than the gap between them.
long double TPzLabelTemplateInfo::GetLabelSpacingHorz(TPzMeasurement unit) const {
    return FromInches(pitchHorz_, unit);
}
long double TPzLabelTemplateInfo::GetSpacingVert(TPzMeasurement unit) const {
    return FromInches(pitchVert_, unit);
}
long double TPzLabelTemplateInfo::GetOffsetX(TPzMeasurement unit) const {
    return FromInches(offsetX_, unit);
}
long double TPzLabelTemplateInfo::GetOffsetY(TPzMeasurement unit) const {
    return FromInches(offsetY_, unit);
}
// Both width and height are converted from inches.
TPzSize TPzLabelTemplateInfo::GetPageExtent(TPzMeasurement unit) const {
    return ConvertPzSize(pageExtent_, kInches, unit);
}

// Each setter converts from unit to inches before storing. No range is checked, so zero or
// negative lengths are kept.
void TPzLabelTemplateInfo::SetCornerRadius(TPzMeasurement unit, long double value) {
    cornerRadius_ = ToInches(value, unit);
}
void TPzLabelTemplateInfo::SetLabelHeight(TPzMeasurement unit, long double value) {
    labelHeight_ = ToInches(value, unit);
}
void TPzLabelTemplateInfo::SetLabelWidth(TPzMeasurement unit, long double value) {
    labelWidth_ = ToInches(value, unit);
}
void TPzLabelTemplateInfo::SetLabelSpacingHorz(TPzMeasurement unit, long double value) {
    pitchHorz_ = ToInches(value, unit);
}
void TPzLabelTemplateInfo::SetLabelSpacingVert(TPzMeasurement unit, long double value) {
    pitchVert_ = ToInches(value, unit);
}
void TPzLabelTemplateInfo::SetOffsetX(TPzMeasurement unit, long double value) {
    offsetX_ = ToInches(value, unit);
}
void TPzLabelTemplateInfo::SetOffsetY(TPzMeasurement unit, long double value) {
    offsetY_ = ToInches(value, unit);
}
// The paper size is left as it was, so a named paper size can end up with an extent that differs
// from it.
void TPzLabelTemplateInfo::SetPageExtent(TPzMeasurement unit, const TPzSize& extent) {
    pageExtent_ = ConvertPzSize(extent, unit, kInches);
}

// A count of zero is ignored and the previous count is kept; negative counts are stored.
void TPzLabelTemplateInfo::SetNumLabelsHorz(int count) {
    if (count != 0)
        across_ = count;
}
void TPzLabelTemplateInfo::SetNumLabelsVert(int count) {
    if (count != 0)
        down_ = count;
}

// A named size replaces the extent with that paper's dimensions in inches. Custom keeps the
// current extent and only changes the recorded size.
void TPzLabelTemplateInfo::SetPaperSize(TPzPaperSize size) {
    if (size != TPzPaperSize::Custom)
        pageExtent_ = GetPaperSizeInch(size); // refuses a size out of range before anything changes
    paperSize_ = size;
}

// Only a real rename turns the template into Custom_Template, after which PreDefinedTemplate no
// longer finds it under its former id. The comparison is case-sensitive, unlike the name lookup,
// so a change of case alone also counts as a rename.
void TPzLabelTemplateInfo::SetTemplateName(const std::string& name) {
    if (name == name_)
        return;
    name_ = name;
    id_ = TPzLabelTemplate::Custom_Template;
}

// ---- TPzLabelTemplateList ----

namespace {

// Every built-in sheet has round-rectangle labels and its paper's extent.
struct BuiltInTemplate {
    TPzLabelTemplate id;
    int across, down;
    long double width, height, cornerRadius, pitchHorz, pitchVert, offsetX, offsetY;
    TPzPaperSize paper;
    TPzOrientation orientation;
    // The unit that every length in the row is given in: millimetres for Herma_4209, inches for
    // all the other rows.
    TPzMeasurement unit;
};

using T = TPzLabelTemplate;
constexpr auto A4 = TPzPaperSize::A4;
constexpr auto Letter = TPzPaperSize::Letter;
constexpr auto Portrait = TPzOrientation::pzPortrait;
constexpr auto Landscape = TPzOrientation::pzLandscape;
constexpr auto mm = TPzMeasurement::pzMillimeters;

// clang-format off
constexpr BuiltInTemplate kBuiltInTemplates[] = {
    {T::L7159_Address,      3,  8, 2.52L, 1.33L,  0.1L,  2.63L, 1.33L,  0.25L, 0.54L, A4,     Portrait,  kInches},
    {T::L7160_Address,      3,  7, 2.5L,  1.5L,   0.1L,  2.6L,  1.5L,   0.28L, 0.63L, A4,     Portrait,  kInches},
    {T::L7161_Address,      3,  6, 2.5L,  1.83L,  0.1L,  2.6L,  1.83L,  0.28L, 0.38L, A4,     Portrait,  kInches},
    {T::L7162_Address,      2,  8, 3.9L,  1.33L,  0.1L,  4.0L,  1.33L,  0.18L, 0.54L, A4,     Portrait,  kInches},
    {T::L7163_Address,      2,  7, 3.9L,  1.5L,   0.1L,  4.0L,  1.5L,   0.18L, 0.63L, A4,     Portrait,  kInches},
    {T::L7164_Address,      3,  4, 2.5L,  2.83L,  0.1L,  2.6L,  2.83L,  0.28L, 0.21L, A4,     Portrait,  kInches},
    {T::L7165_Parcel,       2,  4, 3.9L,  2.67L,  0.1L,  4.0L,  2.67L,  0.18L, 0.54L, A4,     Portrait,  kInches},
    {T::L7166_Parcel,       2,  3, 3.9L,  3.67L,  0.1L,  4.0L,  3.67L,  0.18L, 0.38L, A4,     Portrait,  kInches},
    {T::L7167_Shipping,     1,  1, 7.86L, 11.38L, 0.1L,  7.86L, 11.38L, 0.2L,  0.18L, A4,     Portrait,  kInches},
    {T::L7168_Shipping,     1,  2, 7.86L, 5.65L,  0.1L,  7.86L, 5.65L,  0.18L, 0.22L, A4,     Portrait,  kInches},
    {T::L7169_Parcel,       2,  2, 5.47L, 3.9L,   0.1L,  5.47L, 4.0L,   0.4L,  0.18L, A4,     Landscape, kInches},
    {T::L7170_Eurofolio,    1, 24, 5.28L, 0.43L,  0.1L,  5.28L, 0.43L,  1.5L,  0.68L, A4,     Portrait,  kInches},
    {T::L7171_LeverArch,    4,  1, 2.36L, 7.88L,  0.1L,  2.36L, 7.88L,  1.15L, 0.2L,  A4,     Landscape, kInches},
    {T::L7172_RingBinder,   2,  9, 3.94L, 1.18L,  0.1L,  4.04L, 1.18L,  0.15L, 0.56L, A4,     Portrait,  kInches},
    {T::L7173_Shipping,     2,  5, 3.9L,  2.24L,  0.1L,  4.0L,  2.24L,  0.18L, 0.26L, A4,     Portrait,  kInches},
    {T::L7263_Address,      2,  7, 3.9L,  1.5L,   0.1L,  4.0L,  1.5L,   0.18L, 0.63L, A4,     Portrait,  kInches},
    {T::J8660_Diskette,     2,  5, 2.76L, 2.05L,  0.1L,  3.67L, 2.05L,  0.92L, 0.76L, A4,     Portrait,  kInches},
    {T::Avery_5160_Address, 3, 10, 2.63L, 1.0L,   0.1L,  2.75L, 1.0L,   0.19L, 0.5L,  Letter, Portrait,  kInches},
    {T::Herma_4209,         2, 16, 96,    16.9L,  2.54L, 98,    16.9L,  8,     12,    A4,     Portrait,  mm},
};
// clang-format on

// The keys of a template's section, in the order they are written.
namespace key {
// These strings are the key names used in the file, so renaming one makes files written earlier
// read that value as its default.
constexpr const char* Id = "id";
constexpr const char* Across = "nh";
constexpr const char* Down = "nv";
constexpr const char* LabelHeight = "lh";
constexpr const char* LabelWidth = "lw";
constexpr const char* PitchHorz = "sh";
constexpr const char* PitchVert = "sv";
constexpr const char* OffsetX = "ox";
constexpr const char* OffsetY = "oy";
constexpr const char* PageWidth = "pw";
constexpr const char* PageHeight = "ph";
constexpr const char* PaperSize = "ps";
constexpr const char* Orientation = "o";
constexpr const char* Shape = "ls";
constexpr const char* CornerRadius = "cr";
} // namespace key

// Reads one section; a missing or unreadable value gives the default.
class TemplateSectionReader {
public:
    // Holds references to the file and section names, so it must not outlive them; in
    // ImportFromFile both live through each pass of the loop.
    TemplateSectionReader(const platform::TProfileFile& ini, const std::string& fileName,
                          const std::string& section)
        : ini_(ini), fileName_(fileName), section_(section) {}

    // Absent or non-numeric text falls back to the default; for example "nh=abc" gives 0.
    int Integer(const char* key, int defaultValue) const {
        auto text = ini_.ReadValue(section_, key);
        auto value = text ? platform::TryStrToInt(*text) : std::nullopt;
        return value.value_or(defaultValue);
    }
    // Besides absent or unparsable text, values that parse to infinity or NaN also give the
    // default, so a stored length is always finite.
    long double Length(const char* key, long double defaultValue) const {
        auto text = ini_.ReadValue(section_, key);
        auto value = text ? platform::TryStrToFloat(*text) : std::nullopt;
        return value && std::isfinite(*value) ? *value : defaultValue;
    }
    std::string Text(const char* key, const std::string& defaultValue) const {
        return ini_.ReadString(section_, key, defaultValue);
    }
    // An enumeration's value, refused when it has no enumerator.
    template <class Enum> Enum Enumeration(const char* key, const char* what, int count) const {
        // A missing key reads as 0, so a section without it gets the enumerator with value 0. With
        // count 2, a stored 2 throws, and the message names the file and the section and says "0
        // to 1 expected".
        int value = Integer(key, 0);
        if (value < 0 || value >= count)
            throw platform::EConvertError("The label template file \"" + fileName_ +
                                          "\" cannot be read: template \"" + section_ + "\" has the " + what +
                                          " " + std::to_string(value) + " (0 to " +
                                          std::to_string(count - 1) + " expected).");
        return static_cast<Enum>(value);
    }

private:
    const platform::TProfileFile& ini_;
    const std::string& fileName_;
    const std::string& section_;
};

// Refuses NaN and infinity, which Length would replace with a default when the file is read back.
// A template that fails here stops the export.
std::string LengthText(const TPzLabelTemplateInfo& info, long double inches) {
    if (!std::isfinite(inches))
        throw platform::EConvertError("The label template \"" + info.GetTemplateName() +
                                      "\" has a length that is not a number and cannot be written.");
    return platform::FloatToStr(inches);
}

} // namespace

// A new list is never empty: it starts with the 19 rows of kBuiltInTemplates.
TPzLabelTemplateList::TPzLabelTemplateList() {
    AddStandardTemplates();
}

TPzLabelTemplateList::~TPzLabelTemplateList() = default;

const platform::TClassInfo& TPzLabelTemplateList::StaticClassInfo() {
    static const platform::TClassInfo info{"TPzLabelTemplateList", &TObject::StaticClassInfo(), {}};
    return info;
}

// Does nothing when no handler is set.
void TPzLabelTemplateList::Changed() {
    if (OnChange)
        OnChange(this);
}

// Destroys the infos, so pointers returned earlier by GetTemplate or the lookups dangle
// afterwards.
void TPzLabelTemplateList::Clear() {
    items_.clear();
    Changed();
}

TPzLabelTemplateInfo*
TPzLabelTemplateList::AddTemplate(TPzLabelTemplate id, const std::string& name, int across, int down,
                                  long double width, long double height, long double cornerRadius,
                                  long double pitchHorz, long double pitchVert, long double offsetX,
                                  long double offsetY, const TPzSize* size, TPzPaperSize paperSize,
                                  TPzOrientation orientation, TPzLabelShape shape, TPzMeasurement unit) {
    // The page extent is chosen in this order. A named paper size wins over size. For Custom, size
    // is converted from unit to inches. Custom without a size takes A4's extent, while paperSize_
    // stays Custom. The fields are written directly, so, unlike through the setters, zero counts
    // are stored and the id is kept. The returned pointer is owned by the list and stays valid
    // until Clear or an import.
    auto info = std::make_unique<TPzLabelTemplateInfo>();
    if (paperSize != TPzPaperSize::Custom)
        info->pageExtent_ = GetPaperSizeInch(paperSize);
    else if (size)
        info->pageExtent_ = ConvertPzSize(*size, unit, kInches);
    else
        info->pageExtent_ = GetPaperSizeInch(TPzPaperSize::A4);
    info->id_ = id;
    info->name_ = name;
    info->across_ = across;
    info->down_ = down;
    info->labelWidth_ = ToInches(width, unit);
    info->labelHeight_ = ToInches(height, unit);
    info->pitchHorz_ = ToInches(pitchHorz, unit);
    info->pitchVert_ = ToInches(pitchVert, unit);
    info->offsetX_ = ToInches(offsetX, unit);
    info->offsetY_ = ToInches(offsetY, unit);
    info->cornerRadius_ = ToInches(cornerRadius, unit);
    info->paperSize_ = paperSize;
    info->Orientation = orientation;
    info->LabelShape = shape;
    items_.push_back(std::move(info));
    Changed();
    return items_.back().get();
}

TPzLabelTemplateInfo* TPzLabelTemplateList::AddCustomTemplate(const std::string& name, int across, int down,
                                                              long double width, long double height,
                                                              long double cornerRadius, long double pitchHorz,
                                                              long double pitchVert, long double offsetX,
                                                              long double offsetY, const TPzSize* size,
                                                              TPzPaperSize paperSize, TPzLabelShape shape,
                                                              TPzMeasurement unit) {
    // Always gets the Custom_Template id and portrait orientation, whatever the other arguments
    // are.
    return AddTemplate(TPzLabelTemplate::Custom_Template, name, across, down, width, height, cornerRadius,
                       pitchHorz, pitchVert, offsetX, offsetY, size, paperSize, TPzOrientation::pzPortrait,
                       shape, unit);
}

// Each row is named by LabelTemplateToStr. Millimetre rows are converted on adding; Herma_4209's
// 96 mm width becomes about 3.78 inches. Avery_8160_Address has a name but no row, so
// PreDefinedTemplate finds it only after it has been imported.
void TPzLabelTemplateList::AddStandardTemplates() {
    for (const BuiltInTemplate& t : kBuiltInTemplates)
        AddTemplate(t.id, LabelTemplateToStr(t.id), t.across, t.down, t.width, t.height, t.cornerRadius,
                    t.pitchHorz, t.pitchVert, t.offsetX, t.offsetY, nullptr, t.paper, t.orientation,
                    TPzLabelShape::pzLabelRoundRect, t.unit);
}

// An index of -1 means no template and gives null; any other index out of range throws EListError.
TPzLabelTemplateInfo* TPzLabelTemplateList::GetTemplate(int index) const {
    if (index == -1)
        return nullptr;
    if (index < 0 || index >= Count())
        throw platform::EListError("List index out of bounds (" + std::to_string(index) + ")");
    return items_[static_cast<size_t>(index)].get();
}

TPzLabelTemplateInfo* TPzLabelTemplateList::PreDefinedTemplate(TPzLabelTemplate id) const {
    // The search runs from the end, so the most recently added template with the id wins. For
    // Custom_Template this is the last custom one.
    for (auto it = items_.rbegin(); it != items_.rend(); ++it)
        if ((*it)->id_ == id)
            return it->get();
    return nullptr;
}

TPzLabelTemplateInfo* TPzLabelTemplateList::GetTemplateFromName(std::string_view name) const {
    // Case-insensitive and run from the end, so the latest template whose name matches in any case
    // wins.
    for (auto it = items_.rbegin(); it != items_.rend(); ++it)
        if (platform::SameText((*it)->name_, name))
            return it->get();
    return nullptr;
}

// Matches by pointer identity, not by content; a template not owned by this list gives -1.
int TPzLabelTemplateList::GetTemplateIndex(const TPzLabelTemplateInfo* info) const {
    for (size_t i = 0; i < items_.size(); ++i)
        if (items_[i].get() == info)
            return static_cast<int>(i);
    return -1;
}

void TPzLabelTemplateList::Templates(platform::TStrings& strings) const {
    // The list is cleared before BeginUpdate. The guard calls EndUpdate even if Add throws. The
    // names come out in list order, so each name's position matches its GetTemplate index.
    strings.Clear();
    strings.BeginUpdate();
    struct EndUpdate {
        platform::TStrings& strings;
        ~EndUpdate() { strings.EndUpdate(); }
    } endUpdate{strings};
    for (const auto& info : items_)
        strings.Add(info->name_);
}

void TPzLabelTemplateList::ImportFromFile(const std::string& fileName) {
    // Reading an absent file would empty the list: that is a failure, not a file without templates.
    std::error_code error;
    // If the existence check itself fails, it reports false, and this is treated as a missing
    // file.
    if (!std::filesystem::exists(fileName, error))
        throw platform::EFOpenError("Cannot open file \"" + fileName + "\". It does not exist.");
    platform::TProfileFile ini = platform::TProfileFile::LoadFromFile(fileName);
    std::vector<std::unique_ptr<TPzLabelTemplateInfo>> imported;
    // ReadSections gives each name once (case folded), so the first section wins.
    for (const std::string& section : ini.ReadSections()) {
        TemplateSectionReader read(ini, fileName, section);
        auto info = std::make_unique<TPzLabelTemplateInfo>();
        info->name_ = section;
        // An id or enumeration out of range throws here, before the swap, so the items collected
        // so far are discarded and the current list stays unchanged.
        info->id_ = read.Enumeration<TPzLabelTemplate>(key::Id, "id", PzLabelTemplateCount);
        // Missing values take the defaults given here: counts and lengths 0, corner radius 0.1
        // inches, paper "A4".
        info->across_ = read.Integer(key::Across, 0);
        info->down_ = read.Integer(key::Down, 0);
        info->labelHeight_ = read.Length(key::LabelHeight, 0);
        info->labelWidth_ = read.Length(key::LabelWidth, 0);
        info->pitchHorz_ = read.Length(key::PitchHorz, 0);
        info->pitchVert_ = read.Length(key::PitchVert, 0);
        info->offsetX_ = read.Length(key::OffsetX, 0);
        info->offsetY_ = read.Length(key::OffsetY, 0);
        // The extent is taken as stored and is not recomputed from the paper size read on the next
        // line.
        info->pageExtent_ = {read.Length(key::PageWidth, 0), read.Length(key::PageHeight, 0)};
        info->paperSize_ = StrToPaperSize(read.Text(key::PaperSize, "A4"));
        info->Orientation =
            read.Enumeration<TPzOrientation>(key::Orientation, "orientation", kOrientationCount);
        info->LabelShape = read.Enumeration<TPzLabelShape>(key::Shape, "label shape", PzLabelShapeCount);
        info->cornerRadius_ = read.Length(key::CornerRadius, 0.1L);
        imported.push_back(std::move(info));
    }
    // After the swap, the old templates are destroyed when imported goes out of scope, so earlier
    // pointers into the list dangle.
    items_.swap(imported);
    Changed();
}

void TPzLabelTemplateList::ExportToFile(const std::string& fileName) const {
    // Everything is written into the file's text in memory first, so a template
    // that cannot be written leaves the file untouched.
    platform::TProfileFile ini = platform::TProfileFile::LoadFromFile(fileName);
    for (const auto& info : items_) {
        const TPzLabelTemplateInfo& t = *info;
        auto write = [&](const char* key, const std::string& value) { ini.WriteString(t.name_, key, value); };
        write(key::Id, platform::IntToStr(static_cast<int>(t.id_)));
        write(key::Across, platform::IntToStr(t.across_));
        write(key::Down, platform::IntToStr(t.down_));
        write(key::LabelHeight, LengthText(t, t.labelHeight_));
        write(key::LabelWidth, LengthText(t, t.labelWidth_));
        write(key::PitchHorz, LengthText(t, t.pitchHorz_));
        write(key::PitchVert, LengthText(t, t.pitchVert_));
        write(key::OffsetX, LengthText(t, t.offsetX_));
        write(key::OffsetY, LengthText(t, t.offsetY_));
        write(key::PageWidth, LengthText(t, t.pageExtent_.Width));
        write(key::PageHeight, LengthText(t, t.pageExtent_.Height));
        write(key::PaperSize, PaperSizeToStr(t.paperSize_));
        write(key::Orientation, platform::IntToStr(static_cast<int>(t.Orientation)));
        write(key::Shape, platform::IntToStr(static_cast<int>(t.LabelShape)));
        write(key::CornerRadius, LengthText(t, t.cornerRadius_));
    }
    // The file is written once, and only after every template has been turned into text.
    ini.SaveToFile(fileName);
}

} // namespace printengine
