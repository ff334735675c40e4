#pragma once

// The fonts printed layouts name (Arial, Times New Roman, Courier New, Tahoma,
// Small Fonts ...) are mapped to metric-compatible fonts of this system
// (Liberation, DejaVu) through QFont substitutions: one mapping for every
// report and cover. Done once; later calls do nothing.
namespace tarnell::report {

void InstallFontSubstitutions();

} // namespace tarnell::report
