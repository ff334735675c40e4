// The automation library's C interface on a catalogue of 1,000,000 files:
// listing every file of every disk (disks, their folders, each folder's files,
// and all nine values of each file read through the handles) against a bare
// SELECT of the same rows and columns through SQLite's C API, in the same run,
// and beside the bare SELECT that gives the same listing in the walk's order
// (disk, folder, name). Lines between show what parts of the difference cost
// by themselves: the texts copied out as the interface hands them, one query
// per folder, and the library's own reads (runs of folders per statement)
// without anything else.
// Times are processor time of the measuring thread, the best of three rounds.
//   bench_automation [files] [disks] [files per folder]

#include "app/catalogue/schema.h"
#include "platform/db/database.h"

#include <TarnellAutomation/tarnellautomation_c.h>

#include <QElapsedTimer>
#include <QTemporaryDir>

#include <sqlite3.h>

#include <algorithm>
#include <ctime>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <limits>
#include <string>
#include <vector>

namespace {

// Time of this thread on the processor: what the work costs, however busy
// the machine is with other things.
double cpuMs()
{
    timespec t {};
    clock_gettime(CLOCK_THREAD_CPUTIME_ID, &t);
    return t.tv_sec * 1e3 + t.tv_nsec / 1e6;
}

void fill(const QString& path, int files, int disks, int perFolder)
{
    tarnell::catalogue::schema::writeTemplate(path);
    tarnell::db::Connection db;
    db.open(path, tarnell::db::Access::ReadWrite);
    tarnell::db::Transaction t(db);
    auto disk = db.prepare(QStringLiteral("INSERT INTO CDS (nID, SerialNO, Title, DiskType, CatID, TotalSize, ItemsCount, "
                                          "Added) VALUES (?, ?, ?, 'CD-ROM', 1, 0, ?, '2020-01-02 03:04:05')"));
    auto folder = db.prepare(QStringLiteral("INSERT INTO PATHS (SerialNO, Filename, Path, ISFolder, ParentID, RootID, "
                                            "HasChilds) VALUES (?, '', ?, -1, ?, ?, 0)"));
    auto file = db.prepare(QStringLiteral("INSERT INTO PATHS (SerialNO, Filename, Path, ISFolder, ParentID, RootID, SIZE, "
                                          "EXT, CreatedDate, ModifiedDate, FileVersion, Note, Keywords) VALUES (?, ?, ?, 0, "
                                          "0, ?, ?, 'mp3', '2021-05-06 07:08:09', '2022-05-06 07:08:09', ?, ?, ?)"));
    const int perDisk = files / disks;
    int n = 0;
    for (int d = 1; d <= disks; ++d) {
        const int serial = 1000 + d;
        const int count = d == disks ? files - perDisk * (disks - 1) : perDisk;
        disk.bindAll(d, serial, QStringLiteral("Disk %1").arg(d), count).run();
        disk.reset();
        folder.bindAll(serial, QStringLiteral("\\"), -1, 0).run();
        folder.reset();
        for (int made = 0, id = 1; made < count; ++id) {
            const QString p = QStringLiteral("\\Artist %1\\Album %2\\").arg(id / 10).arg(id % 10);
            folder.bindAll(serial, p, 0, id).run();
            folder.reset();
            for (int i = 0; i < perFolder && made < count; ++i, ++made, ++n) {
                file.bindAll(serial, QStringLiteral("%1 - Track title number %1.mp3").arg(i + 1, 2, 10, QLatin1Char('0')),
                             p, id, double(1000 + n * 37 % 10000000),
                             n % 3 == 0 ? QVariant(QStringLiteral("1.0.%1").arg(n % 50)) : QVariant(),
                             n % 10 == 0 ? QVariant(QStringLiteral("Artist - Title\r\nBitrate: 192 kbps")) : QVariant(),
                             n % 4 == 0 ? QVariant(QStringLiteral("rock live")) : QVariant())
                    .run();
                file.reset();
            }
        }
    }
    t.commit();
}

// One row's nine values read as a caller would (the size as a number, the
// rest as texts), from the column first on; what they add up to keeps the
// reads from being optimised away.
qint64 readValues(sqlite3_stmt* st, int first)
{
    qint64 sink = 0;
    for (int c = first; c < first + 9; ++c) {
        if (c == first + 3)
            sink += qint64(sqlite3_column_double(st, c));
        else if (const unsigned char* s = sqlite3_column_text(st, c))
            sink += s[0] + sqlite3_column_bytes(st, c);
    }
    return sink;
}

// One row's texts handed out the way the C interface hands them (a copy the
// caller frees), the size as a number and the dates looked at.
qint64 copyValues(sqlite3_stmt* st)
{
    qint64 sink = 0;
    for (int c = 0; c < 9; ++c) {
        if (c == 3) {
            sink += qint64(sqlite3_column_double(st, c));
        } else if (c == 4 || c == 5) {
            if (const unsigned char* s = sqlite3_column_text(st, c))
                sink += s[0];
        } else {
            const auto* s = reinterpret_cast<const char*>(sqlite3_column_text(st, c));
            const int n = s ? sqlite3_column_bytes(st, c) : 0;
            auto* copy = static_cast<char*>(std::malloc(std::size_t(n) + 1));
            if (n)
                std::memcpy(copy, s, std::size_t(n));
            copy[n] = '\0';
            sink += copy[0];
            std::free(copy);
        }
    }
    return sink;
}

qint64 readAllValues(sqlite3_stmt* st) { return readValues(st, 0); }

// The processor time of read(db, sink, rows) on its own read-only connection.
template <typename Read>
double timedRead(const QString& path, qint64& rows, Read read)
{
    sqlite3* db = nullptr;
    sqlite3_open_v2(path.toUtf8().constData(), &db, SQLITE_OPEN_READONLY, nullptr);
    const double start = cpuMs();
    qint64 sink = 0;
    rows = 0;
    read(db, sink, rows);
    const double ms = cpuMs() - start;
    sqlite3_close(db);
    return sink >= 0 ? ms : 0;
}

// The same rows and columns, read as plainly as SQLite gives them: in the
// order they are stored, or in the order asked for; each row read by readRow.
double bareSelect(const QString& path, qint64& rows, const char* orderBy = nullptr,
                  qint64 (*readRow)(sqlite3_stmt*) = readAllValues)
{
    return timedRead(path, rows, [&](sqlite3* db, qint64& sink, qint64& count) {
        const std::string sql = std::string("SELECT Filename, Path, FileVersion, SIZE, CreatedDate, ModifiedDate, "
                                            "Note, TRACKINFO, Keywords FROM PATHS WHERE ISFolder = 0")
            + (orderBy ? std::string(" ORDER BY ") + orderBy : std::string());
        sqlite3_stmt* st = nullptr;
        sqlite3_prepare_v2(db, sql.c_str(), -1, &st, nullptr);
        while (sqlite3_step(st) == SQLITE_ROW) {
            ++count;
            sink += readRow(st);
        }
        sqlite3_finalize(st);
    });
}

// The walk the per-folder reads share: every disk by number, its folder
// numbers in order, and perDisk stepping through the files statement.
template <typename PerDisk>
void walkDisks(sqlite3* db, const char* filesSql, PerDisk perDisk)
{
    sqlite3_stmt *disks = nullptr, *folders = nullptr, *files = nullptr;
    sqlite3_prepare_v2(db, "SELECT SerialNO FROM CDS ORDER BY nID", -1, &disks, nullptr);
    sqlite3_prepare_v2(db, "SELECT RootID FROM PATHS WHERE SerialNO = ? AND ISFolder = -1 ORDER BY +RootID", -1,
                       &folders, nullptr);
    sqlite3_prepare_v2(db, filesSql, -1, &files, nullptr);
    std::vector<int> serials, roots;
    while (sqlite3_step(disks) == SQLITE_ROW)
        serials.push_back(sqlite3_column_int(disks, 0));
    for (const int serial : serials) {
        roots.clear();
        sqlite3_bind_int(folders, 1, serial);
        while (sqlite3_step(folders) == SQLITE_ROW)
            roots.push_back(sqlite3_column_int(folders, 0));
        sqlite3_reset(folders);
        perDisk(serial, roots, files);
    }
    sqlite3_finalize(disks);
    sqlite3_finalize(folders);
    sqlite3_finalize(files);
}

// The reads the library makes (the folders of each disk, then the files of
// runs of folders in folder order, a few thousand rows per statement) straight
// through SQLite's C API, without putting each folder in name order.
double batchedSelect(const QString& path, qint64& rows)
{
    return timedRead(path, rows, [](sqlite3* db, qint64& sink, qint64& count) {
        walkDisks(db,
                  "SELECT RootID, Filename, Path, FileVersion, SIZE, CreatedDate, ModifiedDate, Note, TRACKINFO, "
                  "Keywords FROM PATHS WHERE SerialNO = ? AND +ISFolder = 0 AND RootID >= ? ORDER BY RootID",
                  [&](int serial, const std::vector<int>& roots, sqlite3_stmt* files) {
                      qint64 covered = -1;
                      for (const int root : roots) {
                          if (root <= covered)
                              continue;
                          covered = std::numeric_limits<qint64>::max();
                          sqlite3_bind_int(files, 1, serial);
                          sqlite3_bind_int(files, 2, root);
                          int taken = 0, current = -1;
                          while (sqlite3_step(files) == SQLITE_ROW) {
                              const int r = sqlite3_column_int(files, 0);
                              if (r != current) {
                                  if (taken >= 4096) {
                                      covered = r - 1;
                                      break;
                                  }
                                  current = r;
                              }
                              ++taken;
                              ++count;
                              sink += readValues(files, 1);
                          }
                          sqlite3_reset(files);
                      }
                  });
    });
}

// The same walk as the library's before it read ahead (folders of each disk,
// then one query per folder in name order) straight through SQLite's C API:
// what one query per folder costs by itself.
double perFolderSelect(const QString& path, qint64& rows)
{
    return timedRead(path, rows, [](sqlite3* db, qint64& sink, qint64& count) {
        walkDisks(db,
                  "SELECT Filename, Path, FileVersion, SIZE, CreatedDate, ModifiedDate, Note, TRACKINFO, Keywords "
                  "FROM PATHS WHERE SerialNO = ? AND +ISFolder = 0 AND RootID = ? ORDER BY RootID, Filename",
                  [&](int serial, const std::vector<int>& roots, sqlite3_stmt* files) {
                      for (const int root : roots) {
                          sqlite3_bind_int(files, 1, serial);
                          sqlite3_bind_int(files, 2, root);
                          while (sqlite3_step(files) == SQLITE_ROW) {
                              ++count;
                              sink += readValues(files, 0);
                          }
                          sqlite3_reset(files);
                      }
                  });
    });
}

// Every file of every disk through the C interface.
double listThroughLibrary(const QString& path, qint64& rows)
{
    const double start = cpuMs();
    TarnellData* data = nullptr;
    tarnell_data_new(&data);
    tarnell_data_set_database_path(data, path.toUtf8().constData());
    if (tarnell_data_open_database(data) != 0) {
        std::fprintf(stderr, "%s\n", tarnell_last_error());
        std::exit(1);
    }
    qint64 sink = 0;
    rows = 0;
    TarnellDiskList* list = nullptr;
    tarnell_data_get_disk_list(data, &list, nullptr);
    int32_t disks = 0;
    tarnell_disklist_count(list, &disks);
    const auto text = [&](int32_t (*get)(const TarnellFile*, char**), const TarnellFile* f) {
        char* s = nullptr;
        get(f, &s);
        sink += s[0];
        tarnell_free(s);
    };
    for (int32_t d = 0; d < disks; ++d) {
        TarnellDisk* disk = nullptr;
        tarnell_disklist_item(list, d, &disk);
        TarnellFolders* folders = nullptr;
        tarnell_disk_get_folders(disk, &folders);
        int32_t folderCount = 0;
        tarnell_folders_count(folders, &folderCount);
        for (int32_t i = 0; i < folderCount; ++i) {
            TarnellFolder* folder = nullptr;
            tarnell_folders_item(folders, i, &folder);
            TarnellFiles* files = nullptr;
            if (tarnell_folder_get_files(folder, &files) != 0) {
                std::fprintf(stderr, "%s\n", tarnell_last_error());
                std::exit(1);
            }
            int32_t fileCount = 0;
            tarnell_files_count(files, &fileCount);
            for (int32_t k = 0; k < fileCount; ++k, ++rows) {
                TarnellFile* file = nullptr;
                tarnell_files_item(files, k, &file);
                double v = 0;
                text(tarnell_file_get_file_name, file);
                text(tarnell_file_get_path, file);
                text(tarnell_file_get_file_version, file);
                tarnell_file_get_size(file, &v);
                sink += qint64(v);
                tarnell_file_get_created_date(file, &v);
                sink += qint64(v);
                tarnell_file_get_modified_date(file, &v);
                sink += qint64(v);
                text(tarnell_file_get_note, file);
                text(tarnell_file_get_track_info, file);
                text(tarnell_file_get_keywords, file);
                tarnell_file_release(file);
            }
            tarnell_files_release(files);
            tarnell_folder_release(folder);
        }
        tarnell_folders_release(folders);
        tarnell_disk_release(disk);
    }
    tarnell_disklist_release(list);
    tarnell_data_release(data);
    const double ms = cpuMs() - start;
    return sink >= 0 ? ms : 0;
}

} // namespace

int main(int argc, char** argv)
{
    const int files = argc > 1 ? std::atoi(argv[1]) : 1000000;
    const int disks = argc > 2 ? std::atoi(argv[2]) : 10;
    const int perFolder = argc > 3 ? std::atoi(argv[3]) : 20;
    QTemporaryDir dir;
    const QString path = dir.filePath(QStringLiteral("bench.kvr"));
    QElapsedTimer made;
    made.start();
    fill(path, files, disks, perFolder);
    std::printf("catalogue: %d files on %d disks, %d files per folder (written in %.1f s)\n", files, disks, perFolder,
                made.nsecsElapsed() / 1e9);

    double bare = 1e300, ordered = 1e300, copied = 1e300, walked = 1e300, batched = 1e300, listed = 1e300;
    qint64 bareRows = 0, orderedRows = 0, copiedRows = 0, walkedRows = 0, batchedRows = 0, listedRows = 0;
    for (int round = 0; round < 3; ++round) {
        bare = std::min(bare, bareSelect(path, bareRows));
        ordered = std::min(ordered, bareSelect(path, orderedRows, "SerialNO, RootID, Filename"));
        copied = std::min(copied, bareSelect(path, copiedRows, nullptr, copyValues));
        walked = std::min(walked, perFolderSelect(path, walkedRows));
        batched = std::min(batched, batchedSelect(path, batchedRows));
        listed = std::min(listed, listThroughLibrary(path, listedRows));
    }
    std::printf("bare SELECT of the files' nine columns:  %8.1f ms (%lld rows)\n", bare, static_cast<long long>(bareRows));
    std::printf("bare SELECT, texts copied out:           %8.1f ms (%lld rows, %.2fx the bare read)\n", copied,
                static_cast<long long>(copiedRows), copied / bare);
    std::printf("one SELECT per folder, in name order:   %8.1f ms (%lld rows, %.2fx the bare read)\n", walked,
                static_cast<long long>(walkedRows), walked / bare);
    std::printf("SELECTs of folder runs, folder order:   %8.1f ms (%lld rows, %.2fx the bare read)\n", batched,
                static_cast<long long>(batchedRows), batched / bare);
    std::printf("bare SELECT by disk, folder and name:   %8.1f ms (%lld rows, %.2fx the bare read)\n", ordered,
                static_cast<long long>(orderedRows), ordered / bare);
    std::printf("every file through the C interface:     %8.1f ms (%lld files, %.2fx the bare read, %.2fx the bare "
                "SELECT in the same order)\n",
                listed, static_cast<long long>(listedRows), listed / bare, listed / ordered);
    return listedRows == bareRows && orderedRows == bareRows && copiedRows == bareRows && batchedRows == bareRows ? 0 : 1;
}
