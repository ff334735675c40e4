#pragma once

#include <QString>

#include <cstddef>
#include <cstdint>
#include <functional>

// The file version of a Windows program or library, read from the fixed part
// of its version resource. The bytes come from a medium and are trusted in
// nothing: every offset is checked, the resource tree is walked a fixed three
// levels deep and no read is larger than the structure it reads, so a
// truncated, garbage or looping file gives "" and never hangs or crashes.
namespace QLXFolderScanner::detail {

// Fills `out` with `size` bytes of the file starting at `offset`; false when
// they cannot all be read.
using ReadAt = std::function<bool(std::uint64_t offset, void* out, std::size_t size)>;

// "major.minor.build.revision" of the fixed file information, each part the
// plain decimal number 0..65535; "" when the file is no PE image or holds no
// well-formed version resource.
QString peFileVersion(const ReadAt& read);

} // namespace QLXFolderScanner::detail
