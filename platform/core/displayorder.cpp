#include "platform/core/displayorder.h"

#include <QCollator>
#include <QLocale>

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

} // namespace tarnell::text
