#pragma once
// Bases of the engine's windowed components: they report the engine's version
// through a published About and draw on a silver ground with a single border.

#include "platform/gui/Color.h"
#include "platform/widgets/Controls.h"
#include "platform/widgets/StdCtrls.h"
#include "printengine/PzConst.h"

#include <string>

namespace printengine {

enum class TBorderStyle { bsNone, bsSingle };

class TPzCustomWinControl : public platform::TCustomControl {
public:
    using TCustomControl::TCustomControl;
    static const platform::TClassInfo& StaticClassInfo();
    const platform::TClassInfo& ClassType() const override { return StaticClassInfo(); }
};

// A painted control with About, BorderStyle (bsSingle), Color (clSilver) and
// ParentColor (false). A descendant that paints calls this Paint last, so the
// border lies over its drawing.
class TPzWinControl : public TPzCustomWinControl, public TPzVersionInfo<TPzWinControl> {
public:
    explicit TPzWinControl(platform::TComponent* owner);
    static const platform::TClassInfo& StaticClassInfo();
    const platform::TClassInfo& ClassType() const override { return StaticClassInfo(); }

    TBorderStyle GetBorderStyle() const { return borderStyle_; }
    void SetBorderStyle(TBorderStyle value);
    platform::TColor GetColor() const { return color_; }
    void SetColor(platform::TColor value);
    // True: the control shows its parent's ground instead of its own colour.
    bool GetParentColor() const { return parentColor_; }
    void SetParentColor(bool value);

    void Paint(QPainter& painter) override;

private:
    void ApplyGround();

    TBorderStyle borderStyle_ = TBorderStyle::bsSingle;
    platform::TColor color_ = platform::clSilver;
    bool parentColor_ = false;
};

class TPzCustomComboBox : public platform::TComboBox {
public:
    using TComboBox::TComboBox;
    static const platform::TClassInfo& StaticClassInfo();
    const platform::TClassInfo& ClassType() const override { return StaticClassInfo(); }
};

class TPzComboBox : public TPzCustomComboBox, public TPzVersionInfo<TPzComboBox> {
public:
    using TPzCustomComboBox::TPzCustomComboBox;
    static const platform::TClassInfo& StaticClassInfo();
    const platform::TClassInfo& ClassType() const override { return StaticClassInfo(); }
};

} // namespace printengine
