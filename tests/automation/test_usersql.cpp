// A script's filters and sort orders, against the same catalogue with its text
// columns declared in the program's comparison.

#include "tests/support/usersqlcases.h"

#include <TarnellAutomation/tarnellautomation.h>

#include <QTemporaryDir>

#include <gtest/gtest.h>

using namespace TarnellAutomation;
namespace usersql = tarnell::test::usersql;

namespace {

// Each string goes unchanged to setFilter or setSortString: disks at index 0, folders at 1, files
// at 2. A null string is passed on like any other.
struct Walk {
    QString disks, folders, files;        // filters
    QString diskSort, folderSort, fileSort; // sort orders
};

// Every disk the filters and sort orders give, with its folders and their
// files, one line each; or the error.
QStringList walk(const QString& path, const Walk& w)
{
    QStringList lines;
    // Errors become lines of the result, so two walks can be compared as plain lists. Lines
    // gathered before a failure stay in front of its "error:" line.
    try {
        kvrIData data;
        data.setFilter(0, w.disks);
        data.setFilter(1, w.folders);
        data.setFilter(2, w.files);
        data.setSortString(0, w.diskSort);
        data.setSortString(1, w.folderSort);
        data.setSortString(2, w.fileSort);
        data.setDatabasePath(path);
        data.OpenDatabase();
        // The count has a try of its own, so a filter that it cannot take still lets the lists be
        // walked. Its "count: " prefix keeps such a line apart from the "error:" that the test
        // refuses.
        try {
            lines << QString::number(data.DiskCount());
        } catch (const Error& e) {
            lines << QStringLiteral("count: ") + e.description(); // the count reads no categories
        }
        for (const auto& disk : data.GetDiskList()) {
            lines << QString::number(disk->ID()) + QLatin1Char(' ') + disk->Title() + QLatin1Char(' ') + disk->Category();
            const auto folders = disk->Folders();
            for (qint32 f = 0; f < folders->Count(); ++f) {
                const auto folder = folders->Folder(f);
                lines << QStringLiteral("  ") + folder->Path();
                const auto files = folder->Files();
                for (qint32 i = 0; i < files->Count(); ++i)
                    lines << QStringLiteral("    ") + files->File(i)->FileName();
            }
        }
    } catch (const Error& e) {
        lines << QStringLiteral("error: ") + e.description();
    }
    return lines;
}

} // namespace

// The walks give the reference's disks, folders and files in its order, with
// their texts typed composed or decomposed.
TEST(AutomationUserSql, FiltersAndSortOrdersGiveWhatTheReferenceCopyGives)
{
    QTemporaryDir dir;
    const QString catalogue = dir.filePath(QStringLiteral("user.kvr"));
    const QString reference = dir.filePath(QStringLiteral("reference.kvr"));
    usersql::writeCatalogue(catalogue);
    // Takes the catalogue's path, so the catalogue has to be written first.
    usersql::writeReference(catalogue, reference);
    const Walk walks[] = {
        {QStringLiteral("Title = 'ÉTÉ'"), {}, {}, QStringLiteral("3"), {}, {}},
        {{}, {}, {}, QStringLiteral("3 DESC, CDS.nID"), {}, QStringLiteral("Filename DESC, SIZE")},
        {QStringLiteral("CATEGORIES.CATEGORY = 'éclair'"), QStringLiteral("Path = '\\ÉTÉ\\' OR Path = '\\'"),
         QStringLiteral("Filename LIKE 'CAFÉ%' OR EXT = 'txt'"), QStringLiteral("CATEGORY, Title, nID"),
         QStringLiteral("Path"), QStringLiteral("1, SIZE")},
        {QStringLiteral("Title IN (SELECT CATEGORY FROM CATEGORIES) OR Description = 'ZOË'"), {},
         QStringLiteral("Filename = 'café.mp3'"), QStringLiteral("Description, nID"), {}, {}},
        {QStringLiteral("SerialNO IN (SELECT SerialNO FROM PATHS WHERE Path = '\\été\\')"), {}, {}, {}, {}, {}},
    };
    for (const Walk& w : walks) {
        // Five walks in two spellings make ten comparisons.
        for (const bool decomposed : {false, true}) {
            Walk typed = w;
            if (decomposed) {
                // Only the filters are respelled; the sort orders hold plain ASCII. Form D splits
                // É into E and a combining accent, so ÉTÉ grows from 3 to 5 UTF-16 units.
                for (QString* t : {&typed.disks, &typed.folders, &typed.files})
                    *t = t->normalized(QString::NormalizationForm_D);
            }
            SCOPED_TRACE((typed.disks + QStringLiteral(" / ") + typed.folders + QStringLiteral(" / ") + typed.files
                          + QStringLiteral(" / ") + typed.diskSort)
                             .toStdString());
            const QStringList expected = walk(reference, typed);
            // Two walks failing alike would compare equal and prove nothing, so an error in the
            // reference ends the test here. A "count: " line may stay, and the catalogue must then
            // give the same one.
            ASSERT_FALSE(expected.join(QLatin1Char('\n')).contains(QLatin1String("error:"))) << qPrintable(expected.join(QLatin1Char('\n')));
            const QStringList got = walk(catalogue, typed);
            // Order counts, as the lists are compared line by line. A difference is reported and
            // the remaining walks still run.
            EXPECT_TRUE(got == expected) << "gives:\n" << qPrintable(got.join(QLatin1Char('\n'))) << "\nreference:\n"
                                         << qPrintable(expected.join(QLatin1Char('\n')));
        }
    }
}
