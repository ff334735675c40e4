/*
 * Turns a stored 32-bit colour into one to paint with, either from its own bytes or through the
 * palette passed in, so that system colours follow the widget's look.
 */
#include "app/controls/olecolor.h"

namespace tarnell::controls {

QColor toQColor(OleColor color, const QPalette& palette)
{
    // Red sits in the lowest byte: 0x000000FF gives pure red and 0x00FF0000 pure blue. Bits 24 to
    // 30 are dropped.
    if (!(color & 0x80000000u))
        return QColor(int(color & 0xFF), int((color >> 8) & 0xFF), int((color >> 16) & 0xFF));
    // Just the low byte picks the colour; an index without a case here gets the palette's window
    // colour.
    switch (color & 0xFF) {
    case 0x01: // desktop
    case 0x0F: return palette.color(QPalette::Button);          // button face
    case 0x05: return palette.color(QPalette::Base);            // window
    case 0x08: return palette.color(QPalette::Text);            // window text
    case 0x0D: return palette.color(QPalette::Highlight);
    case 0x0E: return palette.color(QPalette::HighlightedText);
    case 0x10: return palette.color(QPalette::Dark);            // button shadow
    case 0x11: return palette.color(QPalette::Disabled, QPalette::Text); // grey text
    case 0x12: return palette.color(QPalette::ButtonText);
    case 0x14: return palette.color(QPalette::Light);           // 3-D highlight
    case 0x15: return palette.color(QPalette::Shadow);          // 3-D dark shadow
    case 0x16: return palette.color(QPalette::Midlight);        // 3-D light
    case 0x18: return palette.color(QPalette::ToolTipBase);
    case 0x17: return palette.color(QPalette::ToolTipText);
    default: return palette.color(QPalette::Window);
    }
}

} // namespace tarnell::controls
