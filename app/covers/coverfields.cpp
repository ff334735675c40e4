/*
 * Fills in the text of a cover template from the current disk and the clock. ReplaceFields builds
 * one Fields object per text and passes it, as two callbacks, to evaluate, which cuts the text at
 * its "$(" expressions and substitutes each piece separately. Fields collects the places of all
 * placeholders in a piece before it builds any output, which is why inserted values are not
 * scanned again. CoverDataObject has to be set beforehand, unless SizeOnlyMode makes the result
 * empty.
 */
#include "app/covers/coverfields.h"

#include "app/catalogue/globals.h"
#include "app/covers/coverformat.h"
#include "app/shared/displaytext.h"
#include "platform/core/error.h"
#include "platform/core/taggedtext.h"

#include <QDateTime>

#include <algorithm>
#include <functional>
#include <optional>
#include <vector>

namespace modCover {

namespace {

using TarnellDataObjects::_kvrDataObject;

// Pads to two digits, so 7 gives "07", the form that track tags and track placeholders use.
QString twoDigits(int n) { return QStringLiteral("%1").arg(n, 2, 10, QLatin1Char('0')); }

// The placeholders of one disk, in the order they are replaced. Where two could
// claim the same characters of a text, the earlier one in this order wins, as
// it always has; values are fetched only when their placeholder occurs.
class Fields {
public:
    // The clock is read once, so every time and date placeholder of one text shows the same
    // moment. Only a reference to the disk is held, so the disk must outlive this object.
    explicit Fields(const _kvrDataObject& o) : o_(o), now_(QDateTime::currentDateTime()) {}

    // Gathers hits from the three lists, then rebuilds the segment in one pass. The flag is set on
    // a hit, even one with an empty value, and is not cleared here, so it adds up over the
    // segments of a text.
    QString substitute(const QString& segment, bool& contributed)
    {
        if (!segment.contains(QLatin1Char('%')))
            return segment;
        hits_.clear();
        for (const Placeholder& p : fixedBefore())
            find(segment, p);
        // Building the track list searches the description for up to 99 tags, so it waits until a
        // segment could need it.
        if (segment.contains(QLatin1String("%a_"), Qt::CaseInsensitive))
            for (const Placeholder& p : tracks())
                find(segment, p);
        for (const Placeholder& p : fixedAfter())
            find(segment, p);
        if (hits_.empty())
            return segment;
        contributed = true;
        // Hits arrive in placeholder order, while the copying below needs them by position. They
        // cannot overlap, because find refuses taken characters.
        std::sort(hits_.begin(), hits_.end(), [](const Hit& a, const Hit& b) { return a.at < b.at; });
        QString out;
        qsizetype from = 0;
        for (const Hit& h : hits_) {
            out += QStringView(segment).mid(from, h.at - from);
            out += h.value;
            from = h.at + h.length;
        }
        out += QStringView(segment).mid(from);
        return out;
    }

    // The clock's value when an expression's value is one of its placeholders,
    // so that it is formatted from the value, not read back from its text.
    std::optional<QDateTime> clockValue(const QString& value) const
    {
        const QString v = value.trimmed();
        // Milliseconds are dropped, so the value holds whole seconds.
        const QTime time(now_.time().hour(), now_.time().minute(), now_.time().second());
        if (v.compare(QLatin1String("%c_now%"), Qt::CaseInsensitive) == 0)
            return QDateTime(now_.date(), time);
        if (v.compare(QLatin1String("%c_date%"), Qt::CaseInsensitive) == 0)
            return QDateTime(now_.date(), QTime(0, 0));
        if (v.compare(QLatin1String("%c_time%"), Qt::CaseInsensitive) == 0)
            return QDateTime(QDate(1899, 12, 30), time); // a time alone lies on day zero
        return std::nullopt;
    }

private:
    // The value is a callable so that it is fetched only on a hit.
    struct Placeholder {
        QString name;
        std::function<QString()> value;
    };
    // Position and length refer to the segment as written, not to the output.
    struct Hit {
        qsizetype at;
        qsizetype length;
        QString value;
    };

    // Records each free occurrence of one placeholder. In "%title%date%" both names claim the
    // middle "%"; "%date%" comes first in the list, so it wins although it stands later, and
    // "%title" remains as plain text.
    void find(const QString& segment, const Placeholder& p)
    {
        qsizetype from = 0;
        // Filled at the first accepted hit and reused for further occurrences, so the value is
        // fetched at most once per call.
        std::optional<QString> value;
        for (;;) {
            const qsizetype at = segment.indexOf(p.name, from, Qt::CaseInsensitive);
            if (at < 0)
                return;
            const qsizetype end = at + p.name.size();
            const bool taken = std::any_of(hits_.begin(), hits_.end(),
                                           [&](const Hit& h) { return at < h.at + h.length && h.at < end; });
            if (taken) {
                // Moving on by one character, not by the whole name, still finds an occurrence
                // that begins inside the rejected one.
                from = at + 1;
                continue;
            }
            if (!value)
                value = p.value();
            hits_.push_back({at, p.name.size(), *value});
            from = end;
        }
    }

    QString tag(const char* name) const { return GetTagValue(o_.sDescription(), QString::fromLatin1(name), 0); }

    // Built on first use and kept. The callables capture this, so a copied or moved Fields would
    // still read through the old object. The order of the entries decides overlaps and is part of
    // the behaviour.
    const std::vector<Placeholder>& fixedBefore()
    {
        if (before_.empty()) {
            const auto field = [this](const char* name, QString (_kvrDataObject::*get)() const) {
                before_.push_back({QString::fromLatin1(name), [this, get] { return (o_.*get)(); }});
            };
            // Only the pointer to the tag name is captured, so callers must pass string literals
            // or other text that lives as long as the list.
            const auto tagged = [this](const char* name, const char* tagName) {
                before_.push_back({QString::fromLatin1(name), [this, tagName] { return tag(tagName); }});
            };
            field("%category%", &_kvrDataObject::sCategory);
            field("%date%", &_kvrDataObject::sDate);
            field("%description%", &_kvrDataObject::sDescription);
            field("%disktype%", &_kvrDataObject::sDiskType);
            field("%files%", &_kvrDataObject::sFiles);
            before_.push_back({QStringLiteral("%id%"), [this] { return QString::number(o_.sID()); }});
            field("%loaneddate%", &_kvrDataObject::sLoanedDate);
            field("%loanedto%", &_kvrDataObject::sLoanedTo);
            field("%returndate%", &_kvrDataObject::sReturnDate);
            field("%serialnumber%", &_kvrDataObject::sSerialNumber);
            field("%size%", &_kvrDataObject::sSize);
            field("%title%", &_kvrDataObject::sTitle);
            field("%attact_filename%", &_kvrDataObject::sFileName);
            tagged("%p_title%", "title");
            tagged("%p_language%", "language");
            tagged("%p_length%", "length");
            tagged("%p_actor%", "actor");
            tagged("%p_director%", "director");
            tagged("%p_year%", "year");
            tagged("%p_color%", "color");
            tagged("%p_media%", "media");
            tagged("%p_description%", "description");
            tagged("%p_soundtype%", "soundtype");
            tagged("%p_region%", "region");
            tagged("%p_note%", "note");
            tagged("%a_ARTIST%", "artist");
            tagged("%a_ALBUM%", "album");
            tagged("%a_YEAR%", "year");
            tagged("%a_GENRE%", "genre");
            tagged("%a_TRACK_STACK%", "track_stack");
        }
        return before_;
    }

    const std::vector<Placeholder>& tracks()
    {
        // A flag is used instead of testing for an empty list, because a disk without tracks would
        // otherwise be searched again for each segment.
        if (!tracksMade_) {
            tracksMade_ = true;
            const QString description = o_.sDescription();
            const int count = TrackCount(description);
            // Numbers below the highest track get placeholders even where a track is missing. With
            // tracks 1 and 3 only, "%a_NAME02%" becomes empty, while "%a_NAME04%" stays as
            // written.
            for (int n = 1; n <= count; ++n) {
                const QString nn = twoDigits(n);
                const QString name = GetTagValue(description, QStringLiteral("track") + nn + QStringLiteral("_name"), 0);
                const QString time = GetTagValue(description, QStringLiteral("track") + nn + QStringLiteral("_time"), 0);
                QString hour, minute, second;
                SplitTime(time, hour, minute, second);
                // The value is captured by copy, since the strings it comes from end with this
                // loop pass.
                const auto add = [&](const char* stem, const QString& value) {
                    tracks_.push_back({QString::fromLatin1(stem) + nn + QLatin1Char('%'), [value] { return value; }});
                };
                add("%a_NAME", name);
                add("%a_TIME", time);
                add("%a_TIME_HOUR", hour);
                add("%a_TIME_MINUTE", minute);
                add("%a_TIME_SECOND", second);
            }
        }
        return tracks_;
    }

    const std::vector<Placeholder>& fixedAfter()
    {
        if (after_.empty()) {
            after_.push_back({QStringLiteral("%c_time%"), [this] { return DisplayText::longTime(now_.time()); }});
            after_.push_back({QStringLiteral("%c_date%"), [this] { return DisplayText::shortDate(now_.date()); }});
            after_.push_back({QStringLiteral("%c_now%"), [this] {
                                  return DisplayText::shortDate(now_.date()) + QLatin1Char(' ')
                                      + DisplayText::longTime(now_.time());
                              }});
            after_.push_back({QStringLiteral("%c_kvr_file%"), [] { return Globals::CurrentCatalogPath; }});
        }
        return after_;
    }

    const _kvrDataObject& o_;
    const QDateTime now_;
    std::vector<Placeholder> before_, tracks_, after_;
    bool tracksMade_ = false;
    // Working storage of substitute, cleared at each call that looks for placeholders.
    std::vector<Hit> hits_;
};

const QString kError = QStringLiteral("$ERROR$");

// The expressions of a text, left to right, each part taken as the template
// wrote it: `sub` replaces the placeholders of the text between expressions and
// of each value, `clock` gives the value of a value that is the clock. An
// expression that fails turns the result from there on into "$ERROR$"; what
// came before it stays.
QString evaluate(const QString& text, const std::function<QString(const QString&)>& sub,
                 const std::function<std::optional<QDateTime>(const QString&)>& clock)
{
    QString out;
    qsizetype from = 0;
    for (;;) {
        const qsizetype p = text.indexOf(QLatin1String("$("), from);
        if (p < 0) {
            out += sub(text.mid(from));
            return out;
        }
        const qsizetype q = text.indexOf(QLatin1Char(')'), p);
        // For "$(%id%,0000)" p is 0, a is 1 at the "(", b is 6 at the comma and c is 11 at the
        // ")". The value is then "%id%" and the format "0000".
        const qsizetype a = p + 1;
        const qsizetype b = text.indexOf(QLatin1Char(','), a + 1);
        const qsizetype c = b < 0 ? -1 : text.indexOf(QLatin1Char(')'), b + 1);
        if (q < 0 || b < 0 || c < 0)
            return out + kError;
        const QString written = text.mid(a + 1, b - a - 1);
        // The clock is asked with the value as written, because after substitution a date would be
        // mere text in the user's format.
        const std::optional<QDateTime> when = clock(written);
        const QString format = text.mid(b + 1, c - b - 1);
        QString formatted;
        try {
            formatted = when ? CoverFormat::formatDate(*when, format)
                             : CoverFormat::formatValue(CoverFormat::numberWithUsersMark(sub(written)), format);
        } catch (const tarnell::Error&) {
            return out + kError;
        }
        out += sub(text.mid(from, p - from));
        out += formatted;
        // The text after the expression starts behind its first ")".
        from = q + 1;
    }
}

} // namespace

QString GetTagValue(const QString& text, const QString& tag, qint32 maxLength)
{
    return tarnell::text::GetTagValue(text, tag, maxLength);
}

int TrackCount(const QString& description)
{
    // Counting down makes the first filled name the highest track, so gaps below it do not matter.
    // Two digits in the tag name set the limit of 99.
    for (int n = 99; n >= 1; --n)
        if (!GetTagValue(description, QStringLiteral("track") + twoDigits(n) + QStringLiteral("_name"), 0).isEmpty())
            return n;
    return 0;
}

// Cuts the time at its first two colons, then turns each part into a number. For "4:05" the hour
// is empty, the minute "4" and the second "05", which end as "0", "4" and "5". None of the outputs
// may be the string passed as time, since they are written while it is still being read.
void SplitTime(const QString& time, QString& hour, QString& minute, QString& second)
{
    const qsizetype first = time.indexOf(QLatin1Char(':'));
    if (first < 0) {
        hour.clear();
        minute.clear();
        second = time;
    } else {
        const qsizetype next = time.indexOf(QLatin1Char(':'), first + 1);
        if (next < 0) {
            hour.clear();
            minute = time.left(first);
            second = time.mid(first + 1);
        } else {
            hour = time.left(first + 1);
            minute = time.mid(first + 1, next - first - 1);
            second = time.mid(next + 1);
        }
    }
    for (QString* part : {&hour, &minute, &second})
        *part = CoverFormat::numberText(CoverFormat::leadingNumber(*part));
}

QString NormalizeDecimal(const QString& text) { return CoverFormat::NormalizeDecimal(text); }

QString EvalFormatExpressions(const QString& text)
{
    // With these callbacks nothing is substituted, so placeholders stay as text and no disk is
    // needed.
    return evaluate(text, [](const QString& s) { return s; }, [](const QString&) { return std::optional<QDateTime>(); });
}

QString ReplaceFields(const QString& text, bool* contributed)
{
    // Cleared before the early return and the throw, so the caller never sees a stale value.
    if (contributed)
        *contributed = false;
    // Tested before the disk, so a template can be measured while no disk is set.
    if (SizeOnlyMode)
        return {};
    if (!CoverDataObject)
        throw tarnell::Error(91, QStringLiteral("Object variable or With block variable not set"));
    Fields fields(*CoverDataObject);
    bool used = false;
    const auto sub = [&](const QString& s) { return fields.substitute(s, used); };
    const auto clock = [&](const QString& s) {
        const std::optional<QDateTime> when = fields.clockValue(s);
        // A clock value goes to the formatter without passing through substitute, so its use has
        // to be noted here.
        used = used || when.has_value();
        return when;
    };
    const QString out = text.contains(QLatin1String("$(")) ? evaluate(text, sub, clock) : sub(text);
    if (contributed)
        *contributed = used;
    return out;
}

} // namespace modCover
