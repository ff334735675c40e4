#pragma once

// The fonts printed layouts name (Arial, Times New Roman, Courier New, Tahoma,
// Small Fonts ...) are mapped to fonts of this system with their widths:
// Liberation for Arial, Times New Roman and Courier New, Wine's Tahoma (Debian's
// fonts-wine) for Tahoma, and a face no wider than the original where there is
// no twin. One mapping for every report and cover; done once, later calls do
// nothing. Chinese, Japanese, Korean and emoji come from the system's fallback
// fonts (see debian-packages.txt).
namespace tarnell::report {

void InstallFontSubstitutions();

} // namespace tarnell::report
