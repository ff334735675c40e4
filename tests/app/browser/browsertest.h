/*
 * Fills a fresh catalogue with disks, folders and files and opens the disk index window on them.
 * The insert functions write through the one shared connection, which BrowserTest::SetUp opens, so
 * they work only after it has run. A test adds its rows first and then calls open, which hands the
 * disk over in globals. TearDown closes the windows before it resets the connection and the
 * globals.
 */
#pragma once

// Catalogue fixtures for the disk index window: disks and PATHS rows written
// the way a scan writes them (folder rows with their number, parent and
// HasChilds; file rows with the folder's number and path).

#include "app/browser/browserglobals.h"
#include "app/browser/frmtree.h"
#include "app/shared/shared.h"
#include "platform/settings/settingsstore.h"
#include "tests/app/catalogue/catalogtest.h"

#include <QApplication>
#include <QPointer>
#include <QTreeWidget>

#include <sqlite3.h>

namespace browsertest {

using catalogtest::db;

inline void addDisk(qint32 number, qint32 serial, const QString& title, const QString& diskType = QStringLiteral("CD-ROM"),
                    bool audio = false)
{
    // A disk that is no audio disc gets Null in ISAUDIODISC, not 0. The serial ties the disk to
    // its PATHS rows, so rows added later must carry the same one.
    db().prepare(QStringLiteral("INSERT INTO CDS (nID, SerialNO, Title, DiskType, CatID, Description, ISAUDIODISC) "
                                "VALUES (?, ?, ?, ?, 1, 'about it', ?)"))
        .bindAll(number, serial, title, diskType, audio ? QVariant(1) : QVariant())
        .run();
}

// rootId is the folder's own number and parentId that of the folder above: the root is 0 with
// parent -1, and "\Docs\" below it 1 with parent 0. hasChilds is stored as given, so the caller
// keeps it in step with the rows.
inline void addFolder(qint32 serial, qint32 rootId, qint32 parentId, const QString& path, bool hasChilds,
                      const QVariant& note = {}, const QVariant& created = {}, const QVariant& modified = {})
{
    db().prepare(QStringLiteral("INSERT INTO PATHS (SerialNO, Filename, Path, ISFolder, ParentID, RootID, HasChilds, "
                                "SIZE, Note, CreatedDate, ModifiedDate) VALUES (?, '', ?, -1, ?, ?, ?, 0, ?, ?, ?)"))
        .bindAll(serial, path, parentId, rootId, hasChilds, note, created, modified)
        .run();
}

// Tests fill this by position, so the order of the members must stay. A field left out is stored
// as Null, except the size, which is 0.
struct FileSpec {
    QString name;
    QVariant size = 0.0;
    QVariant modified = {};
    QVariant version = {};
    QVariant note = {};
    QVariant created = {};
};

// rootId and path must both belong to the same folder row; nothing here checks that they match.
inline void addFile(qint32 serial, qint32 rootId, const QString& path, const FileSpec& f)
{
    db().prepare(QStringLiteral("INSERT INTO PATHS (SerialNO, Filename, Path, ISFolder, ParentID, RootID, SIZE, EXT, "
                                "ModifiedDate, CreatedDate, FileVersion, Note) VALUES (?, ?, ?, 0, 0, ?, ?, ?, ?, ?, ?, ?)"))
        .bindAll(serial, f.name, path, rootId, f.size, QLTModule::GetExtension(f.name, false), f.modified, f.created,
                 f.version, f.note)
        .run();
}

// An audio CD's track row as the disk details window writes it.
inline void addTrack(qint32 serial, int number, const QString& info, QVariant size = 1000.0)
{
    // The number is padded to two digits: 1 gives "TRACK01.cda". The folder columns are left to
    // the table's defaults.
    db().prepare(QStringLiteral("INSERT INTO PATHS (SerialNO, Filename, Path, SIZE, TRACKINFO) VALUES (?, ?, '\\', ?, ?)"))
        .bindAll(serial, QStringLiteral("TRACK%1.cda").arg(number, 2, 10, QLatin1Char('0')), size, info)
        .run();
}

inline QDateTime at(int y, int m, int d, int h = 0, int min = 0) { return QDateTime(QDate(y, m, d), QTime(h, min)); }

// Counts the statements run on the shared connection while it lives, and keeps
// each with its bound values, and as it was prepared.
class StatementCounter {
public:
    // SQLite keeps one trace callback per connection, so a second counter would replace this one,
    // and the end of either stops the tracing for both.
    StatementCounter() { sqlite3_trace_v2(db().handle(), SQLITE_TRACE_STMT, &StatementCounter::trace, this); }
    ~StatementCounter() { sqlite3_trace_v2(db().handle(), 0, nullptr, nullptr); }
    int count = 0;
    QStringList sql;
    QStringList prepared;

private:
    static int trace(unsigned, void* self, void* statement, void*)
    {
        auto* me = static_cast<StatementCounter*>(self);
        ++me->count;
        // The expanded text is allocated by SQLite and has to be freed; the text from sqlite3_sql
        // belongs to the statement and must not be.
        char* text = sqlite3_expanded_sql(static_cast<sqlite3_stmt*>(statement));
        me->sql << QString::fromUtf8(text);
        sqlite3_free(text);
        me->prepared << QString::fromUtf8(sqlite3_sql(static_cast<sqlite3_stmt*>(statement)));
        return 0;
    }
};

class BrowserTest : public ::testing::Test {
protected:
    QTemporaryDir dir;

    void SetUp() override
    {
        // Without this, a layout or sort saved by an earlier test would shape this test's windows.
        QFile::remove(tarnell::SettingsStore::forApp(QStringLiteral("Tarnell")).filePath());
        catalogtest::openShared(catalogtest::newCatalogue(dir));
    }

    void TearDown() override
    {
        for (QWidget* w : QApplication::topLevelWidgets())
            if (w->isWindow() && w->isVisible())
                w->close();
        // Closed windows are deleted later, through the event queue; this does it now, while the
        // catalogue is still open.
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
        catalogtest::resetShared();
        Globals::PendingTreePath.clear();
        Globals::PendingTreeItem.clear();
        Globals::DiskEditMode = false;
        Globals::OpenDialogCount = 0;
        frmTree::ExportClock = nullptr;
    }

    // Opens the disk's window as the main window's "Open disk index" does.
    frmTree* open(qint32 number, qint32 serial, const QString& title)
    {
        // The window takes its disk from these three globals, so they have to be set before the
        // call.
        MainState::TreeDiskSerial = serial;
        MainState::TreeDiskTitle = title;
        MainState::TreeDiskNumber = number;
        return frmTree::OpenForCurrentDisk(nullptr);
    }

    // Direct children only, in the tree's order; node must not be null.
    static QStringList childTexts(const QTreeWidgetItem* node)
    {
        QStringList out;
        for (int i = 0; i < node->childCount(); ++i)
            out << node->child(i)->text(0);
        return out;
    }
};

} // namespace browsertest
