#pragma once
// Label-sheet templates: the grid of one sheet of labels (or cards), the list
// of templates with the built-in sheets, and template files.
//
// A template keeps every length in inches (long double) whatever unit it was
// given in. The counts across and down are kept as they are given or read,
// negative ones included: whoever lays out the grid must treat a count of 0 or
// less as an empty grid (no label, no page) and never loop on it.

#include "platform/core/Classes.h"
#include "platform/core/StringList.h"
#include "printengine/PzTypes.h"

#include <cstdint>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

namespace printengine {

enum class TPzLabelTemplate : std::uint8_t {
    Custom_Template,
    L7159_Address,
    L7160_Address,
    L7161_Address,
    L7162_Address,
    L7163_Address,
    L7164_Address,
    L7165_Parcel,
    L7166_Parcel,
    L7167_Shipping,
    L7168_Shipping,
    L7169_Parcel,
    L7170_Eurofolio,
    L7171_LeverArch,
    L7172_RingBinder,
    L7173_Shipping,
    L7263_Address,
    J8660_Diskette,
    Avery_5160_Address,
    Avery_8160_Address,
    Herma_4209
};
constexpr int PzLabelTemplateCount = 21;
enum class TPzLabelShape : std::uint8_t { pzLabelRect, pzLabelRoundRect, pzLabelEllipse };
constexpr int PzLabelShapeCount = 3;
// pzRows: left to right, then the next row down; pzColumns: top to bottom,
// then the next column to the right.
enum class TPzLabelDrawOrder { pzRows, pzColumns };

// The enumerator's name ("L7159_Address"); EConvertError for a value out of range.
std::string LabelTemplateToStr(TPzLabelTemplate id);

class TPzLabelTemplateList;

// One sheet: labels across and down, each label's size, the pitch from one
// label to the next, the first label's offset from the paper's top-left
// corner, the label shape and the paper. A new one has every field zero: id
// Custom_Template, no name, paper A3, portrait, rectangle.
class TPzLabelTemplateInfo : public platform::TPersistent {
public:
    static const platform::TClassInfo& StaticClassInfo();
    const platform::TClassInfo& ClassType() const override { return StaticClassInfo(); }

    // Lengths in the unit asked for.
    long double GetCornerRadius(TPzMeasurement unit) const;
    long double GetLabelHeight(TPzMeasurement unit) const;
    long double GetLabelWidth(TPzMeasurement unit) const;
    // Left edge to the left edge of the next label across (width plus gap).
    long double GetLabelSpacingHorz(TPzMeasurement unit) const;
    // Top edge to the top edge of the next label down.
    long double GetSpacingVert(TPzMeasurement unit) const;
    long double GetOffsetX(TPzMeasurement unit) const;
    long double GetOffsetY(TPzMeasurement unit) const;
    TPzSize GetPageExtent(TPzMeasurement unit) const;

    // Lengths given in unit, kept in inches.
    void SetCornerRadius(TPzMeasurement unit, long double value);
    void SetLabelHeight(TPzMeasurement unit, long double value);
    void SetLabelWidth(TPzMeasurement unit, long double value);
    void SetLabelSpacingHorz(TPzMeasurement unit, long double value);
    void SetLabelSpacingVert(TPzMeasurement unit, long double value);
    void SetOffsetX(TPzMeasurement unit, long double value);
    void SetOffsetY(TPzMeasurement unit, long double value);
    // The extent of a Custom page (a standard paper size sets its own).
    void SetPageExtent(TPzMeasurement unit, const TPzSize& extent);

    // 0 leaves the count as it is; a negative count is kept.
    void SetNumLabelsHorz(int count);
    void SetNumLabelsVert(int count);
    // A standard size also sets the page extent to that paper; Custom keeps the
    // extent. EConvertError, changing nothing, for a size out of range.
    void SetPaperSize(TPzPaperSize size);
    // A different name (case counts) makes this a Custom_Template.
    void SetTemplateName(const std::string& name);

    TPzLabelTemplate GetTemplateId() const { return id_; }
    const std::string& GetTemplateName() const { return name_; }
    // May be 0 or negative (from AddTemplate or a file): an empty grid.
    int GetNumLabelsHorz() const { return across_; }
    int GetNumLabelsVert() const { return down_; }
    TPzPaperSize GetPaperSize() const { return paperSize_; }

    // No setters: written directly.
    TPzLabelShape LabelShape = TPzLabelShape::pzLabelRect;
    TPzOrientation Orientation = TPzOrientation::pzPortrait;

private:
    friend class TPzLabelTemplateList;

    TPzLabelTemplate id_ = TPzLabelTemplate::Custom_Template;
    std::string name_;
    int across_ = 0;
    int down_ = 0;
    // Inches.
    long double labelHeight_ = 0;
    long double labelWidth_ = 0;
    long double pitchHorz_ = 0;
    long double pitchVert_ = 0;
    long double cornerRadius_ = 0;
    long double offsetX_ = 0;
    long double offsetY_ = 0;
    TPzSize pageExtent_;
    TPzPaperSize paperSize_ = TPzPaperSize::A3;
};

// The catalogue of templates, in the order they were added; it owns them.
// Ids and names need not be unique. A new list holds the 19 built-in sheets.
//
// Whoever keeps a pointer to an entry listens to OnChange: it fires after
// entries were added or removed (Clear, a successful ImportFromFile), and an
// entry that is no longer in the list is freed by then (the label-sheet layout
// looks its current template up again with PreDefinedTemplate). A failed
// import changes nothing and fires nothing.
class TPzLabelTemplateList : public platform::TObject {
public:
    TPzLabelTemplateList();
    ~TPzLabelTemplateList() override;

    static const platform::TClassInfo& StaticClassInfo();
    const platform::TClassInfo& ClassType() const override { return StaticClassInfo(); }

    int Count() const { return static_cast<int>(items_.size()); }
    // Frees every template.
    void Clear();

    // Lengths in unit. The page extent is size (in unit) for a Custom paper
    // with a size, A4 for a Custom paper without one, else that paper's size.
    // Counts are kept as given, 0 included.
    TPzLabelTemplateInfo* AddTemplate(TPzLabelTemplate id, const std::string& name, int across, int down,
                                      long double width, long double height, long double cornerRadius,
                                      long double pitchHorz, long double pitchVert, long double offsetX,
                                      long double offsetY, const TPzSize* size, TPzPaperSize paperSize,
                                      TPzOrientation orientation, TPzLabelShape shape, TPzMeasurement unit);
    // A Custom_Template in portrait.
    TPzLabelTemplateInfo* AddCustomTemplate(const std::string& name, int across, int down, long double width,
                                            long double height, long double cornerRadius,
                                            long double pitchHorz, long double pitchVert, long double offsetX,
                                            long double offsetY, const TPzSize* size, TPzPaperSize paperSize,
                                            TPzLabelShape shape, TPzMeasurement unit);
    void AddStandardTemplates();

    // -1 gives none; any other index out of range raises EListError.
    TPzLabelTemplateInfo* GetTemplate(int index) const;
    // The last entry with that id, or none.
    TPzLabelTemplateInfo* PreDefinedTemplate(TPzLabelTemplate id) const;
    // The last entry of that name (ASCII case folded), or none.
    TPzLabelTemplateInfo* GetTemplateFromName(std::string_view name) const;
    // -1 when it is not in the list.
    int GetTemplateIndex(const TPzLabelTemplateInfo* info) const;
    // Clears strings and adds every template's name in list order.
    void Templates(platform::TStrings& strings) const;

    // Replaces the list with the templates of an ini file, one per section (the
    // first of several sections whose names differ only in case). The whole
    // file is read and checked first: a missing or unreadable file
    // (EFOpenError) or an id, orientation or shape out of range (EConvertError)
    // leaves the list as it was. Other missing or unreadable values take their
    // defaults; an unknown paper size name gives Custom.
    void ImportFromFile(const std::string& fileName);
    // Writes every template into the section of its name (lengths in inches,
    // keys id nh nv lh lw sh sv ox oy pw ph ps o ls cr). Other sections and
    // keys of the file stay; same-named templates share a section (the later
    // wins). The file is replaced whole or not at all: a template that cannot
    // be written (a name that is no section name, a length that is not finite)
    // raises EConvertError, a file that cannot be read or written
    // EFOpenError / EFCreateError / EWriteError.
    void ExportToFile(const std::string& fileName) const;

    platform::TNotifyEvent OnChange;

private:
    void Changed();

    std::vector<std::unique_ptr<TPzLabelTemplateInfo>> items_;
};

} // namespace printengine
