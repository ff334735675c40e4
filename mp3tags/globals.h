#pragma once

// The library's lookup tables. They are constants, so every thread shares them
// and nothing has to fill them first.

#include <QtGlobal>

#include <array>

namespace Tagwell::Globals {

// kbit/s at 6 * bit-rate index + 2 * (layer - 1) + (version ID & 1): MPEG 1 rates
// for version ID 3, the lower-sampling-frequency rates for MPEG 2 and 2.5.
extern const std::array<qint16, 96> BitrateTable;
// Hz at 4 * sample-rate index + version ID; 0 for the reserved version.
extern const std::array<qint32, 12> SampleRateTable;

extern const std::array<const char*, 4> VersionNames;  // by version ID
extern const std::array<const char*, 4> LayerNames;    // by layer field
extern const std::array<const char*, 4> ModeNames;     // by channel mode
extern const std::array<const char*, 148> GenreNames;  // ID3 version 1 genre codes

} // namespace Tagwell::Globals
