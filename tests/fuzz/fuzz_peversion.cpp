// Program files on a medium are outside input: any bytes must give a version
// of the form "a.b.c.d" or nothing, without a crash or a hang.

#include "folderscanner/peversion.h"

#include <QRegularExpression>

#include <cstdint>
#include <cstdlib>
#include <cstring>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    const QLXFolderScanner::detail::ReadAt read = [data, size](std::uint64_t offset, void* out, std::size_t n) {
        if (offset > size || n > size - offset)
            return false;
        std::memcpy(out, data + offset, n);
        return true;
    };
    const QString version = QLXFolderScanner::detail::peFileVersion(read);
    static const QRegularExpression form(QStringLiteral("^(\\d{1,5}\\.){3}\\d{1,5}$"));
    if (!version.isEmpty() && !form.match(version).hasMatch())
        std::abort();
    return 0;
}
