#include "platform/gui/Color.h"

#include <QColor>

namespace platform {

TColor ColorToRGB(TColor color) {
    if (!(static_cast<std::uint32_t>(color) & 0x80000000u))
        return color;
    // Fixed values of a light desktop theme.
    switch (static_cast<std::uint32_t>(color) & 0xFF) {
    case 0x05: // window
        return clWhite;
    case 0x08: // window text
    case 0x12: // button text
        return clBlack;
    case 0x0C: // application workspace
    case 0x10: // button shadow
        return clGray;
    case 0x0D: // highlight
        return RGB(0x00, 0x78, 0xD7);
    case 0x0E: // highlight text
        return clWhite;
    case 0x11: // grey text
        return RGB(0x6D, 0x6D, 0x6D);
    case 0x06: // window frame
    case 0x01: // desktop
        return clBlack;
    default: // button face, scroll bar and the rest
        return RGB(0xF0, 0xF0, 0xF0);
    }
}

QColor ToQColor(TColor color) {
    TColor c = ColorToRGB(color);
    return QColor(GetRValue(c), GetGValue(c), GetBValue(c));
}

TColor FromQColor(const QColor& color) { return RGB(color.red(), color.green(), color.blue()); }

} // namespace platform
