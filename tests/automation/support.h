#pragma once

#include "tests/automation/fixture.h"

#include <TarnellAutomation/tarnellautomation.h>

#include <QFile>
#include <QTemporaryDir>

#include <gtest/gtest.h>

#include <functional>

namespace tarnell::test::automation {

// The error a call throws: its number (0 when it throws none) and description.
struct Thrown {
    qint32 number = 0;
    QString description;
};

inline Thrown thrown(const std::function<void()>& call)
{
    try {
        call();
    } catch (const TarnellAutomation::Error& e) {
        return {e.number(), e.description()};
    }
    return {};
}

inline const QString kNoConnection = QStringLiteral("Database object isn't created. Please open a database first.");
inline const QString kClosed = QStringLiteral("The Database is closed.");

// A fixture catalogue protected by the default password, and one by a user password.
struct Catalogues : ::testing::Test {
    QTemporaryDir dir;
    QString plain = dir.filePath(QStringLiteral("plain.kvr"));
    QString locked = dir.filePath(QStringLiteral("locked.kvr"));
    static inline const QString kPassword = QStringLiteral("s3cret pass");

    void SetUp() override
    {
        // Written once, copied for every test.
        static QTemporaryDir masters;
        static const bool written = [] {
            writeCatalogue(masters.filePath(QStringLiteral("plain.kvr")));
            writeCatalogue(masters.filePath(QStringLiteral("locked.kvr")), kPassword);
            return true;
        }();
        ASSERT_TRUE(written);
        ASSERT_TRUE(QFile::copy(masters.filePath(QStringLiteral("plain.kvr")), plain));
        ASSERT_TRUE(QFile::copy(masters.filePath(QStringLiteral("locked.kvr")), locked));
        // Filters and sort orders belong to the thread and outlive entry objects.
        TarnellAutomation::kvrIData data;
        for (qint16 type = 0; type < 3; ++type) {
            data.setFilter(type, QString());
            data.setSortString(type, QString());
        }
    }

    // An entry object with the plain catalogue open.
    std::unique_ptr<TarnellAutomation::kvrIData> open(const QString& path = {}, const QString& password = {})
    {
        auto data = std::make_unique<TarnellAutomation::kvrIData>();
        data->setDatabasePath(path.isEmpty() ? plain : path);
        data->setDatabasePassword(password);
        EXPECT_TRUE(data->OpenDatabase());
        return data;
    }
};

} // namespace tarnell::test::automation
