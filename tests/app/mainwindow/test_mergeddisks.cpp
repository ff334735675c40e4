// Source disks whose category the source does not know (Null, or a number no
// category has): the main window's File menu merges a source catalogue made
// here, such disks come in with the default category, and every merged disk
// is then in the disk list, the printed lists, the data objects and the search.

#include "app/catalogue/globals.h"
#include "app/mainwindow/disklistmodel.h"
#include "app/mainwindow/frmmain.h"
#include "app/reports/diskreports.h"
#include "app/search/criteria.h"
#include "app/search/searchrunner.h"
#include "dataobjects/dataobjects.h"
#include "platform/settings/settingsstore.h"
#include "tests/app/catalogue/catalogtest.h"
#include "tests/support/recorders.h"
#include "tests/support/scripteddialogs.h"

#include <QAction>
#include <QMenu>

#include <gtest/gtest.h>

using namespace catalogtest;
using tarnell::dialogs::Answer;

namespace {

// The values of a report's column, joined by "|".
std::string column(const tarnell::report::Report& r, const char* name)
{
    QStringList out;
    const int c = r.rows().column(QString::fromLatin1(name));
    for (qsizetype i = 0; i < r.rows().rowCount(); ++i)
        out << r.rows().value(i, c);
    return out.join(QLatin1Char('|')).toStdString();
}

} // namespace

TEST(MergedDisks, EveryMergedDiskIsListedReportedHandedOverAndFoundWhateverItsCategoryHeld)
{
    QFile::remove(tarnell::SettingsStore::forApp(QStringLiteral("Tarnell")).filePath());
    QTemporaryDir dir;
    const QString target = newCatalogue(dir);
    const QString source = newCatalogue(dir, QStringLiteral("source.kvr"));
    const QString info = QStringLiteral(
        "INSERT INTO DBINFO (NAME, Created, Description, VERSION) VALUES ('Discs', '2026-01-01 00:00:00', '', 13);");
    tarnell::catalogue::ConnectCatalog(target, QString())->exec(info);
    tarnell::catalogue::ConnectCatalog(source, QString())
        ->exec(info
               + QStringLiteral(
                   "INSERT INTO CATEGORIES (CatID, CATEGORY) VALUES (2, 'Films');"
                   "INSERT INTO ADDRESSES (LOANERID, FIRSTNAME, LASTNAME) VALUES (1, 'Ann', 'Lee');"
                   "INSERT INTO CDS (nID, SerialNO, Title, CatID, DiskType, ItemsCount, LOANERID, LOANDATE, RETURNDATE) "
                   "VALUES (1, 500001, 'Known', 2, 'CD-ROM', 1, NULL, NULL, NULL),"
                   "(2, 500002, 'Without category', NULL, 'CD-ROM', 1, NULL, NULL, NULL),"
                   "(3, 500003, 'Unknown category', 99, 'CD-ROM', 1, 1, '2026-02-01 00:00:00', '2026-03-01 00:00:00');"
                   "INSERT INTO PATHS (SerialNO, Filename, Path, ISFolder) VALUES (500001, 'known.txt', '\\', 0), "
                   "(500002, 'without.txt', '\\', 0), (500003, 'unknown.txt', '\\', 0);"));
    frmMain w;
    w.Form_Load(target);
    ASSERT_EQ(Globals::CurrentCatalogPath, target);

    {
        tarnell::test::ScriptedDialogs dialogs;
        tarnell::test::RecordingLauncher launcher;
        dialogs.answer(Answer::OK).answerFile(source).answer(Answer::OK); // warning, file, "READY TO IMPORT"
        Q_EMIT w.findChild<QMenu*>(QStringLiteral("mnuFile"))->aboutToShow();
        ASSERT_TRUE(w.menuItem(QStringLiteral("mnuMerge"))->isEnabled());
        w.menuItem(QStringLiteral("mnuMerge"))->trigger();
        EXPECT_TRUE(dialogs.allAnswered());
        ASSERT_EQ(launcher.opened.size(), 1) << "the merge ended with its log";
    }

    const QStringList titles = {QStringLiteral("Known"), QStringLiteral("Without category"),
                                QStringLiteral("Unknown category")};
    const QStringList categories = {QStringLiteral("Films"), QStringLiteral("Default"), QStringLiteral("Default")};
    const std::string allTitles = titles.join(QLatin1Char('|')).toStdString();
    const std::string allCategories = categories.join(QLatin1Char('|')).toStdString();

    // The disk list: every merged disk, with a category the catalogue has.
    DiskListModel& model = *w.diskModel();
    QStringList listed, listedCategories;
    for (int row = 0; row < model.rowCount(); ++row) {
        listed << model.text(row, 2);
        listedCategories << model.text(row, 6);
    }
    EXPECT_EQ(listed.join(QLatin1Char('|')).toStdString(), allTitles);
    EXPECT_EQ(listedCategories.join(QLatin1Char('|')).toStdString(), allCategories);

    // The printed lists: all disks, the lent ones, and the disks of the loaner.
    const tarnell::report::Report all = Reports::rep_disks_list(Reports::SortField::ID);
    EXPECT_EQ(column(all, "Title"), allTitles);
    EXPECT_EQ(column(all, "CATEGORY"), allCategories);
    const tarnell::report::Report lent = Reports::rep_disks_loaners(Reports::SortField::ID);
    EXPECT_EQ(column(lent, "Title"), "Unknown category");
    EXPECT_EQ(column(lent, "NAME"), "Ann Lee");
    const tarnell::report::Report ofAnn = Reports::rep_loaner_medias(1);
    EXPECT_EQ(column(ofAnn, "Title"), "Unknown category");

    // The data objects the report plug-ins and the cover maker get.
    const auto objects = w.GetKVRDataObjects(false);
    ASSERT_EQ(objects->Count(), 3);
    for (qint32 i = 0; i < 3; ++i) {
        const auto o = objects->GetKVRData(i);
        EXPECT_EQ(o->sTitle().toStdString(), titles[i].toStdString());
        EXPECT_EQ(o->sCategory().toStdString(), categories[i].toStdString());
        const auto one = w.GetKVRDataObject(o->sID(), false);
        ASSERT_NE(one, nullptr) << qPrintable(titles[i]);
        EXPECT_EQ(one->sTitle().toStdString(), titles[i].toStdString());
    }
    EXPECT_EQ(w.GetKVRDataObjectsTitleOnly()->Count(), 3);

    // The search finds the files of every merged disk.
    SearchRunner runner;
    const SearchRunner::Outcome found =
        runner.run(SearchCriteria::builderStatement(QStringLiteral("Paths.Filename LIKE '%.txt'")));
    ASSERT_FALSE(found.error);
    QStringList foundTitles;
    for (const SearchResultRecord& r : found.records)
        foundTitles << r[SearchResultRecord::DiskTitle];
    foundTitles.sort();
    QStringList sortedTitles = titles;
    sortedTitles.sort();
    EXPECT_EQ(foundTitles.join(QLatin1Char('|')).toStdString(), sortedTitles.join(QLatin1Char('|')).toStdString());
    runner.close();

    w.close();
    resetShared();
}
