/*
 * Gives the search tests a small catalogue with known rows, a fixture that opens it as the shared
 * database, and SQL functions that show how far a statement got. The fixture first removes stored
 * settings and cached results, then creates and opens a catalogue in its temporary directory and
 * fills it, so a test does not start from what an earlier one left. TestFunctions works apart from
 * the fixture: it registers with SQLite for connections opened later, so it has to exist before
 * the search opens its own.
 */
#pragma once

#include "tests/app/catalogue/catalogtest.h"

#include "app/search/resultcache.h"
#include "platform/db/database.h"
#include "platform/settings/settingsstore.h"

#include <QFile>
#include <QStringList>
#include <QTemporaryDir>
#include <QThread>

#include <gtest/gtest.h>

#include <sqlite3.h>

namespace searchtest {

// A small catalogue to search: four disks (one whose category is missing, one
// without rows), their folders and files, and a row whose disk is gone.
inline void fill(tarnell::db::Connection& db)
{
    // Tests count these rows, so a row added here can change what they expect. A search for mp3,
    // for instance, finds four files, because orphan.mp3 has no disk. The sizes include 0, NULL,
    // -1 and 5000000000, which does not fit into 32 bits, and one serial number is negative.
    db.exec(QStringLiteral(
        "INSERT INTO CATEGORIES (CatID, CATEGORY) VALUES (2, 'Music');"
        "INSERT INTO CDS (nID, SerialNO, Title, Description, DiskType, CatID, ISAUDIODISC) VALUES"
        " (1, 1001, 'Holiday Photos', 'Summer holiday 2003', 'CD-ROM', 1, NULL),"
        " (7, -5, 'Backup', NULL, 'HARDDISK', 2, NULL),"
        " (12, 3003, 'Best of Jazz', NULL, 'audiodisc', 99, 1),"
        " (13, 4004, 'Empty disk', NULL, 'floppydisk', 1, NULL);"
        "INSERT INTO PATHS (SerialNO, Filename, Path, ISFolder, ParentID, RootID, HasChilds, Note, CreatedDate,"
        " ModifiedDate, FileVersion, SIZE, TRACKINFO, Keywords, EXT) VALUES"
        " (1001, '', '\\', -1, -1, 0, -1, NULL, NULL, NULL, NULL, 0, NULL, NULL, NULL),"
        " (1001, '', '\\Photos\\', -1, 0, 1, 0, NULL, NULL, NULL, NULL, 0, NULL, NULL, NULL),"
        " (1001, 'holiday.jpg', '\\Photos\\', 0, 0, 1, 0, NULL, '2003-07-14 18:30:00', '2003-07-14 00:00:00', NULL,"
        "  10240, NULL, NULL, 'jpg'),"
        " (1001, 'beach.JPG', '\\Photos\\', 0, 0, 1, 0, NULL, '2003-07-15 09:05:07', '2003-07-15 09:05:07', NULL,"
        "  9216, NULL, NULL, 'JPG'),"
        " (1001, 'README', '\\', 0, 0, 0, 0, NULL, NULL, NULL, NULL, 0, NULL, NULL, NULL),"
        " (1001, 'live mp3 list.txt', '\\', 0, 0, 0, 0, 'best of live', NULL, NULL, NULL, 3000000, NULL, NULL, 'txt'),"
        " (1001, 'O''Brien.mp3', '\\', 0, 0, 0, 0, NULL, NULL, NULL, NULL, NULL, NULL, NULL, 'mp3'),"
        " (-5, '', '\\', -1, -1, 0, -1, NULL, NULL, NULL, NULL, 0, NULL, NULL, NULL),"
        " (-5, 'setup.exe', '\\', 0, 0, 0, 0, NULL, NULL, NULL, '1.0.22', 2048, NULL, 'rock 1990', 'exe'),"
        " (-5, 'best of 2001.mp3', '\\', 0, 0, 0, 0, NULL, NULL, NULL, NULL, 5000000000, NULL, NULL, 'mp3'),"
        " (-5, 'a.mp3', '\\Music\\', 0, 0, 2, 0, NULL, NULL, NULL, NULL, 4096, NULL, 'rock', 'mp3'),"
        " (-5, 'tab.txt', '\\Backup\\', 0, 0, 3, 0, NULL, NULL, NULL, NULL, 12, NULL, NULL, 'txt'),"
        " (3003, '', '\\', -1, -1, 0, -1, NULL, NULL, NULL, NULL, 0, NULL, NULL, NULL),"
        " (3003, 'TRACK01.cda', '\\', 0, 0, 0, 0, NULL, NULL, NULL, NULL, -1, 'So What', NULL, 'cda'),"
        " (3003, 'TRACK02.cda', '\\', 0, 0, 0, 0, NULL, NULL, NULL, NULL, -1, 'Blue in Green', NULL, 'cda'),"
        " (9999, 'orphan.mp3', '\\', 0, 0, 0, 0, NULL, NULL, NULL, NULL, 1, NULL, NULL, 'mp3');"));
}

// A fixture catalogue opened as the program's shared one, with clean settings
// and no result cache.
struct Catalogue : ::testing::Test {
    QTemporaryDir dir;
    void SetUp() override
    {
        // The window reads both files when it opens, so leftovers would change its criteria,
        // layout or list.
        QFile::remove(tarnell::SettingsStore::forApp().filePath());
        QFile::remove(ResultCache::path());
        catalogtest::openShared(catalogtest::newCatalogue(dir));
        fill(catalogtest::db());
    }
    void TearDown() override { catalogtest::resetShared(); }
};

// Functions every connection opened while it lives gets (the search opens a
// connection of its own): tally() counts its calls and gives 1, pause(ms)
// sleeps and gives 0 (a constant, so a condition on it and other constants is
// asked once, before any row).
struct TestFunctions {
    static inline int tallied = 0;
    // SQLite calls this for each new connection while it is registered; a result other than
    // SQLITE_OK makes opening that connection fail.
    static int add(sqlite3* db, const char**, const sqlite3_api_routines*)
    {
        // Registered without SQLITE_DETERMINISTIC, so SQLite does not treat the call as a constant
        // to be computed once.
        const int rc = sqlite3_create_function_v2(
            db, "tally", 0, SQLITE_UTF8, nullptr,
            [](sqlite3_context* ctx, int, sqlite3_value**) {
                ++tallied;
                sqlite3_result_int(ctx, 1);
            },
            nullptr, nullptr, nullptr);
        return rc != SQLITE_OK ? rc
                               : sqlite3_create_function_v2(
                                     db, "pause", 1, SQLITE_UTF8 | SQLITE_DETERMINISTIC, nullptr,
                                     [](sqlite3_context* ctx, int, sqlite3_value** argv) {
                                         QThread::msleep(static_cast<unsigned long>(sqlite3_value_int(argv[0])));
                                         sqlite3_result_int(ctx, 0);
                                     },
                                     nullptr, nullptr, nullptr);
    }
    TestFunctions()
    {
        tallied = 0;
        // SQLite expects a pointer to a function without parameters, hence the cast. The
        // destructor must pass the same pointer to find the entry again.
        sqlite3_auto_extension(reinterpret_cast<void (*)()>(&TestFunctions::add));
    }
    ~TestFunctions() { sqlite3_cancel_auto_extension(reinterpret_cast<void (*)()>(&TestFunctions::add)); }
    // The destructor of a copy would cancel the registration while the first object still relies
    // on it.
    TestFunctions(const TestFunctions&) = delete;
    TestFunctions& operator=(const TestFunctions&) = delete;
};

} // namespace searchtest
