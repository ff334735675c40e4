// Sets the locale the run was started with (TARNELL_TEST_LOCALE, e.g. "de_DE")
// before the first test, so that every date of the run is read and shown in it.

#include <QLocale>

#include <gtest/gtest.h>

#include <cstdlib>

namespace {

class LocaleEnvironment : public ::testing::Environment {
public:
    void SetUp() override
    {
        if (const char* name = std::getenv("TARNELL_TEST_LOCALE"); name && *name)
            QLocale::setDefault(QLocale(QString::fromLatin1(name)));
    }
};

const ::testing::Environment* const environment = ::testing::AddGlobalTestEnvironment(new LocaleEnvironment);

} // namespace
