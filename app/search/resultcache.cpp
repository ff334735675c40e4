#include "app/search/resultcache.h"

#include "app/catalogue/globals.h"
#include "app/toolkit/qltmodule.h"
#include "platform/core/error.h"
#include "platform/core/fileio.h"
#include "platform/core/textcodec.h"
#include "platform/settings/settingsstore.h"
#include "platform/settings/valueforms.h"

#include <QFile>

#include <cmath>
#include <limits>

namespace ResultCache {

namespace {

const QString kSection = QStringLiteral("General");
const QString kIndexKey = QStringLiteral("lSearchIndex");

void appendField(QByteArray& out, const QString& text)
{
    QByteArray bytes = text.toUtf8();
    if (bytes.size() > 0xFFFF) {
        qsizetype cut = 0xFFFF;
        while (cut > 0 && (static_cast<unsigned char>(bytes[cut]) & 0xC0) == 0x80)
            --cut; // not inside a character
        bytes.truncate(cut);
    }
    const auto n = quint16(bytes.size());
    out += char(n & 0xFF);
    out += char(n >> 8);
    out += bytes;
}

} // namespace

QString path() { return QLTModule::UserDataPath() + QStringLiteral("search.tmp"); }

QByteArray encode(const QList<SearchResultRecord>& records)
{
    QByteArray out;
    for (const SearchResultRecord& r : records) {
        for (const QString& f : r.fields)
            appendField(out, f);
    }
    return out;
}

bool Reader::next(SearchResultRecord& record)
{
    const auto* p = reinterpret_cast<const unsigned char*>(bytes_.constData());
    const qsizetype n = bytes_.size();
    qsizetype at = at_;
    for (QString& field : record.fields) {
        if (n - at < 2)
            return false;
        const qsizetype length = qsizetype(p[at]) | (qsizetype(p[at + 1]) << 8);
        at += 2;
        if (n - at < length)
            return false;
        field = tarnell::text::decode(bytes_.mid(at, length));
        at += length;
    }
    at_ = at;
    return true;
}

QList<SearchResultRecord> decode(const QByteArray& bytes, qint64 maxRecords)
{
    QList<SearchResultRecord> out;
    Reader reader(bytes);
    SearchResultRecord r;
    while (qint64(out.size()) < maxRecords && reader.next(r))
        out.append(r);
    return out;
}

void save(const QList<SearchResultRecord>& records)
{
    tarnell::SettingsStore& settings = tarnell::SettingsStore::forApp();
    const QString file = path();
    // Each step goes on when the one before failed.
    QFile::remove(file);
    try {
        settings.setValue(kSection, kIndexKey, QStringLiteral("-1"));
    } catch (const tarnell::Error&) {
    }
    if (records.isEmpty())
        return;
    try {
        settings.setValue(kSection, kIndexKey, QString::number(records.size() - 1));
    } catch (const tarnell::Error&) {
    }
    try {
        tarnell::fileio::replaceAtomically(file, encode(records));
    } catch (const tarnell::Error&) {
    }
}

qint64 storedLastIndex()
{
    const QString text = tarnell::SettingsStore::forApp().value(kSection, kIndexKey, QStringLiteral("-1"));
    const double v = std::nearbyint(tarnell::settings::leadingValue(text));
    if (!(v > -1e15)) // NaN too
        return -1;
    return v > 1e15 ? qint64(1e15) : qint64(v);
}

} // namespace ResultCache

namespace ResultExport {

QString separator()
{
    return tarnell::SettingsStore::forApp().value(QStringLiteral("General"), QStringLiteral("ListSeparator"),
                                                  Globals::GetLocaleString(Globals::LOCALE_SLIST));
}

QString line(const QStringList& values, const QString& separator)
{
    QStringList quoted;
    quoted.reserve(values.size());
    for (const QString& v : values)
        quoted << QLatin1Char('"') + QString(v).replace(QLatin1Char('"'), QStringLiteral("\"\"")) + QLatin1Char('"');
    return quoted.join(separator);
}

QString completedPath(const QString& answer, int filterIndex)
{
    const QString ext = QLTModule::GetExtension(answer, true).toLower();
    if (ext == QLatin1String(".csv") || ext == QLatin1String(".txt"))
        return answer;
    return answer + (filterIndex == 2 ? QStringLiteral(".txt") : QStringLiteral(".csv"));
}

} // namespace ResultExport
