#pragma once

// A catalogue with disks and loaners, opened as the program's own, a fixed
// clock, and the locale the run was started with: TARNELL_TEST_LOCALE (for
// example "de_DE") replaces the tests' English one before any date is shown.

#include "app/catalogue/globals.h"
#include "app/loans/loanglobals.h"
#include "app/shared/displaytext.h"
#include "app/shared/shared.h"
#include "tests/app/catalogue/catalogtest.h"
#include "tests/support/scripteddialogs.h"

#include <QLocale>
#include <QTemporaryDir>
#include <QVariant>

#include <gtest/gtest.h>

namespace loanstest {

using catalogtest::db;
using tarnell::dialogs::Answer;
using tarnell::test::ScriptedDialogs;

inline bool german() { return QLocale().language() == QLocale::German; }

// The moment the tests' clock stands at.
inline QDateTime clockTime() { return QDateTime(QDate(2026, 3, 14), QTime(10, 20, 30)); }

class LoansTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        path = catalogtest::newCatalogue(dir);
        catalogtest::openShared(path);
        Loans::Clock = [] { return clockTime(); };
        Loans::Reports = {};
        Globals::SelectedDiskIDs.clear();
        Globals::ListLoanerID = 0;
        Globals::ListDiskID = 0;
        Globals::OpenDialogCount = 0;
        Globals::MainWindow = {};
        Globals::ShowHelp = nullptr;
    }
    void TearDown() override
    {
        EXPECT_EQ(Globals::OpenDialogCount, 0) << "every window gave its count back";
        Loans::Clock = nullptr;
        Loans::Reports = {};
        Globals::MainWindow = {};
        QFile::setPermissions(path, QFileDevice::ReadOwner | QFileDevice::WriteOwner);
        catalogtest::resetShared();
    }

    // A disk row; its serial is 1000 + its number unless given.
    void addDisk(int nID, const QString& title, const QString& diskType = QStringLiteral("CD-ROM"), int serial = 0)
    {
        db().prepare(QStringLiteral("INSERT INTO CDS (nID, SerialNO, Title, DiskType, CatID) VALUES (?, ?, ?, ?, 1)"))
            .bindAll(nID, serial ? serial : 1000 + nID, title, diskType)
            .run();
    }
    // A loaner as the address book stores one; its number.
    qint32 addLoaner(const QString& first, const QVariant& last = QVariant())
    {
        db().prepare(QStringLiteral("INSERT INTO ADDRESSES (FIRSTNAME, LASTNAME) VALUES (?, ?)")).bindAll(first, last).run();
        return qint32(db().lastInsertRowId());
    }
    void lend(int nID, qint32 loaner, const QVariant& loanDate = QVariant(), const QVariant& returnDate = QVariant(),
              const QVariant& note = QVariant())
    {
        db().prepare(QStringLiteral("UPDATE CDS SET LOANERID = ?, LOANDATE = ?, RETURNDATE = ?, LOANERNOTE = ? WHERE nID = ?"))
            .bindAll(loaner, loanDate, returnDate, note, nID)
            .run();
    }
    // One value of the first row of a query (an invalid QVariant for Null or no row).
    QVariant value(const QString& sql, const QVariant& parameter = QVariant()) const
    {
        auto q = db().prepare(sql);
        if (parameter.isValid())
            q.bind(1, parameter);
        return q.step() ? q.value(0) : QVariant();
    }
    int count(const QString& sql) const { return value(sql).toInt(); }
    void makeReadOnly() { QFile::setPermissions(path, QFileDevice::ReadOwner); }

    // A date as the user's locale shows it (short date, the time when it has one).
    static QString shown(const QDate& date, const QTime& time = QTime(0, 0))
    {
        return DisplayText::generalDate(date, time);
    }

    QTemporaryDir dir;
    QString path;
};

} // namespace loanstest
