#pragma once

#include <QLocale>

namespace tarnell::test {

// Another locale (its date forms, digits and marks) while it lives; the one
// before comes back after it.
class LocaleScope {
public:
    explicit LocaleScope(const QLocale& locale) : saved_(QLocale()) { QLocale::setDefault(locale); }
    ~LocaleScope() { QLocale::setDefault(saved_); }
    LocaleScope(const LocaleScope&) = delete;
    LocaleScope& operator=(const LocaleScope&) = delete;

private:
    QLocale saved_;
};

} // namespace tarnell::test
