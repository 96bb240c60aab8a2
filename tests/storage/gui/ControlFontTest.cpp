// A control's font kept by a property saver in a settings file: the whole font
// on one line, and one of its properties on another, restored into a fresh form.

#include "storage/IniData.h"
#include "storage/PropSaver.h"

#include "platform/gui/Graphics.h"
#include "platform/widgets/Forms.h"
#include "platform/widgets/StdCtrls.h"
#include "tests/support/TestSupport.h"

#include <gtest/gtest.h>

using namespace storage;
using namespace platform;

namespace {

// Builds a form with an edit, a label and a property saver. The saver keeps the edit's whole Font
// and only the label's Font.Size in an ini file at the given path. Saving needs SaveValues and
// then storage.Save, and loading needs storage.Load and then LoadValues.
struct FontForm {
    explicit FontForm(const std::string& file) : form(new TForm(nullptr)) {
        form->SetName("FontForm");
        edit = new TEdit(form);
        edit->SetName("EditTitle");
        edit->SetParent(form);
        label = new TLabel(form);
        label->SetName("LabelTitle");
        label->SetParent(form);
        // The saver, like the controls, is created with the form as owner and is not deleted
        // separately.
        saver = new TrsPropSaver(form);
        saver->SetRootSection("FontForm.Saver");
        saver->SetOptions(poStoreDefValues);
        saver->SetStorage(&storage);
        saver->Properties().Add("EditTitle.Font");
        saver->Properties().Add("LabelTitle.Font.Size");
        ini.SetFileDir(TrsStreamFileDir::fdCustom);
        ini.SetOptions(0);
        ini.SetFileName(file);
        storage.SetStorageData(&ini);
    }
    ~FontForm() { delete form; }

    TrsStorage storage;
    TrsIniData ini;
    TForm* form;
    TEdit* edit;
    TLabel* label;
    TrsPropSaver* saver;
};

} // namespace

TEST(ControlFont, AControlsFontRoundTripsThroughASettingsFile) {
    testsupport::TempDir dir;
    const std::string file = (dir / "Fonts.ini").string();
    {
        // The scope destroys the first form before the file is read, so the second form starts
        // from default fonts.
        FontForm f(file);
        TFont& font = *f.edit->GetFont();
        font.SetName("Liberation Serif");
        font.SetSize(17);
        font.SetStyle({TFontStyle::fsBold, TFontStyle::fsItalic});
        font.SetColor(0x00336699);
        f.label->GetFont()->SetSize(23);
        // The font setters reach the underlying widget immediately.
        EXPECT_EQ(f.edit->Widget()->font().pointSize(), 17);
        EXPECT_TRUE(f.edit->Widget()->font().bold());
        f.saver->SaveValues();
        f.storage.Save();
    }
    const std::string text = testsupport::ReadFile(file);
    // The whole font is stored as one hex: value, while the single size property is stored as
    // plain 23.
    EXPECT_NE(text.find("EditTitle.Font=hex:"), std::string::npos) << text;
    EXPECT_NE(text.find("LabelTitle.Font.Size=23"), std::string::npos) << text;

    FontForm f(file);
    // The storage must hold the file's contents before LoadValues copies them into the controls.
    f.storage.Load();
    f.saver->LoadValues();
    const TFont& font = *f.edit->GetFont();
    EXPECT_EQ(font.GetName(), "Liberation Serif");
    EXPECT_EQ(font.GetSize(), 17);
    EXPECT_EQ(font.GetStyle(), (TFontStyles{TFontStyle::fsBold, TFontStyle::fsItalic}));
    EXPECT_EQ(font.GetColor(), TColor(0x00336699));
    EXPECT_EQ(f.label->GetFont()->GetSize(), 23);
    // The widgets show what was restored.
    EXPECT_EQ(f.edit->Widget()->font().family(), "Liberation Serif");
    EXPECT_EQ(f.edit->Widget()->font().pointSize(), 17);
    EXPECT_TRUE(f.edit->Widget()->font().italic());
    EXPECT_EQ(f.label->Widget()->font().pointSize(), 23);
}
