#pragma once

#include <QByteArray>
#include <QDateTime>
#include <QtGlobal>

#include <ctime>

namespace tarnell::test {

// Another time zone for the whole process while it lives (TZ, read again by
// the C library, which Qt's local time asks each time); the one before comes
// back after it. So a test shows what it shows in that zone, whatever the
// machine's own is.
class TimeZoneScope {
public:
    explicit TimeZoneScope(const char* zone) : had_(qEnvironmentVariableIsSet("TZ")), saved_(qgetenv("TZ"))
    {
        qputenv("TZ", zone);
        ::tzset();
    }
    ~TimeZoneScope()
    {
        if (had_)
            qputenv("TZ", saved_);
        else
            qunsetenv("TZ");
        ::tzset();
    }
    TimeZoneScope(const TimeZoneScope&) = delete;
    TimeZoneScope& operator=(const TimeZoneScope&) = delete;

    // Whether local time skips the hour after 2026-03-29 02:00, as it does in
    // central Europe: false when the zone's data is missing (TZ then means UTC).
    static bool skipsSpringHour() { return !QDateTime(QDate(2026, 3, 29), QTime(2, 30)).isValid(); }

private:
    bool had_;
    QByteArray saved_;
};

// The zones every date test runs in: one without summer time, one with it.
inline constexpr const char* kZones[] = {"UTC", "Europe/Berlin"};

} // namespace tarnell::test
