/*
 * Writes and reads three-part version numbers and decides from them what becomes of an offered
 * version.
 */
#include "platform/update/version.h"

#include <QStringList>

#include <limits>

namespace tarnell::update {

QString Version::display() const
{
    return QString::number(Major) + QLatin1Char('.') + QString::number(Minor) + QStringLiteral(" build ")
        + QString::number(Revision);
}

QString Version::text() const
{
    return QString::number(Major) + QLatin1Char('.') + QString::number(Minor) + QLatin1Char('.')
        + QString::number(Revision);
}

std::optional<Version> Version::parse(QStringView text)
{
    const QList<QStringView> parts = text.split(QLatin1Char('.'));
    if (parts.size() != 3)
        return std::nullopt;
    qint32 numbers[3] = {};
    for (int i = 0; i < 3; ++i) {
        const QStringView p = parts[i];
        // Digits only: no sign, no blanks, no empty part; at most ten of them.
        if (p.isEmpty() || p.size() > 10)
            return std::nullopt;
        // Ten digits make at most 9999999999, which fits 64 bits, so the range can be tested after
        // the loop: 2147483647 passes, 2147483648 names no version.
        qint64 n = 0;
        for (const QChar c : p) {
            if (c < QLatin1Char('0') || c > QLatin1Char('9'))
                return std::nullopt;
            n = n * 10 + (c.unicode() - '0');
        }
        if (n > std::numeric_limits<qint32>::max())
            return std::nullopt;
        numbers[i] = qint32(n);
    }
    return Version{numbers[0], numbers[1], numbers[2]};
}

Offer judge(const Version& offered, const Version& own, const QString& dismissed)
{
    // Dismissal comes first and needs equality: with 1.2.4 dismissed, 1.2.5 is still offered to a
    // program at 1.2.3. A stored text that is empty or unreadable parses to nothing and so
    // dismisses nothing.
    if (const std::optional<Version> d = Version::parse(dismissed); d && *d == offered)
        return Offer::Dismissed;
    return offered > own ? Offer::Newer : Offer::NotNewer;
}

} // namespace tarnell::update
