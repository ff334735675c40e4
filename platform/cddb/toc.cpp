/*
 * Derives the CDDB values of a disc from its table of sectors, converts the table to text and
 * back, and reads it through libcdio. A Toc counts sectors without the lead-in; discId and
 * queryArguments add it, while tocText writes the bare sectors. readToc and parseTocText return
 * only tables that pass isValid, and the text starts with the disc id so that parseTocText can
 * check it against the rest.
 */
#include "platform/cddb/toc.h"

#include <QFile>
#include <QFileInfo>
#include <QLoggingCategory>

#include <cdio/cdio.h>
#include <cdio/logging.h>

#include <memory>

namespace tarnell::cddb {

namespace {

constexpr qint32 kLeadIn = 150; // the 2-second lead-in, 75 frames a second
constexpr qint32 kFramesPerSecond = 75;

int digitSum(qint32 n)
{
    int sum = 0;
    for (; n > 0; n /= 10)
        sum += n % 10;
    return sum;
}

struct CdioCloser {
    void operator()(CdIo_t* p) const { cdio_destroy(p); }
};

Q_LOGGING_CATEGORY(lcCdio, "tarnell.cddb.libcdio", QtWarningMsg)

// What libcdio has to say goes to a logging category that is off unless asked
// for: an unreadable disc is an answer, not news.
void quietLog(cdio_log_level_t level, const char* message)
{
    qCDebug(lcCdio, "%d: %s", int(level), message);
}

} // namespace

// The limits are kept in tocSerial: a table is valid exactly when a serial can be made from it.
bool isValid(const Toc& toc)
{
    return volumes::serial::tocSerial(toc).has_value();
}

quint32 discId(const Toc& toc)
{
    // Also keeps first() below from being called on an empty list.
    if (!isValid(toc))
        return 0;
    quint32 n = 0;
    // Starts 0 and 15000 with lead-out 30000 begin at seconds 2 and 202, digit sums 2 and 4, so n
    // is 6. The time is 402 - 2 = 400, hex 190, and the id becomes 06019002.
    for (const qint32 start : toc.trackStarts)
        n += quint32(digitSum((start + kLeadIn) / kFramesPerSecond));
    // Both ends are cut to whole seconds before the subtraction; subtracting the sectors first can
    // give one second less and so another id.
    const quint32 t = quint32((toc.leadout + kLeadIn) / kFramesPerSecond - (toc.trackStarts.first() + kLeadIn) / kFramesPerSecond);
    return (n % 0xff) << 24 | t << 8 | quint32(toc.trackStarts.size());
}

QString discIdText(quint32 id)
{
    return QStringLiteral("%1").arg(id, 8, 16, QLatin1Char('0'));
}

// The last track runs to the lead-out. The lead-in cancels out in the difference, and a part of a
// second is dropped: 15074 sectors give 200.
int trackSeconds(const Toc& toc, int index)
{
    if (index < 0 || index >= toc.trackStarts.size())
        return 0;
    const qint32 end = index + 1 < toc.trackStarts.size() ? toc.trackStarts[index + 1] : toc.leadout;
    return std::max(0, end - toc.trackStarts[index]) / kFramesPerSecond;
}

QStringList queryArguments(const Toc& toc)
{
    QStringList out{discIdText(discId(toc)), QString::number(toc.trackStarts.size())};
    for (const qint32 start : toc.trackStarts)
        out << QString::number(start + kLeadIn);
    // Counted from the start of the lead-in, unlike the time in the disc id: lead-out 30000 gives
    // 402 here and 400 there when the first track starts at 0.
    out << QString::number((toc.leadout + kLeadIn) / kFramesPerSecond);
    return out;
}

QString tocText(const Toc& toc)
{
    if (!isValid(toc))
        return {};
    QStringList parts{discIdText(discId(toc)), QString::number(toc.trackStarts.size())};
    for (const qint32 start : toc.trackStarts)
        parts << QString::number(start);
    parts << QString::number(toc.leadout);
    return parts.join(QLatin1Char(' '));
}

std::optional<Toc> parseTocText(const QString& text)
{
    const QStringList parts = text.split(QLatin1Char(' '), Qt::SkipEmptyParts);
    if (parts.size() < 4 || parts.size() > 103)
        return std::nullopt;
    bool ok = false;
    const int count = parts[1].toInt(&ok);
    // All parts but the id, the count and the lead-out are starts, so five parts need a count of
    // 2. This also keeps parts[2 + i] within the list.
    if (!ok || count != parts.size() - 3)
        return std::nullopt;
    Toc toc;
    for (int i = 0; i < count; ++i) {
        toc.trackStarts << parts[2 + i].toInt(&ok);
        if (!ok)
            return std::nullopt;
    }
    toc.leadout = parts.last().toInt(&ok);
    // The id is computed again from the numbers and compared as text, so a table that does not fit
    // its id is refused, as is an id in upper case.
    if (!ok || !isValid(toc) || parts[0] != discIdText(discId(toc)))
        return std::nullopt;
    return toc;
}

std::optional<Toc> readToc(const QString& source)
{
    // A static initialiser, so the handler is set once, before the first use of libcdio here.
    static const bool quiet = [] {
        cdio_log_set_handler(quietLog);
        return true;
    }();
    (void)quiet;
    if (source.isEmpty())
        return std::nullopt;
    const QFileInfo info(source);
    const QByteArray path = QFile::encodeName(source);
    const QString suffix = info.suffix().toLower();
    std::unique_ptr<CdIo_t, CdioCloser> cd;
    // The suffix picks the driver for an image; a file with any other suffix leaves cd empty and
    // gives nullopt.
    if (info.isFile()) {
        if (suffix == QLatin1String("cue"))
            cd.reset(cdio_open_cue(path.constData()));
        else if (suffix == QLatin1String("toc"))
            cd.reset(cdio_open(path.constData(), DRIVER_CDRDAO));
        else if (suffix == QLatin1String("nrg"))
            cd.reset(cdio_open(path.constData(), DRIVER_NRG));
    } else if (info.exists() && source.startsWith(QLatin1String("/dev/"))) {
        cd.reset(cdio_open(path.constData(), DRIVER_DEVICE));
    }
    if (!cd)
        return std::nullopt;
    const track_t first = cdio_get_first_track_num(cd.get());
    const track_t count = cdio_get_num_tracks(cd.get());
    if (first == CDIO_INVALID_TRACK || count == CDIO_INVALID_TRACK || count == 0 || count > 99)
        return std::nullopt;
    Toc toc;
    // The first track need not be number 1: first 3 and count 2 read tracks 3 and 4, which become
    // indexes 0 and 1.
    for (int t = first; t < first + count; ++t) {
        const lsn_t lsn = cdio_get_track_lsn(cd.get(), track_t(t));
        if (lsn == CDIO_INVALID_LSN)
            return std::nullopt;
        toc.trackStarts << qint32(lsn);
    }
    const lsn_t leadout = cdio_get_track_lsn(cd.get(), CDIO_CDROM_LEADOUT_TRACK);
    if (leadout == CDIO_INVALID_LSN)
        return std::nullopt;
    toc.leadout = qint32(leadout);
    if (!isValid(toc))
        return std::nullopt;
    return toc;
}

} // namespace tarnell::cddb
