#pragma once

#include <QString>
#include <QStringView>

#include <compare>
#include <optional>

namespace tarnell::update {

// A program version. Versions are compared part by part: major first, then
// minor, then revision (1.9.0 is older than 2.0.0).
struct Version {
    qint32 Major = 0;
    qint32 Minor = 0;
    qint32 Revision = 0;

    auto operator<=>(const Version&) const = default;

    // "1.2 build 3", as the update window shows a version.
    QString display() const;
    // "1.2.3": how a version is written in an update description and in the
    // setting "VersionString" of section "Update".
    QString text() const;
    // Reads text(): three decimal numbers from 0 to 2147483647 joined by ".".
    // Anything else, the digits run together of older programs included
    // ("1123" may be 1.12.3 or 11.2.3), names no version.
    static std::optional<Version> parse(QStringView text);
};

// What the main window does with an offered version.
enum class Offer {
    Dismissed, // the user already downloaded or ignored exactly this version: nothing at all
    Newer,     // offer it
    NotNewer,  // the program is as new or newer
};

// dismissed: the stored "VersionString" (empty when there is none).
Offer judge(const Version& offered, const Version& own, const QString& dismissed);

} // namespace tarnell::update
