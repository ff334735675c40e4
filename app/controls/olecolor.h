#pragma once

#include <QColor>
#include <QPalette>
#include <QtGlobal>

// Colours as the program's controls and catalogue keep them: 32-bit values
// 0x00BBGGRR, or, with the top bit set, a system colour by the index in the low
// byte (0x8000000F button face, 0x80000010 button shadow ...).
namespace tarnell::controls {

using OleColor = quint32;

inline constexpr OleColor kButtonFace = 0x8000000F;
inline constexpr OleColor kButtonShadow = 0x80000010;
inline constexpr OleColor kButtonHighlight = 0x80000014;
inline constexpr OleColor kButtonLight = 0x80000016;
inline constexpr OleColor kHighlight = 0x8000000D;

// The colour to paint with; system colours come from the palette.
QColor toQColor(OleColor color, const QPalette& palette);

} // namespace tarnell::controls
