// INI files come from elsewhere (plug-in descriptors, favourites copied between
// machines): parsing, looking up and rewriting any bytes must neither crash nor
// lose the lines it does not touch.

#include "platform/core/textcodec.h"
#include "platform/settings/inifile.h"

#include <cstdint>
#include <cstdlib>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    const QString text = tarnell::text::decode(QByteArray(reinterpret_cast<const char*>(data), qsizetype(size)));
    tarnell::ini::IniDocument doc(text);
    (void)doc.value(QStringLiteral("SYS"), QStringLiteral("CLASS"));
    (void)doc.keys(QStringLiteral("Title"));
    doc.setValue(QStringLiteral("SYS"), QStringLiteral("NAME"), QStringLiteral("x"));
    if (doc.value(QStringLiteral("sys"), QStringLiteral("name")) != QStringLiteral("x"))
        std::abort();
    doc.removeKey(QStringLiteral("SYS"), QStringLiteral("NAME"));
    const tarnell::ini::IniDocument again(doc.toText());
    (void)again.keys(QStringLiteral("SYS"));
    return 0;
}
