// The C interface: results and the thread's last error, handles, texts and buffers.

#include "tests/automation/support.h"
#include "tests/support/everytextcolumn.h"

#include "app/shared/displaytext.h"
#include "tests/support/localescope.h"

#include <TarnellAutomation/tarnellautomation_c.h>

#include <QLocale>

#include <cstring>
#include <thread>

using namespace tarnell::test::automation;

namespace {

// A text the library handed out, freed by the library.
QString take(char* text)
{
    // The text is copied before the buffer is freed, so the result outlives it. fromUtf8 gets no
    // length and stops at the first zero byte.
    const QString out = QString::fromUtf8(text);
    tarnell_free(text);
    return out;
}

// Holds one handle for the length of a test; the destructor also runs when an ASSERT leaves the
// test early. The constructor uses EXPECT because ASSERT returns from its function, which a
// constructor cannot do. Do not copy it: both copies would release the same handle.
struct Data {
    TarnellData* handle = nullptr;
    Data() { EXPECT_EQ(tarnell_data_new(&handle), 0); }
    ~Data() { tarnell_data_release(handle); }
};

} // namespace

using CApi = Catalogues;

// A failing call returns its error number and also leaves number and text for the thread. The
// steps build on each other: a success in between must not wipe the text of the failure before it.
TEST_F(CApi, ErrorsAreResultsWithTheThreadsLastText)
{
    Data data;
    EXPECT_EQ(tarnell_data_open_database(data.handle), 10);
    EXPECT_STREQ(tarnell_last_error(), "Please specify database path.");
    EXPECT_EQ(tarnell_last_error_number(), 10);

    tarnell_data_set_database_path(data.handle, locked.toUtf8().constData());
    // The path now names the catalogue with a user password, but none has been set on the handle,
    // so the open is refused with its own error number.
    EXPECT_EQ(tarnell_data_open_database(data.handle), TarnellAutomation::kErrWrongPassword);
    EXPECT_STREQ(tarnell_last_error(), "Not a valid password.");
    tarnell_data_set_database_password(data.handle, kPassword.toUtf8().constData());
    EXPECT_EQ(tarnell_data_open_database(data.handle), 0);
    EXPECT_STREQ(tarnell_last_error(), "Not a valid password.") << "kept until the next failure";

    char* text = nullptr;
    // SetUp clears filters for the class numbers 0 to 2, so 3 is the first one out of range. The
    // call fails with 9 and text keeps its null.
    EXPECT_EQ(tarnell_data_get_filter(data.handle, 3, &text), 9);
    EXPECT_EQ(text, nullptr);
    EXPECT_STREQ(tarnell_last_error(), "Subscript out of range");

    // Another thread's failures are its own.
    std::thread([] {
        // A new thread starts with an empty last error, although the main thread has just failed
        // three times.
        EXPECT_STREQ(tarnell_last_error(), "");
        // With both arguments null the answer is 5, and with only the handle null it is 91, so the
        // missing result pointer is reported ahead of the missing handle.
        EXPECT_EQ(tarnell_data_disk_count(nullptr, nullptr), 5);
        TarnellData* none = nullptr;
        int32_t count = 0;
        EXPECT_EQ(tarnell_data_disk_count(none, &count), 91);
    }).join();
    // Checked after the join, so the other thread's 5 and 91 have certainly happened and still
    // left this thread's text alone.
    EXPECT_STREQ(tarnell_last_error(), "Subscript out of range");

    EXPECT_EQ(tarnell_data_close_database(data.handle), 0);
    // 0x1 is never dereferenced. It is there so that the null check below proves the failing call
    // wrote the result pointer, which a null start value could not show.
    TarnellDisk* disk = reinterpret_cast<TarnellDisk*>(0x1);
    EXPECT_EQ(tarnell_data_get_disk(data.handle, 1, &disk), 1);
    EXPECT_EQ(disk, nullptr);
    EXPECT_EQ(QString::fromUtf8(tarnell_last_error()), kNoConnection);
    // Starts at 1, so the 0 below must come from the call. Asking a closed database whether it is
    // open is a success, not an error.
    int open = 1;
    EXPECT_EQ(tarnell_data_is_open(data.handle, &open), 0);
    EXPECT_EQ(open, 0);
}

// Goes down one level at a time and releases each parent handle as soon as its child is fetched.
// Every later read therefore also checks that a child handle works without its parent.
TEST_F(CApi, WalksDisksFoldersFilesAndAttachments)
{
    Data data;
    tarnell_data_set_database_path(data.handle, plain.toUtf8().constData());
    ASSERT_EQ(tarnell_data_open_database(data.handle), 0);
    // Only disk 2 has a title starting with H. The filter belongs to the thread, not to this
    // handle, and stays set until the next SetUp clears it.
    ASSERT_EQ(tarnell_data_set_filter(data.handle, TARNELL_CLS_DISK, "Title LIKE 'H%'"), 0);
    int32_t count = 0;
    EXPECT_EQ(tarnell_data_disk_count(data.handle, &count), 0);
    EXPECT_EQ(count, 1);

    TarnellDiskList* list = nullptr;
    // The list reports its last index, not its length: one disk gives 0. The start value 99 shows
    // that the call wrote it.
    int32_t last = 99;
    ASSERT_EQ(tarnell_data_get_disk_list(data.handle, &list, &last), 0);
    EXPECT_EQ(last, 0);
    TarnellDisk* disk = nullptr;
    EXPECT_EQ(tarnell_disklist_item(list, 1, &disk), 9);
    EXPECT_EQ(disk, nullptr);
    ASSERT_EQ(tarnell_disklist_item(list, 0, &disk), 0);
    tarnell_disklist_release(list);

    char* text = nullptr;
    ASSERT_EQ(tarnell_disk_get_title(disk, &text), 0);
    EXPECT_EQ(take(text), QStringLiteral("Holiday Ünïcødé ✓")) << "UTF-8 out";
    double added = 0;
    tarnell_disk_get_added(disk, &added);
    // Dates come out as day numbers counted from 1899-12-30: 44230 is 3 February 2021 and .5 is
    // noon.
    EXPECT_DOUBLE_EQ(added, 44230.5);
    int audio = 0;
    tarnell_disk_get_is_audio_disc(disk, &audio);
    EXPECT_EQ(audio, 1);
    ASSERT_EQ(tarnell_disk_set_title(disk, "Ärger"), 0);
    tarnell_disk_get_title(disk, &text);
    EXPECT_EQ(take(text), QStringLiteral("Ärger")) << "UTF-8 in";

    TarnellAttachment* attachment = nullptr;
    ASSERT_EQ(tarnell_disk_get_attachment(disk, &attachment), 0);
    unsigned char* bytes = nullptr;
    int64_t size = 0;
    int has = 0;
    ASSERT_EQ(tarnell_attachment_get_data(attachment, &bytes, &size, &has), 0);
    // The length is passed along because the attachment holds NUL bytes, and a zero-terminated
    // read would stop at the first one.
    EXPECT_EQ(QByteArray(reinterpret_cast<const char*>(bytes), size), notesBytes());
    EXPECT_EQ(has, 1);
    tarnell_free(bytes);
    int32_t length = 0;
    tarnell_attachment_get_size(attachment, &length);
    EXPECT_EQ(length, notesBytes().size());
    tarnell_attachment_get_mime_type(attachment, &text);
    EXPECT_EQ(take(text), QStringLiteral("text/plain"));
    tarnell_attachment_release(attachment);

    TarnellFolders* folders = nullptr;
    ASSERT_EQ(tarnell_disk_get_folders(disk, &folders), 0);
    tarnell_disk_release(disk); // the folders handle keeps what it holds
    int32_t folderCount = 0;
    tarnell_folders_count(folders, &folderCount);
    EXPECT_EQ(folderCount, 2);
    TarnellFolder* pics = nullptr;
    ASSERT_EQ(tarnell_folders_item(folders, 1, &pics), 0);
    tarnell_folders_release(folders);
    tarnell_folder_get_path(pics, &text);
    EXPECT_EQ(take(text), QStringLiteral("\\Pics\\"));
    TarnellFiles* files = nullptr;
    ASSERT_EQ(tarnell_folder_get_files(pics, &files), 0);
    tarnell_folder_release(pics);
    TarnellFile* file = nullptr;
    ASSERT_EQ(tarnell_files_item(files, 0, &file), 0);
    tarnell_file_get_file_name(file, &text);
    EXPECT_EQ(take(text), QStringLiteral("beach.jpg"));
    double fileSize = 0;
    tarnell_file_get_size(file, &fileSize);
    EXPECT_DOUBLE_EQ(fileSize, 2048);
    tarnell_file_release(file);

    ASSERT_EQ(tarnell_files_clear(files), 0);
    // After a clear, index 0 still succeeds but hands out null, while index 1 fails with 9. A
    // result of 0 alone does not promise a file here, so a caller has to check the pointer too.
    file = reinterpret_cast<TarnellFile*>(0x1);
    EXPECT_EQ(tarnell_files_item(files, 0, &file), 0);
    EXPECT_EQ(file, nullptr) << "the empty slot after a clear";
    EXPECT_EQ(tarnell_files_item(files, 1, &file), 9);
    tarnell_files_release(files);
}

// A script's condition written with a date as the program's lists show it
// finds that date: Format's named dates and "c" give the lists' texts in every
// locale (12-hour clocks, day periods, the locale's own digits and marks).
TEST_F(CApi, FormatsNamedDatesAreTheTextsTheListsShowInEveryLocale)
{
    Data data;
    tarnell_data_set_database_path(data.handle, plain.toUtf8().constData());
    ASSERT_EQ(tarnell_data_open_database(data.handle), 0);
    // The times include noon and midnight, where a 12-hour clock shows 12 rather than 0, and one
    // evening hour that needs its day period.
    const struct {
        int disk;
        const char* column;
        QDate date;
        QTime time;
    } values[] = {
        {1, "Added", QDate(2020, 5, 6), QTime(7, 8, 9)},
        {2, "Added", QDate(2021, 2, 3), QTime(12, 0)},
        {2, "LOANDATE", QDate(2021, 3, 1), QTime(18, 0)},
        {2, "RETURNDATE", QDate(2021, 4, 1), QTime(0, 0)},
    };
    // Doubles any quote mark inside the text, so a date text such as 5 o'clock becomes '5
    // o''clock' and does not end the SQL string early.
    const auto quoted = [](QString text) { return QLatin1Char('\'') + text.replace(QLatin1Char('\''), QStringLiteral("''")) + QLatin1Char('\''); };
    const QList<QLocale> locales = QLocale::matchingLocales(QLocale::AnyLanguage, QLocale::AnyScript, QLocale::AnyTerritory);
    // Guards against a Qt build with few locales, where the loop would pass after checking next to
    // nothing.
    ASSERT_GT(locales.size(), 100);
    for (const QLocale& locale : locales) {
        // Lives to the end of the loop body, so the expected texts and the filter's Format calls
        // are made under the same locale.
        tarnell::test::LocaleScope scope{locale};
        QStringList conditions;
        for (const auto& v : values) {
            const QString column = QString::fromLatin1(v.column);
            const QString shown = DisplayText::generalDate(v.date, v.time);
            // One arg call with all the texts replaces the placeholders in a single pass, so a
            // percent sign in a locale's text is not taken for another placeholder. %3 stands
            // twice because 'General Date' and 'c' must give the same text.
            conditions << QStringLiteral("(nID = %1 AND Format(%2, 'General Date') = %3 AND Format(%2, 'c') = %3"
                                         " AND Format(%2, 'Short Date') = %4 AND Format(%2, 'Long Time') = %5)")
                              .arg(QString::number(v.disk), column, quoted(shown), quoted(DisplayText::shortDate(v.date)),
                                   quoted(DisplayText::longTime(v.time)));
        }
        // Disk 1 by its one date, disk 2 only by all three.
        const QString filter = conditions[0] + QStringLiteral(" OR (") + conditions.mid(1).join(QStringLiteral(" AND "))
            + QLatin1Char(')');
        ASSERT_EQ(tarnell_data_set_filter(data.handle, TARNELL_CLS_DISK, filter.toUtf8().constData()), 0);
        int32_t count = 0;
        ASSERT_EQ(tarnell_data_disk_count(data.handle, &count), 0) << tarnell_last_error();
        // Disks 1 and 2 each satisfy one side of the OR, so 2 means all four dates matched. One
        // wrong format for any date drops its disk and lowers the count.
        EXPECT_EQ(count, 2) << locale.name().toStdString() << " (" << locale.bcp47Name().toStdString()
                            << "): " << filter.toStdString();
    }
}

// Each file is read as stored, then changed, and the walk goes on to the next one. The following
// reads thus also show that set values stay with their own file and do not leak into its
// neighbours.
TEST_F(CApi, FileTextsOfAWalkComeOutAsStoredUntilSet)
{
    addWalkDisks(plain);
    Data data;
    tarnell_data_set_database_path(data.handle, plain.toUtf8().constData());
    ASSERT_EQ(tarnell_data_open_database(data.handle), 0);
    TarnellDisk* disk = nullptr;
    // 10 is the disk's number. Its serial is 7001, which is what walkFileCount takes below.
    ASSERT_EQ(tarnell_data_get_disk(data.handle, 10, &disk), 0);
    TarnellFolders* folders = nullptr;
    ASSERT_EQ(tarnell_disk_get_folders(disk, &folders), 0);
    tarnell_disk_release(disk);
    char* text = nullptr;
    // Folder 5's second file has a name beyond ASCII; folder 0 is the root.
    for (const int32_t root : {0, 4, 5, 6, 20, 21}) {
        TarnellFolder* folder = nullptr;
        // The folder's number serves as its index, which works because this disk's folders run
        // from 0 to 69 without a gap and are listed in that order.
        ASSERT_EQ(tarnell_folders_item(folders, root, &folder), 0);
        TarnellFiles* files = nullptr;
        ASSERT_EQ(tarnell_folder_get_files(folder, &files), 0);
        tarnell_folder_release(folder);
        int32_t count = 0;
        tarnell_files_count(files, &count);
        ASSERT_EQ(count, walkFileCount(7001, root));
        for (int32_t k = 0; k < count; ++k) {
            TarnellFile* file = nullptr;
            ASSERT_EQ(tarnell_files_item(files, k, &file), 0);
            ASSERT_EQ(tarnell_file_get_file_name(file, &text), 0);
            // The fixture writes each folder's files last to first, so finding walkFileName(root,
            // k) at index k shows that the files are listed by name and not in the order they were
            // stored.
            EXPECT_EQ(take(text), walkFileName(root, k)) << root << "/" << k;
            tarnell_file_get_path(file, &text);
            EXPECT_EQ(take(text), walkFolderPath(root));
            tarnell_file_get_note(file, &text);
            EXPECT_EQ(take(text), walkNote(root, k).isNull() ? QStringLiteral("") : walkNote(root, k));
            tarnell_file_get_track_info(file, &text);
            EXPECT_EQ(take(text), QStringLiteral("")) << "an empty column";
            // C3 A4 are the UTF-8 bytes of U+00E4, compared below. The dot ends the second escape;
            // a hex digit directly after A4 would be read as part of it.
            ASSERT_EQ(tarnell_file_set_file_name(file, "Gesetzt \xC3\xA4.dat"), 0);
            ASSERT_EQ(tarnell_file_set_path(file, "\\set\\"), 0);
            tarnell_file_get_file_name(file, &text);
            EXPECT_EQ(take(text), QStringLiteral("Gesetzt \u00e4.dat")) << "a set value wins over the stored one";
            tarnell_file_get_path(file, &text);
            EXPECT_EQ(take(text), QStringLiteral("\\set\\"));
            tarnell_file_release(file);
        }
        tarnell_files_release(files);
    }
    tarnell_folders_release(folders);
}

// Texts leave the C interface zero-terminated: a stored U+0000 ends them there,
// for ASCII texts handed out as stored and for converted ones alike; the C++
// interface keeps the whole text.
TEST_F(CApi, AStoredZeroEndsATextThatComesOut)
{
    exec(plain, QStringLiteral("UPDATE CDS SET Title = 'Blue' || char(0) || ' Train' WHERE nID = 1"));
    // Note is plain ASCII and Keywords is not, so the two columns cover texts handed out as stored
    // and texts that are converted first.
    exec(plain, QStringLiteral("UPDATE PATHS SET Note = 'vor ' || char(0) || 'nach', Keywords = 'ä' || char(0) || 'b' "
                               "WHERE SerialNO = 2222 AND Filename = 'beach.jpg'"));
    Data data;
    tarnell_data_set_database_path(data.handle, plain.toUtf8().constData());
    ASSERT_EQ(tarnell_data_open_database(data.handle), 0);
    TarnellDisk* disk = nullptr;
    ASSERT_EQ(tarnell_data_get_disk(data.handle, 1, &disk), 0);
    char* text = nullptr;
    ASSERT_EQ(tarnell_disk_get_title(disk, &text), 0);
    // Measured on the raw buffer: the stored title has 11 characters, and the zero after "Blue"
    // leaves 4.
    EXPECT_EQ(std::strlen(text), 4u);
    EXPECT_EQ(take(text), QStringLiteral("Blue"));
    tarnell_disk_release(disk);
    ASSERT_EQ(tarnell_data_get_disk(data.handle, 2, &disk), 0);
    TarnellFolders* folders = nullptr;
    ASSERT_EQ(tarnell_disk_get_folders(disk, &folders), 0);
    tarnell_disk_release(disk);
    TarnellFolder* pics = nullptr;
    ASSERT_EQ(tarnell_folders_item(folders, 1, &pics), 0);
    tarnell_folders_release(folders);
    TarnellFiles* files = nullptr;
    ASSERT_EQ(tarnell_folder_get_files(pics, &files), 0);
    tarnell_folder_release(pics);
    TarnellFile* file = nullptr;
    ASSERT_EQ(tarnell_files_item(files, 0, &file), 0);
    tarnell_files_release(files);
    ASSERT_EQ(tarnell_file_get_note(file, &text), 0);
    EXPECT_EQ(take(text), QStringLiteral("vor "));
    ASSERT_EQ(tarnell_file_get_keywords(file, &text), 0);
    EXPECT_EQ(take(text), QStringLiteral("\u00e4"));
    tarnell_file_release(file);

    // Reads the same row through the C++ interface while the C handle still has the catalogue
    // open, and expects all 11 characters with the zero in the middle.
    TarnellAutomation::kvrIData entry;
    entry.setDatabasePath(plain);
    ASSERT_TRUE(entry.OpenDatabase());
    EXPECT_EQ(entry.GetDisk(1)->Title(), QStringLiteral("Blue") + QChar(0) + QStringLiteral(" Train"));
}

TEST_F(CApi, AnEmptyAttachmentGivesNoBuffer)
{
    TarnellDisk* disk = nullptr;
    ASSERT_EQ(tarnell_disk_new(&disk), 0);
    TarnellAttachment* attachment = nullptr;
    ASSERT_EQ(tarnell_disk_get_attachment(disk, &attachment), 0);
    // All three results start with values that differ from the expected ones, so each check below
    // proves that the call wrote its result even though there was nothing to return.
    unsigned char* bytes = reinterpret_cast<unsigned char*>(0x1);
    int64_t size = 7;
    int has = 1;
    EXPECT_EQ(tarnell_attachment_get_data(attachment, &bytes, &size, &has), 0);
    EXPECT_EQ(bytes, nullptr);
    EXPECT_EQ(size, 0);
    EXPECT_EQ(has, 0);
    // Null result pointers are refused with 5, as for the disk count, rather than skipped.
    EXPECT_EQ(tarnell_attachment_get_data(attachment, nullptr, &size, nullptr), 5);
    tarnell_attachment_release(attachment);
    EXPECT_EQ(tarnell_disk_set_attachment(disk, nullptr), 0);
    tarnell_disk_release(disk);
    // Releasing a null handle has to be harmless, so that cleanup code need not test for one.
    tarnell_disk_release(nullptr);
}

// A script's filter compares every text column of the catalogue as the
// program does: the same words with their accents typed either way, in either
// case, are one text to "=", IN, DISTINCT and GROUP BY.
TEST_F(CApi, FiltersCompareEveryTextColumnAsTheUserSeesIt)
{
    namespace every = tarnell::test::everytextcolumn;
    QList<every::Column> columns;
    {
        // The inner block ends this writable connection before the catalogue is opened through the
        // C interface, so the filters below run on the finished rows.
        tarnell::db::Connection c;
        c.open(plain, tarnell::db::Access::ReadWrite);
        columns = every::fill(c);
    }
    // An empty or short column list would let the loop below pass without testing much.
    ASSERT_GT(columns.size(), 25);
    Data data;
    tarnell_data_set_database_path(data.handle, plain.toUtf8().constData());
    ASSERT_EQ(tarnell_data_open_database(data.handle), 0);
    // Counted without a filter, since SetUp cleared it. This is the number every column's
    // condition has to reach.
    int32_t all = 0;
    ASSERT_EQ(tarnell_data_disk_count(data.handle, &all), 0);
    ASSERT_GT(all, 0);
    for (const every::Column& column : columns) {
        ASSERT_EQ(tarnell_data_set_filter(data.handle, TARNELL_CLS_DISK, every::condition(column).toUtf8().constData()), 0);
        // Starts at -1, a count no catalogue can have, so a failed call cannot pass with a value
        // left from the column before.
        int32_t count = -1;
        EXPECT_EQ(tarnell_data_disk_count(data.handle, &count), 0) << tarnell_last_error();
        EXPECT_EQ(count, all) << qPrintable(column.table + QLatin1Char('.') + column.name);
    }
}
