/*
 * Turns the bytes of a CDDB answer or a local entry file into checked values, or throws an Error.
 * Everything passes answerLines() for decoding and limits; parseRead() then checks the status line
 * and cuts out the body, while localEntry() hands over a file's lines whole, and both end in
 * parseEntry(). Queries take their own way through parseQuery() to chooseMatch(). Entry texts are
 * unescaped first and cleaned of control characters afterwards, because unescaping itself can
 * produce line breaks and tabs.
 */
#include "platform/cddb/entry.h"

#include "platform/core/error.h"
#include "platform/core/inputfile.h"
#include "platform/core/textcodec.h"

#include <QDir>
#include <QFileInfo>
#include <QRegularExpression>

namespace tarnell::cddb {

namespace {

// Only builds the error; the caller throws it. The text passed in carries no full stop, as one is
// added here.
Error malformed(const QString& what)
{
    return Error(kMalformed, QStringLiteral("The FreeDB answer is not valid: ") + what + QLatin1Char('.'));
}

// A line of an answer as it may be shown: control characters as blanks, at most 200 characters.
QString shown(const QString& line)
{
    // Cut before the clean-up, so a very long line costs no more than a short one.
    QString out = line.left(200);
    for (QChar& c : out)
        if (c.category() == QChar::Other_Control)
            c = QLatin1Char(' ');
    return out.trimmed();
}

bool isCategory(const QString& s)
{
    static const QRegularExpression re(QStringLiteral("^[A-Za-z0-9_-]{1,64}$"));
    return re.match(s).hasMatch();
}

// Accepts both cases; the callers store the id in lower case so that later comparisons are exact.
bool isDiscId(const QString& s)
{
    static const QRegularExpression re(QStringLiteral("^[0-9A-Fa-f]{8}$"));
    return re.match(s).hasMatch();
}

struct Status {
    int code = 0;
    QString rest;
};

Status status(const QString& line)
{
    // "210 rock 940aac0d" gives code 210 and the rest "rock 940aac0d". A bare code is accepted
    // too, with an empty rest.
    static const QRegularExpression re(QStringLiteral("^([1-5][0-9][0-9])(?: (.*))?$"));
    const QRegularExpressionMatch m = re.match(line);
    if (!m.hasMatch())
        throw malformed(QStringLiteral("no status line"));
    return {m.captured(1).toInt(), m.captured(2)};
}

Error serverError(const QString& line)
{
    return Error(kServerError, QStringLiteral("The FreeDB server answered: ") + shown(line));
}

// The lines after the status line up to the terminating ".".
QStringList body(const QStringList& lines)
{
    const qsizetype end = lines.indexOf(QStringLiteral("."), 1);
    if (end < 0)
        throw malformed(QStringLiteral("the list does not end"));
    return lines.mid(1, end - 1);
}

QString unescape(const QString& v)
{
    QString out;
    out.reserve(v.size());
    // One pass from left to right, so an escaped backslash followed by the letter n stays a
    // backslash and an n and does not turn into a line break.
    for (qsizetype i = 0; i < v.size(); ++i) {
        const QChar c = v[i];
        if (c == QLatin1Char('\\') && i + 1 < v.size()) {
            const QChar n = v[i + 1];
            if (n == QLatin1Char('n')) {
                out += QLatin1Char('\n');
                ++i;
                continue;
            }
            if (n == QLatin1Char('t')) {
                out += QLatin1Char('\t');
                ++i;
                continue;
            }
            if (n == QLatin1Char('\\')) {
                out += QLatin1Char('\\');
                ++i;
                continue;
            }
        }
        // Ordinary characters land here, and so does a backslash that is last or starts no known
        // escape: it is kept.
        out += c;
    }
    return out;
}

// One line of text: every control character a blank, blanks at the ends gone.
QString oneLine(const QString& v)
{
    QString out = v;
    // The two Unicode separators are not in the control category and have to be named. Trimming
    // comes last, so blanks made here vanish at the ends.
    for (QChar& c : out)
        if (c.category() == QChar::Other_Control || c == QChar::LineSeparator || c == QChar::ParagraphSeparator)
            c = QLatin1Char(' ');
    return out.trimmed();
}

// "category discid title" (the title may be empty).
Match matchOf(const QString& text)
{
    const QString category = text.section(QLatin1Char(' '), 0, 0);
    const QString id = text.section(QLatin1Char(' '), 1, 1);
    if (!isCategory(category) || !isDiscId(id))
        throw malformed(QStringLiteral("a match that names no category and disc id"));
    // The title is everything from the third word on, with its own blanks.
    return {category.toLower(), id.toLower(), oneLine(text.section(QLatin1Char(' '), 2))};
}

// Free text: line breaks as CR LF, tabs kept, other control characters blanks.
QString freeText(const QString& v)
{
    QString t = v;
    // Pairs go first; otherwise the next step would turn one CR LF into two line breaks.
    t.replace(QStringLiteral("\r\n"), QStringLiteral("\n"));
    t.replace(QLatin1Char('\r'), QLatin1Char('\n'));
    QString out;
    out.reserve(t.size() + 16);
    for (const QChar c : t) {
        if (c == QLatin1Char('\n'))
            out += QStringLiteral("\r\n");
        else if (c == QLatin1Char('\t'))
            out += c;
        else if (c.category() == QChar::Other_Control || c == QChar::LineSeparator || c == QChar::ParagraphSeparator)
            out += QLatin1Char(' ');
        else
            out += c;
    }
    return out;
}

} // namespace

QStringList answerLines(const QByteArray& bytes)
{
    if (bytes.contains('\0'))
        throw malformed(QStringLiteral("it holds a NUL byte"));
    QStringList lines = text::decode(bytes).split(QLatin1Char('\n'));
    // A closing line feed leaves an empty piece that is no line. Just one is dropped, so further
    // blank lines at the end still count.
    if (!lines.isEmpty() && lines.last().isEmpty())
        lines.removeLast();
    if (lines.size() > kMaxLines)
        throw malformed(QStringLiteral("it has more than %1 lines").arg(kMaxLines));
    for (QString& l : lines) {
        // The CR goes before the length is checked and does not count towards the limit.
        if (l.endsWith(QLatin1Char('\r')))
            l.chop(1);
        if (l.size() > kMaxLineLength)
            throw malformed(QStringLiteral("a line is longer than %1 characters").arg(kMaxLineLength));
    }
    return lines;
}

QueryAnswer parseQuery(const QByteArray& bytes)
{
    const QStringList lines = answerLines(bytes);
    if (lines.isEmpty())
        throw malformed(QStringLiteral("it is empty"));
    const Status s = status(lines.first());
    QueryAnswer a;
    a.code = s.code;
    switch (s.code) {
    // A single exact match stands on the status line itself, with no list after it.
    case 200:
        a.matches << matchOf(s.rest);
        break;
    case 210:
    case 211:
        for (const QString& l : body(lines))
            a.matches << matchOf(l);
        // An empty list is an error here, so an answer without matches always means status 202.
        if (a.matches.isEmpty())
            throw malformed(QStringLiteral("the list of matches is empty"));
        break;
    case 202:
        break;
    default:
        if (s.code >= 400)
            throw serverError(lines.first());
        throw malformed(QStringLiteral("an unexpected status: ") + shown(lines.first()));
    }
    return a;
}

std::optional<Match> chooseMatch(const QueryAnswer& answer, const QString& discId)
{
    // matchOf() has lowered the listed ids, so lowering the argument is enough for an exact
    // comparison.
    for (const Match& m : answer.matches)
        if (m.discId == discId.toLower())
            return m;
    if (answer.matches.isEmpty())
        return std::nullopt;
    // This one may carry a different disc id than the one asked for, and parseRead() accepts only
    // the id it is given.
    return answer.matches.first();
}

std::optional<DiscEntry> parseRead(const QByteArray& bytes, const QString& category, const QString& discId)
{
    const QStringList lines = answerLines(bytes);
    if (lines.isEmpty())
        throw malformed(QStringLiteral("it is empty"));
    const Status s = status(lines.first());
    // Has to come before the general test for 400 and above, which would make an error of a
    // missing entry.
    if (s.code == 401)
        return std::nullopt;
    if (s.code >= 400)
        throw serverError(lines.first());
    if (s.code != 210)
        throw malformed(QStringLiteral("an unexpected status: ") + shown(lines.first()));
    const QString gotCategory = s.rest.section(QLatin1Char(' '), 0, 0);
    const QString gotId = s.rest.section(QLatin1Char(' '), 1, 1);
    if (gotCategory.compare(category, Qt::CaseInsensitive) != 0 || gotId.compare(discId, Qt::CaseInsensitive) != 0)
        throw Error(kWrongDisc, QStringLiteral("The FreeDB server answered for another disc (%1 %2 instead of %3 %4).")
                                    .arg(shown(gotCategory).left(64), shown(gotId).left(16), category, discId));
    // Category and id are the caller's, not the server's spelling of them.
    return parseEntry(body(lines), category, discId);
}

DiscEntry parseEntry(const QStringList& lines, const QString& category, const QString& discId)
{
    static const QRegularExpression trackKey(QStringLiteral("^TTITLE([0-9]{1,2})$"));
    DiscEntry e;
    e.category = category;
    QString ids, title, year, genre, extended;
    bool hasIds = false, hasTitle = false;
    QStringList titles;
    // Values are only gathered here, because a key may be continued on a later line; splitting and
    // unescaping wait until all lines are in. Unknown keys are skipped.
    for (const QString& line : lines) {
        if (line.startsWith(QLatin1Char('#')) || line.trimmed().isEmpty())
            continue;
        const qsizetype eq = line.indexOf(QLatin1Char('='));
        // An equals sign in first place means an empty key and is refused as well.
        if (eq <= 0)
            throw malformed(QStringLiteral("a line that is neither a comment nor a value"));
        const QString key = line.left(eq).trimmed().toUpper();
        // Not trimmed: a blank at the break between two lines belongs to the text. "DTITLE=The "
        // and "DTITLE=Band" join to "The Band".
        const QString value = line.mid(eq + 1);
        if (key == QLatin1String("DISCID")) {
            ids += value;
            hasIds = true;
        } else if (key == QLatin1String("DTITLE")) {
            title += value;
            hasTitle = true;
        } else if (key == QLatin1String("DYEAR")) {
            year += value;
        } else if (key == QLatin1String("DGENRE")) {
            genre += value;
        } else if (key == QLatin1String("EXTD")) {
            extended += value;
        } else if (const QRegularExpressionMatch m = trackKey.match(key); m.hasMatch()) {
            const int n = m.captured(1).toInt();
            // Two digits could say 99. Checked before the list grows, so it never holds more than
            // 99 titles.
            if (n > 98)
                throw malformed(QStringLiteral("a track number beyond 99"));
            // Fills gaps with empty titles: TTITLE2 coming first makes a list of three.
            while (titles.size() <= n)
                titles << QString();
            titles[n] += value;
        }
    }
    if (!hasIds || !hasTitle)
        throw malformed(QStringLiteral("the entry has no DISCID or no DTITLE"));
    // Empty parts are skipped, so a trailing comma does no harm, but one bad id rejects the whole
    // entry.
    for (const QString& id : ids.split(QLatin1Char(','), Qt::SkipEmptyParts)) {
        const QString t = id.trimmed();
        if (!isDiscId(t))
            throw malformed(QStringLiteral("a DISCID that is no disc id"));
        e.discIds << t.toLower();
    }
    if (!e.discIds.contains(discId.toLower()))
        throw Error(kWrongDisc, QStringLiteral("The FreeDB entry is for another disc (%1 instead of %2).")
                                    .arg(e.discIds.join(QLatin1Char(',')).left(80), discId));
    // Unescaped after joining, since an escape may be split between two lines.
    const QString t = oneLine(unescape(title));
    // The first " / " divides: "A / B / C" gives artist "A" and album "B / C". Without one, the
    // whole title serves as both.
    const qsizetype slash = t.indexOf(QStringLiteral(" / "));
    e.artist = slash < 0 ? t : t.left(slash).trimmed();
    e.album = slash < 0 ? t : t.mid(slash + 3).trimmed();
    e.year = oneLine(unescape(year));
    e.genre = oneLine(unescape(genre));
    e.extended = freeText(unescape(extended));
    for (const QString& v : std::as_const(titles))
        e.titles << oneLine(unescape(v));
    return e;
}

std::optional<DiscEntry> localEntry(const QString& folder, const QString& discId, qint64 maxBytes)
{
    const QDir root(folder);
    // An empty path is tested by itself, because QDir takes it for the current directory.
    if (folder.isEmpty() || !root.exists())
        return std::nullopt;
    std::optional<Error> firstFailure;
    const QStringList categories =
        root.entryList(QDir::Dirs | QDir::NoDotAndDotDot | QDir::Readable, QDir::Name | QDir::IgnoreCase);
    for (const QString& category : categories) {
        const QString path = root.filePath(category) + QLatin1Char('/') + discId.toLower();
        if (!QFileInfo(path).isFile())
            continue;
        try {
            InputFile file(path);
            // Checked before reading, so an oversized file is not loaded. The limit in the message
            // is rounded up: 1500 bytes show as 2 KB.
            if (file.length() > maxBytes)
                throw Error(kTooLarge, QStringLiteral("The FreeDB entry %1 is larger than %2 KB.")
                                           .arg(QDir::toNativeSeparators(path))
                                           .arg((maxBytes + 1023) / 1024));
            const QByteArray bytes = file.length() > 0 ? file.read(1, file.length()) : QByteArray();
            return parseEntry(answerLines(bytes), category, discId);
        } catch (const Error& e) {
            // The loop goes on after a failure, so a good entry in a later category still wins.
            // Only the first failure is kept; the three numbers named here pass unchanged, others
            // become kLocalCopy with the path added.
            if (!firstFailure)
                firstFailure = e.number() == kMalformed || e.number() == kWrongDisc || e.number() == kTooLarge
                    ? e
                    : Error(kLocalCopy, QStringLiteral("The FreeDB entry %1 cannot be read: %2")
                                            .arg(QDir::toNativeSeparators(path), e.description()));
        }
    }
    if (firstFailure)
        throw *firstFailure;
    return std::nullopt;
}

} // namespace tarnell::cddb
