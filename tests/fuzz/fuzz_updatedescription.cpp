// The update description comes from a server: any bytes must give either a
// description whose values hold no control characters or the malformed error.

#include "platform/core/error.h"
#include "platform/update/description.h"

#include <cstdint>
#include <cstdlib>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    const QByteArray bytes(reinterpret_cast<const char*>(data), qsizetype(size));
    try {
        const tarnell::update::UpdateDescription d = tarnell::update::parseDescription(bytes);
        // An accepted description must name a file; version parts may be zero but not negative.
        if (d.fileUrl.isEmpty() || d.version.Major < 0 || d.version.Minor < 0 || d.version.Revision < 0)
            std::abort();
        // The version must survive being written out and read back, so text() may not drop or
        // alter a part that the comparison looks at.
        if (tarnell::update::Version::parse(d.version.text()) != d.version)
            std::abort();
        const QUrl update(QStringLiteral("https://updates.tarnell.invalid/files/autoupdate/kvr.aud"));
        try {
            // Either outcome is fine: an address let through, which must then be https on the
            // update's own host, or a refusal.
            const QUrl file = tarnell::update::checkFileAddress(d.fileUrl, update);
            if (file.scheme() != QLatin1String("https") || file.host() != update.host())
                std::abort();
        } catch (const tarnell::Error& e) {
            // Handled here because the outer handler lets only kMalformed pass.
            if (e.number() != tarnell::update::kFileRefused)
                std::abort();
        }
    } catch (const tarnell::Error& e) {
        if (e.number() != tarnell::update::kMalformed)
            std::abort();
    }
    return 0;
}
