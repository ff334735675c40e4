// CDDB answers come from a server and entries from a local copy: any bytes
// must give either checked values or one of the lookup's failures.

#include "platform/cddb/entry.h"
#include "platform/core/error.h"

#include <QRegularExpression>

#include <cstdint>
#include <cstdlib>

namespace {

using namespace tarnell::cddb;

// Only the lookup's three own failures are a proper end for bad bytes. Abort makes the fuzzer keep
// the input as a finding.
void checkFailure(const tarnell::Error& e)
{
    if (e.number() != kMalformed && e.number() != kServerError && e.number() != kWrongDisc)
        std::abort();
}

// One line of text: no control character at all.
void checkLine(const QString& s)
{
    // This category also holds tab and line feed, so a title that ran over two lines would be
    // caught.
    for (const QChar c : s)
        if (c.category() == QChar::Other_Control)
            std::abort();
}

void checkEntry(const DiscEntry& e, const QString& id)
{
    if (!e.discIds.contains(id) || e.titles.size() > 99)
        std::abort();
    for (const QString& s : {e.artist, e.album, e.year, e.genre})
        checkLine(s);
    for (const QString& s : e.titles)
        checkLine(s);
    // Free text: line breaks only as CR LF.
    for (qsizetype i = 0; i < e.extended.size(); ++i) {
        // Each half of a line break is checked from its own side. A CR as the last character fails
        // because mid gives an empty text there, an LF as the first because nothing stands before
        // it. Tab is the one other control character allowed.
        const QChar c = e.extended[i];
        if (c == QLatin1Char('\r') && e.extended.mid(i + 1, 1) != QLatin1String("\n"))
            std::abort();
        if (c == QLatin1Char('\n') && (i == 0 || e.extended[i - 1] != QLatin1Char('\r')))
            std::abort();
        if (c.category() == QChar::Other_Control && c != QLatin1Char('\r') && c != QLatin1Char('\n') && c != QLatin1Char('\t'))
            std::abort();
    }
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    const QByteArray bytes(reinterpret_cast<const char*>(data), qsizetype(size));
    static const QRegularExpression category(QStringLiteral("^[a-z0-9_-]{1,64}$"));
    static const QRegularExpression discId(QStringLiteral("^[0-9a-f]{8}$"));
    // Each parser gets the same bytes in a try block of its own, so a failure in one doesn't keep
    // the others from running.
    try {
        const QueryAnswer a = parseQuery(bytes);
        for (const Match& m : a.matches) {
            if (!category.match(m.category).hasMatch() || !discId.match(m.discId).hasMatch())
                std::abort();
            checkLine(m.title);
        }
        // Code 202 is the CDDB answer for "no match", so matches beside it would contradict it.
        if (a.code == 202 && !a.matches.isEmpty())
            std::abort();
    } catch (const tarnell::Error& e) {
        checkFailure(e);
    }
    const QString id = QStringLiteral("0a000d03");
    try {
        // An empty optional is a regular result without an entry, so there is nothing to check
        // then.
        if (const std::optional<DiscEntry> e = parseRead(bytes, QStringLiteral("rock"), id))
            checkEntry(*e, id);
    } catch (const tarnell::Error& e) {
        checkFailure(e);
    }
    try {
        checkEntry(parseEntry(answerLines(bytes), QStringLiteral("rock"), id), id);
    } catch (const tarnell::Error& e) {
        checkFailure(e);
    }
    return 0;
}
