#pragma once

#include "app/catalogue/passwords.h"
#include "platform/db/database.h"

#include <QDate>
#include <QDateTime>
#include <QString>
#include <QStringList>

#include <functional>
#include <memory>
#include <optional>
#include <vector>

class QWidget;

// Merging a second catalogue file (the source) into the open one (the target):
// its categories, its loaners, and every disk with its attachment and all its
// folder and file rows, with a progress window, Cancel, and the report
// "import.log" in the per-user data folder.
namespace tarnell::catalogue {

struct MergeOptions {
    // The program's version, "major.minor.revision": the log's first line and
    // the message that refuses an older source.
    QString programVersion;
    // The clock of the log's date; unset: the system clock.
    std::function<QDateTime()> now;
};

// File > Merge Database...: the warning, the file dialog, then MergeDatabase.
void mnuMerge_Click(QWidget* owner, const MergeOptions& options);
// File > Show last merge-log...: opens "import.log", or says there is none.
void mnuShowMergeLog_Click(QWidget* owner);
// Merges the catalogue at the path into the open one. Every outcome is shown to
// the user; nothing is thrown.
void MergeDatabase(const QString& sourcePath, QWidget* owner, const MergeOptions& options);

// Where the merge report lives: "import.log" in the per-user data folder.
QString MergeLogPath();

// Opens the source catalogue read-only on a connection of its own: with the
// built-in default password first, then with what the user types into the
// masked password box, for as long as the password does not fit ("Not a valid
// password!" after each). Any other failure (a missing file, one that is not a
// catalogue) is shown once. No connection when the user gives up or the file
// cannot be opened. It goes through openOtherCatalogue with the merge's own
// questions, so a catalogue of the Windows version is read from its conversion.
OtherCatalogue OpenMergeSource(const QString& path, QWidget* owner);

// --- the rules, as plain functions ------------------------------------------------

// A disk of the source, as the disk phase reads it in the order of its number.
struct SourceDisk {
    qint64 rowid = 0;
    std::optional<qint64> nID;    // Null: none
    std::optional<qint64> serial; // Null: none
    QString title;                // Null: empty
};

// Where a source disk goes in the target.
struct PlannedDisk {
    SourceDisk source;
    qint32 newNID = 0;
    qint64 newSerial = 0;
    bool renumbered = false; // its new disk number (or the next serial no disk has) became its serial
};

// Where a source disk goes: under the number given (the target's next free
// one when the disk is written); it keeps its serial number when no target
// disk has it (serialTaken false) and its decimal text has 5 characters or
// more, and otherwise takes its new disk number (renumbered), which the merge
// then makes a serial no disk has (Globals::FreeVirtualSerial). A number
// beyond the 32-bit range is error 6.
PlannedDisk PlanDisk(const SourceDisk& disk, qint64 number, bool serialTaken);

// What a merge has done, as far as it got; the log is made from it.
struct MergeReport {
    enum class Stage { None, Header, Categories, Loaners, Disks, Done };

    QString programVersion;
    QDate date;
    QString targetPath;
    QString sourcePath;
    Stage stage = Stage::None; // the last phase begun

    QStringList categories; // names added to the target
    // The names the default category was added under where the target lacked
    // it (again when another program deleted it meanwhile).
    QStringList defaultCategories;
    QStringList loaners;    // "FIRSTNAME LASTNAME" of the loaners added
    struct Disk {
        int position = 0; // in the source's order of disk numbers
        QString title;
        std::optional<qint64> sourceNID;
        std::optional<qint64> sourceSerial;
        qint32 newNID = 0;
        qint64 newSerial = 0;
        bool renumbered = false;
        qint64 rows = 0; // folder and file rows copied
    };
    std::vector<Disk> disks; // the disks merged, each with all its rows
};

// The text of "import.log" for the report: lines ending in CR LF; empty for a
// merge that stopped before its header.
QString BuildMergeLog(const MergeReport& report);

// What the merge shows while it works. Each bar call redraws the bar and lets
// window messages run; the merge tests MergeCancelled after each.
class MergeObserver {
public:
    virtual ~MergeObserver() = default;
    virtual void phase(const QString& title) = 0;
    virtual void rowBar(qint16 percent) = 0;
    virtual void overallBar(qint16 percent) = 0;

    // Set while the import runs: lets go of the open catalogue before the
    // observer waits for the user inside a bar call ("Cancel data import?"),
    // so other programs may write meanwhile. What is complete is committed;
    // the disk in hand is put back and merged again from its start.
    std::function<void()> release;
};

// A share as the bars show it: 100 / total × position, rounded to the nearest
// whole number (halves to the even one), within 0 and 100.
qint16 MergePercent(qint64 position, qint64 total);

// The import itself (categories, loaners, disks with their rows) from an open
// source into the open catalogue (Globals::CatalogConnection), showing its
// progress. Each disk is stored with all its folder and file rows or not at
// all; work enters the report once it is committed. False when it stopped at a
// cancel; a failure throws tarnell::Error after committing what was complete.
bool RunMergeImport(db::Connection& source, MergeObserver& observer, MergeReport& report);

} // namespace tarnell::catalogue
