/*
 * Supplies the column arrangements of the result list and the presets of the filter boxes. The
 * fixed arrangements are constant tables; the user's own goes through the settings with
 * saveCustom() and loadCustom(), which have to agree on the key names. The two halves meet in the
 * layout number: a preset names its layout by the place it has in ListLayouts::names().
 */
#include "app/search/layouts.h"

#include "app/controls/twips.h"
#include "platform/core/error.h"
#include "platform/settings/settingsstore.h"
#include "platform/settings/valueforms.h"

#include <cmath>

namespace ListLayouts {

namespace {

const QString kSection = QStringLiteral("General");

// Widths and places of the fixed layouts, columns 1 to 12; the columns a layout
// does not show are kept out of sight at (almost) no width.
const Arrangement kFixed[4] = {
    {{315.2126, 1.133858, 1.133858, 1.133858, 1.133858, 1.133858, 1.133858, 675.2126, 7395.024, 1.133858, 1739.906, 0},
     {1, 4, 6, 7, 8, 9, 10, 2, 5, 12, 11, 3},
     8,
     0},
    {{315.2126, 1.133858, 1.133858, 1.133858, 1.133858, 1.133858, 1.133858, 675.2126, 3690.142, 1.133858, 1110.047, 4334.74},
     {1, 5, 6, 7, 8, 9, 10, 2, 4, 12, 11, 3},
     11,
     0},
    {{2489.953, 1065.26, 1.133858, 1.133858, 1289.764, 1.133858, 2700.284, 689.9528, 1890.142, 1.133858, 0, 0},
     {1, 3, 9, 6, 4, 11, 2, 5, 7, 12, 10, 8},
     0,
     0},
    {{2475.213, 1230.236, 1755.213, 1739.906, 1019.906, 1.133858, 0, 734.7402, 1154.835, 1.133858, 0, 0},
     {1, 2, 5, 3, 6, 11, 4, 7, 8, 12, 10, 9},
     0,
     0},
};

} // namespace

QStringList names()
{
    // The place in this list is the layout's number: 0 is the custom one, which has no table, and
    // 1 to 4 go to fixedLayout().
    return {QStringLiteral("Custom"), QStringLiteral("LAYOUT - DVD"), QStringLiteral("LAYOUT - CD"),
            QStringLiteral("LAYOUT - FILES"), QStringLiteral("LAYOUT - FILES 2")};
}

// The index must be 1 to 4, as it is not checked here; 1 gives the first table, the DVD layout.
const Arrangement& fixedLayout(int index) { return kFixed[index - 1]; }

void saveCustom(const Arrangement& a)
{
    tarnell::SettingsStore& s = tarnell::SettingsStore::forApp();
    // Lives to the end of the function, so it spans all the writes below.
    tarnell::SettingsStore::Batch batch(s);
    for (int n = 1; n <= kColumns; ++n) {
        // Up to seven significant digits, as a single-precision value holds.
        s.setValue(kSection, QStringLiteral("fFCol") + QString::number(n),
                   QString::number(double(float(a.widths[size_t(n - 1)])), 'g', 7));
        // Keys count columns from 1, the arrays from 0: in the DVD layout column 8 stands second,
        // which is stored as fFColPos8 = 2.
        s.setValue(kSection, QStringLiteral("fFColPos") + QString::number(n), QString::number(a.positions[size_t(n - 1)]));
    }
    s.setValue(kSection, QStringLiteral("fFsT"), QString::number(a.sortOrder));
    s.setValue(kSection, QStringLiteral("fFsKey"), QString::number(a.sortKey));
}

Arrangement loadCustom(const Arrangement& current)
{
    const tarnell::SettingsStore& s = tarnell::SettingsStore::forApp();
    // Starting from a copy of the current arrangement is what lets a missing or unreadable key
    // keep its column as it is.
    Arrangement a = current;
    const auto read = [&](const QString& key, auto apply) {
        if (!s.contains(kSection, key))
            return;
        try {
            // Each apply converts before it assigns, so a conversion that throws leaves the field
            // untouched and the following keys are still read.
            apply(s.value(kSection, key));
        } catch (const tarnell::Error&) {
            // an unreadable value keeps what the column has
        }
    };
    for (int n = 1; n <= kColumns; ++n) {
        const size_t i = size_t(n - 1);
        read(QStringLiteral("fFCol") + QString::number(n), [&](const QString& v) {
            // A width of 7395.024 comes back as 7395, and the 0 of a hidden column as 1.
            const double w = double(tarnell::controls::nearest(double(float(tarnell::settings::toNumber(v)))));
            a.widths[i] = w < 1 ? 1 : w;
        });
        read(QStringLiteral("fFColPos") + QString::number(n),
             [&](const QString& v) { a.positions[i] = int(tarnell::settings::toNumber(v)); });
    }
    // Set before reading and not taken from the current arrangement: unlike widths and places, a
    // sort setting that is missing or unreadable falls back to these values.
    a.sortOrder = 1;
    a.sortKey = 1;
    read(QStringLiteral("fFsT"), [&](const QString& v) { a.sortOrder = int(tarnell::settings::toNumber(v)); });
    read(QStringLiteral("fFsKey"), [&](const QString& v) { a.sortKey = int(tarnell::settings::toNumber(v)); });
    return a;
}

} // namespace ListLayouts

namespace FilterPresets {

QStringList names()
{
    // Same order as the table in preset(), since the index chosen here is the index used there.
    return {QStringLiteral("Files (Common)"), QStringLiteral("DVD Title"), QStringLiteral("Audio CD Track")};
}

// The index must be 0 to 2. The table is static, so the reference stays valid. As an example,
// index 1 checks Title and Keywords, keeps empty folders and selects layout 1, the DVD one.
const Preset& preset(int index)
{
    // Field boxes: Filename, Path, Note, Title, Track info, Disk Description, Keywords, File Version.
    static const Preset presets[3] = {
        {{true, true, false, false, false, false, false, false}, true, 3},
        {{false, false, false, true, false, false, true, false}, false, 1},
        {{false, false, false, true, true, false, true, false}, true, 2},
    };
    return presets[index];
}

} // namespace FilterPresets
