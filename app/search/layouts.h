#pragma once

#include <QString>
#include <QStringList>

#include <array>

// The column layouts of the result list: four fixed arrangements and the
// user's own ("Custom"), kept in the settings. Columns are numbered 1 to 12 in
// the order the list creates them; widths are twips.
namespace ListLayouts {

inline constexpr int kColumns = 12;

// "Custom", "LAYOUT - DVD", "LAYOUT - CD", "LAYOUT - FILES", "LAYOUT - FILES 2".
QStringList names();

struct Arrangement {
    std::array<double, kColumns> widths{};  // twips, by column number - 1
    std::array<int, kColumns> positions{};  // 1-based place from the left, by column number - 1
    int sortKey = 0;                        // the sort column counted from 0
    int sortOrder = 0;                      // 0 ascending, 1 descending
};

// The fixed layout 1 to 4 (DVD, CD, FILES, FILES 2).
const Arrangement& fixedLayout(int index);

// Stores the arrangement as "Custom" (fFCol<n>, fFColPos<n>, fFsT, fFsKey).
void saveCustom(const Arrangement& arrangement);
// The stored "Custom" arrangement; what is missing or unreadable keeps the
// current value, widths come back as whole twips (halves to even, at least 1),
// and the sort defaults to descending by column 2.
Arrangement loadCustom(const Arrangement& current);

} // namespace ListLayouts

// The filter presets of the free-text tab.
namespace FilterPresets {

// "Files (Common)", "DVD Title", "Audio CD Track".
QStringList names();

struct Preset {
    std::array<bool, 8> fields{}; // the field boxes checked
    bool excludeEmptyFolders = false;
    int layout = -1;              // the layout it selects with "Sync to Layout"
};
const Preset& preset(int index); // 0 to 2

} // namespace FilterPresets
