#include "platform/core/displayorder.h"

#include <QCollator>
#include <QLocale>

#include <cmath>
#include <optional>

namespace tarnell::text {

namespace {

const QCollator& collator()
{
    struct Cached {
        QLocale locale;
        QCollator collator;
    };
    thread_local std::optional<Cached> cached;
    const QLocale locale;
    if (!cached || cached->locale != locale) {
        // The C locale has no order of letters (Qt then compares code units,
        // case and all): the Unicode default order serves, which English keeps.
        QCollator c(locale.language() == QLocale::C ? QLocale(QLocale::English) : locale);
        c.setCaseSensitivity(Qt::CaseInsensitive);
        cached.emplace(Cached{locale, std::move(c)});
    }
    return cached->collator;
}

} // namespace

int compareForDisplay(QStringView a, QStringView b) { return collator().compare(a, b); }

QCollatorSortKey displaySortKey(const QString& text) { return collator().sortKey(text); }

ListSortKey ListSortKey::value(double v)
{
    ListSortKey k;
    if (!std::isnan(v)) {
        k.kind_ = Kind::Value;
        k.value_ = v;
    }
    return k;
}

ListSortKey ListSortKey::date(const QDate& date, const QTime& time)
{
    if (!date.isValid())
        return {};
    // Milliseconds from the start of the Julian day count: exact in a double.
    return value(double(date.toJulianDay()) * 86400000.0 + (time.isValid() ? time.msecsSinceStartOfDay() : 0));
}

ListSortKey ListSortKey::text(const QString& text)
{
    ListSortKey k;
    if (!text.isEmpty()) {
        k.kind_ = Kind::Text;
        k.text_ = displaySortKey(text);
    }
    return k;
}

int ListSortKey::compare(const ListSortKey& other) const
{
    if (kind_ != other.kind_)
        return kind_ < other.kind_ ? -1 : 1;
    switch (kind_) {
    case Kind::Value:
        return value_ < other.value_ ? -1 : value_ > other.value_ ? 1 : 0;
    case Kind::Text:
        return text_->compare(*other.text_);
    case Kind::Empty:
        break;
    }
    return 0;
}

} // namespace tarnell::text
