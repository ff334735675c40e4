/*
 * Decodes the raw bytes of tags and frame headers into numbers, text and unpacked data. The
 * functions share no state; only Inflate changes something of its caller's, the budget it draws
 * on. A bad range comes back as zero or empty text, so a caller that must tell a real zero from a
 * failure has to check the range itself.
 */
#include "mp3tags/helperfunctions.h"

#include "platform/core/storedpath.h"
#include "platform/core/textcodec.h"

#include <QFile>
#include <QStringDecoder>

#include <zlib.h>

#include <algorithm>
#include <sys/stat.h>

namespace Tagwell::HelperFunctions {

bool FileExists(const QString& path)
{
    if (path.isEmpty())
        return false;
    struct stat st {};
    // stat follows symbolic links, so a link whose target is gone counts as missing.
    return ::stat(tarnell::storedpath::encodeName(path).constData(), &st) == 0;
}

qint32 BytesToLong(const QByteArray& bytes, qint64 start, qint64 count)
{
    if (count < 1 || start < 0 || start + count > bytes.size())
        return 0;
    quint32 v = 0;
    for (qint64 i = start; i < start + count; ++i)
        v = (v << 8) + quint8(bytes[i]);
    return qint32(v);
}

QString BytesToString(const QByteArray& bytes, qint64 start, qint64 count)
{
    const qint64 end = count <= 0 ? bytes.size() : start + count;
    if (start < 0 || start >= bytes.size() || end > bytes.size())
        return {};
    return tarnell::text::fromCp1252(bytes.mid(start, end - start));
}

qint32 SynchsafeToLong(const QByteArray& bytes)
{
    quint32 v = 0;
    // The cast keeps bytes from 0x80 up from being sign-extended. 00 00 02 01 gives 2 * 128 + 1 =
    // 257.
    for (const char c : bytes)
        v = (v << 7) + quint8(c);
    return qint32(v);
}

QString TrimNull(const QString& text)
{
    const qsizetype nul = text.indexOf(QChar(0));
    return nul < 0 ? text : text.left(nul);
}

bool IsValidFrameHeader(qint32 value)
{
    const quint32 v = quint32(value);
    // FF FB 90 00 passes: version 3, layer 1, bit-rate index 9, sample-rate index 0, emphasis 0.
    return ((v >> 21) & 0x7FF) == 0x7FF
        && ((v >> 12) & 0xF) != 15 && ((v >> 12) & 0xF) != 0
        && ((v >> 19) & 3) != 1
        && ((v >> 17) & 3) != 0
        && ((v >> 10) & 3) != 3
        && (v & 3) != 2;
}

QByteArray RemoveUnsync(const QByteArray& bytes)
{
    QByteArray out;
    out.reserve(bytes.size());
    for (qsizetype i = 0; i < bytes.size(); ++i) {
        if (i > 0 && bytes[i] == '\0' && quint8(bytes[i - 1]) == 0xFF)
            continue;
        out.append(bytes[i]);
    }
    return out;
}

QString DecodeAnsi(const QByteArray& bytes, const QString& codePage)
{
    return tarnell::text::fromCodePage(bytes, codePage);
}

QString DecodeUnicode(const QByteArray& bytes)
{
    QString out;
    out.reserve(bytes.size() / 2);
    bool bigEndian = false;
    for (qsizetype i = 0; i + 1 < bytes.size(); i += 2) {
        const quint8 a = quint8(bytes[i]);
        const quint8 b = quint8(bytes[i + 1]);
        // Both marks are tested on the raw bytes, whatever order is in force, so FE FF 00 41 and
        // FF FE 41 00 both give "A".
        if (a == 0xFF && b == 0xFE) {
            bigEndian = false;
            continue;
        }
        if (a == 0xFE && b == 0xFF) {
            bigEndian = true;
            continue;
        }
        out.append(QChar(bigEndian ? char16_t((a << 8) | b) : char16_t((b << 8) | a)));
    }
    return out;
}

std::optional<QByteArray> Inflate(const QByteArray& data, qint64 declaredSize, detail::InflateBudget& budget)
{
    if (declaredSize < 1 || data.isEmpty())
        return std::nullopt;
    // Deflate expands at most 1032:1, so a larger buffer would never be filled.
    const qint64 possible = qint64(data.size()) * 1032 + 1024;
    // 100 bytes declaring 1,000,000 get a buffer of 104,224, or less if the budget is lower. The
    // floor of 1 keeps the buffer from being empty once the budget is spent.
    const qint64 room = std::max<qint64>(1, std::min({declaredSize, possible, budget.remaining}));
    QByteArray out(room, Qt::Uninitialized);
    uLongf outLength = uLongf(room);
    // outLength goes in as the capacity and comes back as the bytes produced; a stream that does
    // not fit whole fails.
    if (::uncompress(reinterpret_cast<Bytef*>(out.data()), &outLength,
                     reinterpret_cast<const Bytef*>(data.constData()), uLong(data.size())) != Z_OK)
        return std::nullopt;
    out.truncate(qsizetype(outLength));
    budget.remaining -= qint64(outLength);
    return out;
}

} // namespace Tagwell::HelperFunctions
