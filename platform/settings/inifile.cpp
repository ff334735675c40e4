/*
 * Holds an INI text as a list of lines and edits single lines, so comments, blank lines and order
 * survive a change. Reads and edits first find the section's span of lines, then the key within
 * it; no index is kept that an edit could make stale. Names match without regard to case, and the
 * first match wins, for sections as for keys. load and save move the whole document between a file
 * and this form.
 */
#include "platform/settings/inifile.h"

#include "platform/core/error.h"
#include "platform/core/fileio.h"
#include "platform/core/textcodec.h"

#include <QFile>

#include <cerrno>
#include <sys/stat.h>

namespace tarnell::ini {

namespace {

// "[name]" (a line starting with '[') gives the trimmed name up to ']'.
std::optional<QString> sectionName(const QString& line)
{
    const QString t = line.trimmed();
    if (!t.startsWith(QLatin1Char('[')))
        return std::nullopt;
    const qsizetype close = t.indexOf(QLatin1Char(']'));
    // "[ Net ] x" gives "Net", and so does "[Net" without its closing bracket.
    return (close < 0 ? t.mid(1) : t.mid(1, close - 1)).trimmed();
}

// The key and the trimmed value of a "key=value" line, quotes and all.
std::optional<std::pair<QString, QString>> rawKeyValue(const QString& line)
{
    // The first equals sign divides the line, so "a=b=c" has the key "a" and the value "b=c".
    const qsizetype eq = line.indexOf(QLatin1Char('='));
    if (eq < 0)
        return std::nullopt;
    const QString key = line.left(eq).trimmed();
    if (key.isEmpty() || key.startsWith(QLatin1Char(';')))
        return std::nullopt;
    return std::make_pair(key, line.mid(eq + 1).trimmed());
}

// Takes off one pair of quotes when both ends carry the same one: "'a b'" gives "a b". A lone
// quote or a mixed pair stays in the value.
std::optional<std::pair<QString, QString>> keyValue(const QString& line)
{
    const auto raw = rawKeyValue(line);
    if (!raw)
        return std::nullopt;
    const QString& key = raw->first;
    QString value = raw->second;
    if (value.size() >= 2) {
        const QChar first = value.front();
        if ((first == QLatin1Char('"') || first == QLatin1Char('\'')) && value.back() == first)
            value = value.mid(1, value.size() - 2);
    }
    return std::make_pair(key, value);
}

bool sameName(const QString& a, const QString& b)
{
    return a.compare(b, Qt::CaseInsensitive) == 0;
}

} // namespace

IniDocument::IniDocument(const QString& text)
{
    // One CRLF anywhere makes toText end all lines that way.
    if (text.contains(QLatin1String("\r\n")))
        eol_ = QStringLiteral("\r\n");
    QString t = text;
    t.replace(QLatin1String("\r\n"), QLatin1String("\n"));
    lines_ = t.split(QLatin1Char('\n'));
    // Splitting a text that ends in a line break leaves an empty last piece. Kept, it would add a
    // blank line with each load and save, since toText ends every line itself.
    if (!lines_.isEmpty() && lines_.back().isEmpty())
        lines_.removeLast();
}

// The span runs from the header's line up to, not including, end. For the lines "[A]", "x=1",
// "[B]", section A has header 0 and end 2. The next header closes it even when it repeats the
// name, so a second "[A]" is not read.
IniDocument::Span IniDocument::findSection(const QString& section) const
{
    Span span;
    for (qsizetype i = 0; i < lines_.size(); ++i) {
        const auto name = sectionName(lines_[i]);
        if (!name)
            continue;
        if (span.header >= 0) {
            span.end = i;
            return span;
        }
        if (sameName(*name, section))
            span.header = i;
    }
    if (span.header >= 0)
        span.end = lines_.size();
    return span;
}

qsizetype IniDocument::findKey(const Span& span, const QString& key) const
{
    for (qsizetype i = span.header + 1; i < span.end; ++i) {
        const auto kv = keyValue(lines_[i]);
        if (kv && sameName(kv->first, key))
            return i;
    }
    return -1;
}

std::optional<QString> IniDocument::value(const QString& section, const QString& key) const
{
    const Span span = findSection(section);
    if (span.header < 0)
        return std::nullopt;
    const qsizetype i = findKey(span, key);
    if (i < 0)
        return std::nullopt;
    // findKey accepted this line by the same parse, so there is a value to take.
    return keyValue(lines_[i])->second;
}

std::optional<QString> IniDocument::rawValue(const QString& section, const QString& key) const
{
    const Span span = findSection(section);
    if (span.header < 0)
        return std::nullopt;
    const qsizetype i = findKey(span, key);
    if (i < 0)
        return std::nullopt;
    // keyValue builds on rawKeyValue, so a line that findKey accepted has a raw value too.
    return rawKeyValue(lines_[i])->second;
}

QStringList IniDocument::keys(const QString& section) const
{
    QStringList out;
    const Span span = findSection(section);
    // Without the header test, a missing section could be read as lines from the top of the file.
    for (qsizetype i = span.header + 1; span.header >= 0 && i < span.end; ++i) {
        if (const auto kv = keyValue(lines_[i]))
            out << kv->first;
    }
    return out;
}

void IniDocument::setValue(const QString& section, const QString& key, const QString& value)
{
    // A line break inside a value would start a new line of the file.
    QString v = value;
    v.replace(QLatin1Char('\r'), QLatin1Char(' ')).replace(QLatin1Char('\n'), QLatin1Char(' '));
    const QString line = key + QLatin1Char('=') + v;
    const Span span = findSection(section);
    if (span.header < 0) {
        // A blank line sets the new section off, unless the document is empty or already ends in
        // one.
        if (!lines_.isEmpty() && !lines_.back().trimmed().isEmpty())
            lines_ << QString();
        lines_ << QLatin1Char('[') + section + QLatin1Char(']') << line;
        return;
    }
    const qsizetype i = findKey(span, key);
    if (i >= 0) {
        // Replaces the whole line, so the key takes on the caller's spelling.
        lines_[i] = line;
        return;
    }
    // Goes in after the section's last line that is not blank, so the gap before the next section
    // stays. In "[A]", "x=1", "", "[B]" the end is 3 and the new line goes in at 2.
    qsizetype at = span.end;
    while (at > span.header + 1 && lines_[at - 1].trimmed().isEmpty())
        --at;
    lines_.insert(at, line);
}

// Removes the first match; false means the document is unchanged.
bool IniDocument::removeKey(const QString& section, const QString& key)
{
    const Span span = findSection(section);
    if (span.header < 0)
        return false;
    const qsizetype i = findKey(span, key);
    if (i < 0)
        return false;
    lines_.removeAt(i);
    return true;
}

QString IniDocument::toText() const
{
    QString out;
    for (const QString& l : lines_)
        out += l + eol_;
    return out;
}

IniDocument load(const QString& path)
{
    try {
        return IniDocument(text::decode(fileio::readAll(path)));
    } catch (const Error&) {
        // Only a file that is not there is an empty profile. Anything else (no
        // access, a folder, an I/O error) must not pass for one: a caller that
        // writes the document back would wipe the file.
        struct stat st {};
        // errno is read right after stat has failed, before another call can change it. An empty
        // path counts as an error, not as an absent file.
        if (!path.isEmpty() && ::stat(QFile::encodeName(path).constData(), &st) != 0 && errno == ENOENT)
            return {};
        throw;
    }
}

// For callers that only read: saving this result could replace a file that merely failed to load.
IniDocument loadOrEmpty(const QString& path)
{
    try {
        return load(path);
    } catch (const Error&) {
        return {};
    }
}

void save(const QString& path, const IniDocument& doc)
{
    fileio::replaceAtomically(path, text::encode(doc.toText()));
}

} // namespace tarnell::ini
