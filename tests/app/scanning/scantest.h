#pragma once

// What the scanning tests share: a new catalogue made the open one, the
// scan values reset, and small readers of the catalogue's rows.

#include "app/catalogue/globals.h"
#include "app/shared/appsettings.h"
#include "app/shared/shared.h"
#include "platform/db/database.h"
#include "tests/app/catalogue/catalogtest.h"
#include "tests/support/diskspace.h"

#include <QTemporaryDir>
#include <QVariant>

#include <gtest/gtest.h>

#include <memory>

namespace scantest {

inline void resetScanValues()
{
    Globals::ScanDrivePath.clear();
    Globals::VirtualMediaMode = false;
    Globals::UseVirtualSerial = false;
    Globals::RescanDisk = false;
    Globals::RescanDiskID = -1;
    Globals::CurrentDiskSerial = 0;
    Globals::DiskEditMode = false;
    Globals::AfterScanMode = false;
    Globals::LastAddedSerial = 0;
    Globals::DialogAccepted = false;
    Globals::OpenDialogCount = 0;
    Globals::MainWindow = {};
    MainState::DebugMode = false;
    AppSettings& s = appSettings();
    s.ScanFiles = true;
    s.AutoEject = false;
    s.FileInfoPlugin.fill(true);
    s.AutoKeywordPlugin.fill(true);
}

// A new catalogue, open as the program's catalogue while the test runs.
class CatalogueTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        ASSERT_TRUE(dir_.isValid());
        path_ = catalogtest::newCatalogue(dir_);
        catalogtest::openShared(path_);
        resetScanValues();
    }
    void TearDown() override
    {
        EXPECT_EQ(Globals::OpenDialogCount, 0) << "a window did not count itself out";
        catalogtest::resetShared();
        resetScanValues();
    }

    tarnell::db::Connection& db() { return *Globals::CatalogConnection; }

    // The rows of a query, each a list of its values (Null: an invalid QVariant).
    QList<QVariantList> rows(const QString& sql)
    {
        tarnell::db::Statement s = db().prepare(sql);
        QList<QVariantList> out;
        while (s.step()) {
            QVariantList row;
            for (int i = 0; i < s.columnCount(); ++i)
                row << s.value(i);
            out << row;
        }
        return out;
    }
    QVariant scalar(const QString& sql)
    {
        const auto r = rows(sql);
        return r.isEmpty() || r.first().isEmpty() ? QVariant() : r.first().first();
    }

    // The open catalogue again, now on a file system with `free` bytes left.
    std::unique_ptr<tarnell::test::LimitedDiskSpace> nearlyFull(qint64 free)
    {
        Globals::CatalogConnection.reset();
        auto space = std::make_unique<tarnell::test::LimitedDiskSpace>(dir_.path(), free);
        catalogtest::openShared(path_);
        return space;
    }

    // A disk row as an older scan left it.
    void addDisk(qint32 nID, qint32 serial, const QString& title)
    {
        db().prepare(QStringLiteral("INSERT INTO CDS (nID, SerialNO, Title, DiskType, CatID, Added) "
                                    "VALUES (?, ?, ?, 'HARDDISK', 1, '2001-02-03 04:05:06')"))
            .bindAll(nID, serial, title)
            .run();
    }

    QTemporaryDir dir_;
    QString path_;
};

} // namespace scantest
