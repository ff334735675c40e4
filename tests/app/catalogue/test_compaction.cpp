/*
 * Compacts a catalogue file in place through CompactNow and checks the result from outside. The
 * fixture fills a new catalogue, deletes nearly all of its rows again so that there is space to
 * give back, and closes the shared connection before a test starts. CompactNow gets no path and no
 * current password, so both come from the shared Globals state that the fixture and the tests set
 * beforehand. The tests then look at the file's size, bytes, permission bits and password, at the
 * dialogs, and at the wait window, which must be gone once the call returns.
 */
#include "tests/app/catalogue/catalogtest.h"

#include "app/catalogue/frminfo.h"
#include "tests/support/recorders.h"
#include "tests/support/scripteddialogs.h"

#include <QLabel>
#include <QPointer>
#include <QTemporaryDir>

#include <chrono>
#include <thread>

#include <sys/stat.h>

using namespace catalogtest;
using namespace tarnell::catalogue;
using tarnell::test::ScriptedDialogs;

namespace {

struct Compaction : ::testing::Test {
    QTemporaryDir dir;
    QString path = newCatalogue(dir);
    void SetUp() override
    {
        // Some rows to compact away.
        openShared(path);
        // The recursive query counts from 1 to 3000, and each number becomes a row with a Note of
        // 200 characters (100 random bytes as hex). Deleting the serial numbers above 10 frees the
        // space of 2990 rows, which the compaction can win back. Jazz goes in last, and the tests
        // expect to find it as the last category by CatID.
        db().exec(QStringLiteral("CREATE TEMP TABLE n(i); WITH RECURSIVE c(i) AS (SELECT 1 UNION ALL SELECT i + 1 FROM c WHERE i < 3000) "
                                 "INSERT INTO n SELECT i FROM c;"
                                 "INSERT INTO PATHS (SerialNO, Filename, Path, Note) SELECT i, 'file' || i, '\\', hex(randomblob(100)) FROM n;"
                                 "DELETE FROM PATHS WHERE SerialNO > 10;"
                                 "INSERT INTO CATEGORIES (CATEGORY) VALUES ('Jazz')"));
        Globals::CatalogConnection.reset(); // the caller closes the shared connection first
    }
    void TearDown() override { resetShared(); }
    qint64 size() const { return QFileInfo(path).size(); }
    // Opens a connection of its own, which closes on return, so no lock is left behind for a
    // following compaction. The statement is declared after the connection and is therefore
    // destroyed before it.
    QStringList categories(const QString& password)
    {
        auto c = ConnectCatalog(path, password, tarnell::db::Access::ReadOnly);
        tarnell::db::Statement s = c->prepare(QStringLiteral("SELECT CATEGORY FROM CATEGORIES ORDER BY CatID"));
        QStringList out;
        while (s.step())
            out << s.text(0);
        return out;
    }
};

} // namespace

TEST_F(Compaction, ShrinksInPlaceAndKeepsThePassword)
{
    const qint64 before = size();
    QStringList shownDuring;
    // Queued before the call, this runs when CompactNow lets events through, so it sees the wait
    // window in the middle of the work. If no window is loaded at that moment, the list stays
    // empty and the comparison below fails.
    QTimer::singleShot(0, [&] {
        if (frmInfo* info = frmInfo::loaded())
            shownDuring << info->windowTitle() << info->Label1->text() << (info->isVisible() ? "visible" : "hidden");
    });
    EXPECT_TRUE(CompactNow(QString()));
    EXPECT_EQ(shownDuring, (QStringList{QStringLiteral("Compacting database, please wait..."),
                                        QStringLiteral("Compacting database, please wait..."), QStringLiteral("visible")}));
    EXPECT_EQ(frmInfo::loaded(), nullptr);
    EXPECT_LT(size(), before);
    EXPECT_FALSE(DBHasPassword(path)) << "a catalogue without a password stays without";
    EXPECT_EQ(categories(QString()).last(), QStringLiteral("Jazz"));

    // An empty result means success here. The test stops otherwise, since the next compaction
    // needs the file to have the password pw.
    ASSERT_EQ(ChangeDBPassword(path, QString(), QStringLiteral("pw")), QString());
    Globals::PasswordOption = QStringLiteral("pw");
    // The argument is not the file's new password: the file is opened with pw both before and
    // after. It only becomes PasswordOption once the compaction has succeeded.
    EXPECT_TRUE(CompactNow(QStringLiteral("next")));
    EXPECT_EQ(Globals::PasswordOption, QStringLiteral("next")) << "a new password becomes the option after success";
    EXPECT_TRUE(DBHasPassword(path));
    EXPECT_EQ(categories(QStringLiteral("pw")).last(), QStringLiteral("Jazz")) << "the password is kept";
}

TEST_F(Compaction, FailuresAreShownAndLeaveTheFileAlone)
{
    // Reads the file anew at each call, so two results are independent snapshots that can be
    // compared.
    const auto bytes = [&] {
        QFile f(path);
        f.open(QIODevice::ReadOnly);
        return f.readAll();
    };
    const QByteArray before = bytes();
    const QString title = QStringLiteral("Tarnell - Compact Database...");

    // Wrong password: the engine refuses before anything is touched.
    Globals::PasswordOption = QStringLiteral("wrong");
    {
        ScriptedDialogs boxes;
        boxes.answer(tarnell::dialogs::Answer::OK);
        EXPECT_FALSE(CompactNow(QStringLiteral("next")));
        ASSERT_EQ(boxes.shown().size(), 1);
        EXPECT_TRUE(boxes.messages().at(0).startsWith(QStringLiteral("Error compacting database.\n")));
        EXPECT_EQ(boxes.shown().at(0).title, title);
        EXPECT_EQ(boxes.shown().at(0).icon, tarnell::dialogs::Icon::Exclamation);
    }
    // The argument next was not taken over, because the compaction failed.
    EXPECT_EQ(Globals::PasswordOption, QStringLiteral("wrong"));
    EXPECT_EQ(frmInfo::loaded(), nullptr);

    // A write-protected catalogue keeps its protection and its bytes.
    Globals::PasswordOption.clear();
    ASSERT_EQ(::chmod(QFile::encodeName(path).constData(), 0444), 0);
    {
        ScriptedDialogs boxes;
        boxes.answer(tarnell::dialogs::Answer::OK);
        EXPECT_FALSE(CompactNow(QString()));
        EXPECT_EQ(boxes.messages().size(), 1);
    }
    struct stat st {};
    ::stat(QFile::encodeName(path).constData(), &st);
    // st_mode also holds the file type, so the mask leaves the permission bits alone for the
    // comparison.
    EXPECT_EQ(st.st_mode & 0777, 0444u);
    EXPECT_EQ(bytes(), before);
}

// The engine compacts off the window's thread: while it waits for another
// program that still reads the catalogue, the window's thread goes on and the
// wait window repaints; here it lets that reader go, as it could not while the
// compaction held it, and the compaction then succeeds.
TEST_F(Compaction, TheWaitWindowRepaintsWhileTheEngineCompacts)
{
    const qint64 before = size();
    auto reader = ConnectCatalog(path, QString(), tarnell::db::Access::ReadOnly);
    // BEGIN alone takes no lock in SQLite. The SELECT starts the read transaction, which then
    // lasts until the COMMIT and is what the compaction has to wait for.
    reader->exec(QStringLiteral("BEGIN; SELECT count(*) FROM CATEGORIES"));
    tarnell::test::PaintCounter counter;
    bool released = false;
    QPointer<frmInfo> watched;
    // The delay gives CompactNow time to start waiting. The queued call then runs in the thread of
    // qApp, so the window and the reader are touched there and not in this helper thread. If that
    // thread were blocked, the COMMIT could not come while the engine waits.
    std::thread later([&] {
        std::this_thread::sleep_for(std::chrono::milliseconds(300));
        QMetaObject::invokeMethod(
            qApp,
            [&] {
                watched = frmInfo::loaded();
                released = watched && watched->isVisible();
                if (watched) {
                    watched->installEventFilter(&counter);
                    watched->update();
                }
                reader->exec(QStringLiteral("COMMIT"));
            },
            Qt::QueuedConnection);
    });
    const bool compacted = CompactNow(QString());
    // The thread captures locals of this test by reference, so it has to end before they go out of
    // scope.
    later.join();
    QCoreApplication::processEvents(); // a call that came after it, on the code that blocked
    EXPECT_TRUE(released) << "the window's thread went on while the engine waited";
    EXPECT_GT(counter.paints, 0) << "the wait window repainted";
    EXPECT_TRUE(compacted);
    EXPECT_LT(size(), before);
    EXPECT_EQ(frmInfo::loaded(), nullptr);
}
