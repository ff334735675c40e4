/*
 * Builds four printed lists from the open catalogue and shows them in the print preview. Each rep_
 * function runs its query through read, which yields a table with printable dates, and joins these
 * rows to a fixed layout and the text of ReportTitle. The commands at the end hand such a builder
 * to show, which puts up an error box when building throws a tarnell::Error and otherwise opens
 * the preview. Layout fields are tied to query columns by name, so a column or alias renamed in a
 * query must be renamed in its layout as well.
 */
#include "app/reports/diskreports.h"

#include "app/catalogue/globals.h"
#include "app/shared/displaytext.h"
#include "app/toolkit/qltmodule.h"
#include "platform/core/error.h"
#include "platform/db/database.h"
#include "platform/dialogs/dialogs.h"
#include "platform/report/dbtable.h"
#include "platform/report/preview.h"

#include <QApplication>
#include <QWidget>

#include <functional>

using tarnell::Error;
using tarnell::report::Font;
using tarnell::report::Layout;
using tarnell::report::Report;
using tarnell::report::field;
using tarnell::report::label;
using tarnell::report::line;
using tarnell::report::whole;

namespace Reports {

namespace {

const Font kHeading{QStringLiteral("Arial"), 14.25, true};
const Font kArialBold{QStringLiteral("Arial"), 8.25, true};
const Font kArialBold10{QStringLiteral("Arial"), 9.75, true};
const Font kTahoma{QStringLiteral("Tahoma"), 8.25, false};
const Font kTahomaBold{QStringLiteral("Tahoma"), 8.25, true};
constexpr Qt::Alignment kLeft = Qt::AlignLeft;
constexpr Qt::Alignment kRight = Qt::AlignRight;
constexpr Qt::Alignment kCentre = Qt::AlignHCenter;

// A label the report fills in from the catalogue when it opens: its text is
// data, so a "%" in a name prints as it stands.
tarnell::report::Control filled(const QString& name, int left, int top, int width, int height, const Font& font)
{
    tarnell::report::Control c = label(QString(), left, top, width, height, font);
    // The name is what the rep_ functions pass to Layout::find to set the text, so it must match
    // there, as "lbLoaner" and "lbInfo" do.
    c.name = name;
    c.tokens = false;
    return c;
}

// The page footer both disk lists share.
tarnell::report::Band disksFooter()
{
    // The title label ends at 57 + 9127 = 9184, short of the page number at 9241, so a long title
    // does not run into it.
    return {QStringLiteral("PageFooter"),
            510,
            {line(0, 57, 11055, 0), label(QStringLiteral("%i"), 57, 170, 9127, 225, kTahomaBold),
             whole(label(QStringLiteral("Page %p of %P"), 9241, 170, 1755, 225, kTahomaBold, kRight))}};
}

tarnell::db::Connection& catalogue()
{
    // Checked on each read, before the connection pointer is followed. The error travels up
    // through the rep_ function to show, which turns it into a message.
    if (!Data::IsDatabaseOpen(false))
        throw Error(3704, QStringLiteral("Operation is not allowed when the object is closed."));
    return *Globals::CatalogConnection;
}

// Dates print in the user's locale, a time of day only where one is stored.
QString dateText(const QString& stored)
{
    // Text that does not parse as a date is printed as stored, so an odd value stays visible in
    // the report instead of vanishing.
    const DateValue value = DisplayText::dateFromStored(stored);
    return value.isValid() ? DisplayText::printedDate(value) : stored;
}

tarnell::report::Table read(const QString& sql, const std::function<void(tarnell::db::Statement&)>& bind = {})
{
    // Parameters have to be bound between prepare and readTable, which fetches the rows. Queries
    // without a "?1" leave bind empty.
    tarnell::db::Statement st = catalogue().prepare(sql);
    if (bind)
        bind(st);
    // One set of converters serves all the queries: LOANDATE comes from the disks, LOANEDDATE and
    // ACTUALRETURNDATE from the history, RETURNDATE from both. A date column under another name
    // would print as stored until it is added here.
    const tarnell::report::Converter date = dateText;
    return tarnell::report::readTable(st, {{QStringLiteral("LOANDATE"), date},
                                           {QStringLiteral("RETURNDATE"), date},
                                           {QStringLiteral("LOANEDDATE"), date},
                                           {QStringLiteral("ACTUALRETURNDATE"), date}});
}

// Titles in the order the disk list shows them (the user's locale, an empty
// title first); rows of one title in the order they were made.
QString orderBy(SortField sort)
{
    // The leading blank matters, because the text is appended directly to the end of a query.
    // CDS.ID settles ties: of two disks titled "Backup" with IDs 4 and 9, 4 prints first.
    return sort == SortField::Title ? QStringLiteral(" ORDER BY CDS.Title COLLATE LOCALE, CDS.ID")
                                    : QStringLiteral(" ORDER BY CDS.ID");
}

// Without a parent the application's icon is used; otherwise that of the top-level window the
// parent belongs to.
QIcon iconOf(QWidget* parent) { return parent ? parent->window()->windowIcon() : QApplication::windowIcon(); }

void show(QWidget* parent, const QString& caption, const std::function<Report()>& build)
{
    // Declared outside the try so that the report outlives it. Only the building is guarded: the
    // preview opens after the block, and an error raised while it is open is not turned into this
    // box.
    std::optional<Report> report;
    try {
        report.emplace(build());
    } catch (const Error& e) {
        tarnell::dialogs::errorBox(e.boxText(), {}, parent);
        return;
    }
    tarnell::report::ShowPreview(*report, {tarnell::dialogs::defaultTitle() + caption, iconOf(parent), parent});
}

void showSorted(QWidget* parent, const QString& caption, const QString& reportSortField,
                Report (*build)(SortField))
{
    // The sort name is checked inside the builder so that a wrong one ends in the same error box
    // as a failed query, before the database is touched. Capturing by reference works because show
    // calls the builder before it returns.
    show(parent, caption, [&] {
        const std::optional<SortField> sort = SortFieldFrom(reportSortField);
        if (!sort)
            throw Error(5, QStringLiteral("A disk list is ordered by \"Title\" or \"ID\", not by \"%1\".")
                               .arg(reportSortField));
        return build(*sort);
    });
}

} // namespace

std::optional<SortField> SortFieldFrom(const QString& reportSortField)
{
    if (reportSortField.compare(QLatin1String("Title"), Qt::CaseInsensitive) == 0)
        return SortField::Title;
    if (reportSortField.compare(QLatin1String("ID"), Qt::CaseInsensitive) == 0)
        return SortField::ID;
    return std::nullopt;
}

Layout DisksListLayout()
{
    // The four numbers of a control are left, top, width and height. Captions and fields are
    // aligned by repeating the same left edge in both bands, such as 737 for the title, so a
    // column has to be moved in both. Neighbours must not overlap: the number column ends at 57 +
    // 623 = 680, leaving 57 before the title.
    Layout l;
    l.width = 11055;
    l.pageHeader = {QStringLiteral("PageHeader"),
                    1035,
                    {label(QStringLiteral("Tarnell - List of Medias"), 57, 57, 10941, 390, kHeading, kCentre),
                     whole(label(QStringLiteral("%D"), 8580, 480, 2430, 240, {}, kRight)),
                     label(QStringLiteral("ID"), 57, 741, 623, 225, kTahomaBold),
                     label(QStringLiteral("TITLE"), 737, 741, 6236, 225, kTahomaBold),
                     label(QStringLiteral("CATEGORY"), 7030, 741, 2100, 225, kArialBold),
                     label(QStringLiteral("TYPE"), 9184, 741, 1080, 225, kTahomaBold),
                     label(QStringLiteral("ITEMS"), 10318, 741, 675, 225, kTahomaBold, kRight),
                     line(0, 1024, 11055, 0)}};
    // This band is printed for each row, and its fields fill its height of 225 completely, so rows
    // follow each other without a gap.
    l.detail = {QStringLiteral("DISKS_Detail"),
                225,
                {whole(field(QStringLiteral("nID"), 57, 0, 623, 225, kTahoma)),
                 field(QStringLiteral("Title"), 737, 0, 6236, 225, kTahoma),
                 field(QStringLiteral("CATEGORY"), 7030, 0, 2100, 225),
                 field(QStringLiteral("DiskType"), 9184, 0, 1080, 225, kTahoma),
                 whole(field(QStringLiteral("ItemsCount"), 10318, 0, 675, 225, kTahoma, kRight))}};
    l.pageFooter = disksFooter();
    return l;
}

Layout DisksLoanersLayout()
{
    // Loaner and date columns take their room from the title, which shrinks from 6236 in the plain
    // disk list to about half. The last column ends at 9921 + 1125 = 11046, just inside the width
    // of 11067.
    Layout l;
    l.width = 11067;
    l.pageHeader = {QStringLiteral("PageHeader"),
                    1035,
                    {label(QStringLiteral("Tarnell - List of Loaned Medias"), 57, 57, 10935, 390, kHeading, kCentre),
                     whole(label(QStringLiteral("%D"), 8580, 480, 2430, 240, {}, kRight)),
                     label(QStringLiteral("ID"), 57, 741, 615, 225, kTahomaBold),
                     label(QStringLiteral("TITLE"), 737, 741, 3120, 225, kTahomaBold),
                     label(QStringLiteral("CATEGORY"), 3912, 741, 1755, 225, kArialBold),
                     label(QStringLiteral("TYPE"), 5726, 741, 1080, 225, kTahomaBold),
                     label(QStringLiteral("NAME"), 6860, 741, 1710, 225, kArialBold),
                     label(QStringLiteral("LOANED"), 8617, 741, 1260, 225, kArialBold),
                     label(QStringLiteral("RETURNDATE"), 9921, 741, 1125, 225, kArialBold),
                     line(0, 1024, 11055, 0)}};
    // NAME is no column of a table but the alias rep_disks_loaners gives to the joined first and
    // last name.
    l.detail = {QStringLiteral("DISKS_Detail"),
                225,
                {whole(field(QStringLiteral("nID"), 57, 0, 623, 225, kTahoma)),
                 field(QStringLiteral("Title"), 737, 0, 3118, 225, kTahoma),
                 field(QStringLiteral("CATEGORY"), 3912, 0, 1755, 225),
                 field(QStringLiteral("DiskType"), 5726, 0, 1080, 225, kTahoma),
                 field(QStringLiteral("NAME"), 6860, 0, 1695, 225),
                 whole(field(QStringLiteral("LOANDATE"), 8617, 0, 1245, 225)),
                 whole(field(QStringLiteral("RETURNDATE"), 9921, 0, 1125, 225))}};
    l.pageFooter = disksFooter();
    return l;
}

Layout LoanerMediasLayout()
{
    // The header is taller than in the disk lists because it has an extra line for the loaner. The
    // label "lbLoaner" starts at 1455, exactly where its caption ends (60 + 1395), and stays empty
    // until rep_loaner_medias fills it.
    Layout l;
    l.width = 11067;
    l.pageHeader = {QStringLiteral("Section2"),
                    1485,
                    {label(QStringLiteral("Tarnell - List of Loaner Medias"), 60, 75, 10935, 390, kHeading, kCentre),
                     whole(label(QStringLiteral("%D"), 8565, 510, 2430, 240, {}, kRight)),
                     label(QStringLiteral("Loaner Name:"), 60, 774, 1395, 270, kArialBold10),
                     filled(QStringLiteral("lbLoaner"), 1455, 780, 9540, 270, kArialBold10),
                     label(QStringLiteral("ID"), 60, 1206, 615, 225, kTahomaBold),
                     label(QStringLiteral("TITLE"), 735, 1206, 4071, 225, kTahomaBold),
                     label(QStringLiteral("CATEGORY"), 4854, 1206, 2100, 225, kArialBold),
                     label(QStringLiteral("TYPE"), 7014, 1206, 1080, 225, kTahomaBold),
                     label(QStringLiteral("LOANED DATE"), 8151, 1206, 1395, 225, kTahomaBold),
                     label(QStringLiteral("RETURN DATE"), 9585, 1200, 1350, 225, kTahomaBold),
                     line(30, 1455, 10935, 6)}};
    // LoanDate and ReturnDate are spelt in capitals in the query, so these two fields depend on a
    // column lookup that ignores case.
    l.detail = {QStringLiteral("Section1"),
                240,
                {whole(field(QStringLiteral("nID"), 57, 0, 623, 225, kTahoma)),
                 field(QStringLiteral("Title"), 737, 0, 4071, 225, kTahoma),
                 field(QStringLiteral("CATEGORY"), 4854, 0, 2100, 225),
                 field(QStringLiteral("DiskType"), 7014, 0, 1080, 225, kTahoma),
                 whole(field(QStringLiteral("LoanDate"), 8151, 0, 1395, 225, kTahoma)),
                 whole(field(QStringLiteral("ReturnDate"), 9585, 0, 1365, 225, kTahoma))}};
    l.pageFooter = {QStringLiteral("Section3"),
                    525,
                    {line(30, 75, 10920, 0), label(QStringLiteral("%i"), 60, 165, 9075, 225, kTahomaBold),
                     whole(label(QStringLiteral("Page %p of %P"), 9195, 165, 1755, 225, kTahomaBold, kRight))}};
    return l;
}

Layout LoanerHistoryLayout()
{
    // "lbInfo" shares its line with the print date: it ends at 45 + 8430 = 8475, before the date
    // begins at 8550. It is empty here and is filled by rep_loaner_history.
    Layout l;
    l.width = 11067;
    l.pageHeader = {QStringLiteral("Section2"),
                    1260,
                    {label(QStringLiteral("Tarnell - Media/Loaner History"), 45, 60, 10935, 390, kHeading, kCentre),
                     filled(QStringLiteral("lbInfo"), 45, 543, 8430, 234, kArialBold),
                     whole(label(QStringLiteral("%D"), 8550, 540, 2430, 240, {}, kRight)),
                     label(QStringLiteral("ID"), 75, 945, 696, 210, kArialBold),
                     label(QStringLiteral("TITLE"), 852, 945, 3534, 210, kArialBold),
                     label(QStringLiteral("LOANER"), 4449, 945, 1983, 210, kArialBold),
                     label(QStringLiteral("LOANED DATE"), 6507, 945, 1248, 210, kArialBold),
                     label(QStringLiteral("RETURN DATE"), 7839, 945, 1194, 210, kArialBold),
                     label(QStringLiteral("ACTUAL RETURN DATE"), 9120, 945, 1860, 210, kArialBold),
                     line(75, 1230, 10935, 0)}};
    // LOANERNAME and the three dates come from the history row itself, while nID and TITLE come
    // from the joined disk and can be empty when that disk is gone.
    l.detail = {QStringLiteral("Section1"),
                225,
                {whole(field(QStringLiteral("nID"), 75, 3, 696, 210)),
                 field(QStringLiteral("TITLE"), 852, 3, 3534, 210),
                 field(QStringLiteral("LOANERNAME"), 4449, 0, 1983, 210),
                 whole(field(QStringLiteral("LOANEDDATE"), 6507, 0, 1248, 210)),
                 whole(field(QStringLiteral("RETURNDATE"), 7839, 0, 1194, 210)),
                 whole(field(QStringLiteral("ACTUALRETURNDATE"), 9120, 0, 1860, 210))}};
    l.pageFooter = {QStringLiteral("Section3"),
                    452,
                    {line(0, 0, 11055, 0), label(QStringLiteral("%i"), 57, 113, 9127, 225, kTahomaBold),
                     whole(label(QStringLiteral("Page %p of %P"), 9241, 113, 1755, 225, kTahomaBold, kRight))}};
    return l;
}

QString ReportTitle()
{
    // Reads the global catalogue state without checking it. The rep_ functions call it only after
    // read, which has thrown by then if no catalogue is open.
    return Globals::GetDatabaseName() + QStringLiteral(" [") + QLTModule::GetFileName(Globals::CurrentCatalogPath)
        + QLatin1Char(']');
}

Report rep_disks_list(SortField sort)
{
    // The inner join lists only disks whose CatID has a row in CATEGORIES. The number printed is
    // nID, whereas the order uses CDS.ID or the title, so printed numbers need not ascend.
    const tarnell::report::Table rows =
        read(QStringLiteral("SELECT CDS.nID, CDS.Title, CATEGORIES.CATEGORY, CDS.DiskType, CDS.ItemsCount "
                            "FROM CATEGORIES INNER JOIN CDS ON CATEGORIES.CatID = CDS.CatID")
             + orderBy(sort));
    return Report(DisksListLayout(), rows, ReportTitle());
}

// Joining a null with || would make the whole name null, hence coalesce on both parts: a first
// name "Ann" without a last name gives "Ann" and a trailing blank. The join with ADDRESSES does
// the filtering, so no WHERE clause is needed.
Report rep_disks_loaners(SortField sort)
{
    // Lent: the disk's loaner is a row of the address book (never a cleared
    // loan, -1, nor one whose loaner was deleted).
    const tarnell::report::Table rows = read(
        QStringLiteral("SELECT CDS.ID, CDS.nID, CDS.Title, CDS.DiskType, CATEGORIES.CATEGORY, "
                       "coalesce(ADDRESSES.FIRSTNAME, '') || ' ' || coalesce(ADDRESSES.LASTNAME, '') AS NAME, "
                       "CDS.LOANDATE, CDS.RETURNDATE "
                       "FROM (CATEGORIES INNER JOIN CDS ON CATEGORIES.CatID = CDS.CatID) "
                       "INNER JOIN ADDRESSES ON CDS.LOANERID = ADDRESSES.LOANERID")
        + orderBy(sort));
    return Report(DisksLoanersLayout(), rows, ReportTitle());
}

Report rep_loaner_medias(qint32 loanerId)
{
    // Both queries below use this binder, so each must keep the loaner's ID as its parameter 1.
    const auto bindLoaner = [loanerId](tarnell::db::Statement& st) { st.bind(1, loanerId); };
    const tarnell::report::Table rows =
        read(QStringLiteral("SELECT CDS.nID, CDS.Title, CATEGORIES.CATEGORY, CDS.DiskType, CDS.LOANDATE, CDS.RETURNDATE "
                            "FROM CATEGORIES INNER JOIN CDS ON CATEGORIES.CatID = CDS.CatID "
                            "WHERE CDS.LOANERID = ?1 ORDER BY CDS.nID, CDS.ID"),
             bindLoaner);
    // The loaner's name comes from the address book, so it heads the page
    // also when the loaner has no disk at present.
    const tarnell::report::Table loaner =
        read(QStringLiteral("SELECT coalesce(FIRSTNAME, '') || ' ' || coalesce(LASTNAME, '') || ' (ID:' || LOANERID "
                            "|| ')' AS Loaner FROM ADDRESSES WHERE LOANERID = ?1"),
             bindLoaner);
    // The layout is a fresh copy for this report, so the text set in it cannot leak into a later
    // one. It may therefore be moved into the report at the end.
    Layout layout = LoanerMediasLayout();
    // The query has already put the heading together, for example "Ann Lee (ID:7)" for loaner 7,
    // in its single column. The label name must exist in the layout, because the result of find is
    // used unchecked.
    layout.find(QStringLiteral("lbLoaner"))->text = loaner.value(0, 0);
    return Report(std::move(layout), rows, ReportTitle());
}

// byMedia decides which of the two keys is used; the other is ignored. The same choice is made in
// the WHERE clause, in the binding and in the heading, and the three must stay in step.
Report rep_loaner_history(bool byMedia, qint32 serial, qint32 loanerId)
{
    // The left join keeps loans whose disk is no longer in the catalogue, with an empty title and
    // number. If two disks share a serial number, each of their loans appears twice, once per
    // disk, in the order of CDS.ID. Sorting by LoanerHistory.ID downwards puts the newest loan in
    // row 0, which the heading relies on.
    const tarnell::report::Table rows =
        read(QStringLiteral("SELECT CDS.Title, CDS.nID, CDS.DiskType, LoanerHistory.LOANERNAME, "
                            "LoanerHistory.LOANEDDATE, LoanerHistory.RETURNDATE, LoanerHistory.COMMENTS, "
                            "LoanerHistory.ACTUALRETURNDATE "
                            "FROM LoanerHistory LEFT JOIN CDS ON LoanerHistory.SERIALNO = CDS.SerialNO WHERE ")
                 + (byMedia ? QStringLiteral("LoanerHistory.SERIALNO = ?1") : QStringLiteral("LoanerHistory.LOANERID = ?1"))
                 + QStringLiteral(" ORDER BY LoanerHistory.ID DESC, CDS.ID"),
             [&](tarnell::db::Statement& st) { st.bind(1, byMedia ? serial : loanerId); });
    Layout layout = LoanerHistoryLayout();
    // Filled from the newest loan; an empty history leaves the line empty.
    if (rows.rowCount() > 0) {
        QString info;
        if (byMedia) {
            // The number is empty when no disk matched. It is then left out, since toLongLong
            // would turn it into 0 and print a number no disk has; the heading still keeps its " -
            // ".
            const QString number = rows.value(0, rows.column(QStringLiteral("nID")));
            info = QStringLiteral("LOAN HISTORY FOR MEDIA: ")
                + (number.isEmpty() ? QString() : DisplayText::fourDigits(number.toLongLong())) + QStringLiteral(" - ")
                + rows.value(0, rows.column(QStringLiteral("TITLE")));
        } else {
            // Taken from the newest history row and not from ADDRESSES, so the name is there even
            // after the loaner's address was deleted. If the rows hold different spellings, the
            // latest one heads the page.
            info = QStringLiteral("LOAN HISTORY FOR LOANER: ") + rows.value(0, rows.column(QStringLiteral("LOANERNAME")));
        }
        layout.find(QStringLiteral("lbInfo"))->text = info;
    }
    return Report(std::move(layout), rows, ReportTitle());
}

void ShowDisksList(QWidget* parent, const QString& reportSortField)
{
    // The sort name is passed on as text and only checked in showSorted, so a wrong one is
    // reported to the user and not thrown at the caller.
    showSorted(parent, QStringLiteral(" - List of Medias (All Medias)"), reportSortField, &rep_disks_list);
}

void ShowLoanedDisks(QWidget* parent, const QString& reportSortField)
{
    showSorted(parent, QStringLiteral(" - List of loaned Medias (all Medias)"), reportSortField, &rep_disks_loaners);
}

void PrintLoanerMedias(QWidget* parent, qint32 loanerId)
{
    // The lambda defers the queries until show runs it inside its try block; calling
    // rep_loaner_medias directly here would let its errors escape.
    show(parent, QStringLiteral(" - List of loaner Medias"), [&] { return rep_loaner_medias(loanerId); });
}

void PrintLoanerHistory(QWidget* parent, bool byMedia, qint32 serial, qint32 loanerId)
{
    show(parent, QStringLiteral(" - Media/Loaner History"),
         [&] { return rep_loaner_history(byMedia, serial, loanerId); });
}

} // namespace Reports
