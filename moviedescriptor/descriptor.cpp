/*
 * Serves the plug-in calls mostly by passing them on: movie blocks are edited and shown through
 * RunMovieDialog, and film lists are built, laid out and sorted by the film list functions. The
 * reports draw on one film list that lives outside the objects. CreateDatabase fills it, replacing
 * an earlier one, and RmTemp empties it. ShowReport runs that whole cycle itself, so its caller
 * need not call either.
 */
#include "moviedescriptor/descriptor.h"

#include "dataobjects/interfaces.h"
#include "moviedescriptor/filmlist.h"
#include "moviedescriptor/frmmovie.h"
#include "moviedescriptor/movieblock.h"
#include "platform/core/error.h"
#include "platform/report/preview.h"

#include <QApplication>

#include <optional>

namespace QLXMovieDescriptor {

namespace {

// The film list between CreateDatabase and RmTemp, shared by every object of
// the library, as the report it feeds runs one at a time on the UI thread.
std::optional<tarnell::report::Table>& filmList()
{
    static std::optional<tarnell::report::Table> list;
    return list;
}

const TarnellDataObjects::_kvrDataObjects& disksOf(QObject* object)
{
    // qobject_cast gives null for a null object as well as for one of another class, so both end
    // in error 13.
    const auto* disks = qobject_cast<TarnellDataObjects::_kvrDataObjects*>(object);
    if (!disks)
        throw tarnell::Error(13, QStringLiteral("Type mismatch"));
    return *disks;
}

[[noreturn]] void indexNotFound() { throw tarnell::Error(9, QStringLiteral("Index not found!")); }

} // namespace

QString Descriptor::EditDescription(const QString& StrSource, bool& Cancel)
{
    const std::optional<QString> block = RunMovieDialog(StrSource, false);
    if (!block) {
        Cancel = true;
        return QString();
    }
    return *block;
}

QString Descriptor::Version() const { return QStringLiteral("1.0.90"); }

QString Descriptor::About() const { return QStringLiteral("Movie description plug-in, by the Tarnell developers, 2026"); }

QString Descriptor::Help() const { return QStringLiteral("No help available"); }

QVariant Descriptor::GetTag(const QString& txtSource, const QString& TxtTag, qint32 MaxLength) const
{
    return GetTagValue(txtSource, TxtTag, MaxLength);
}

void Descriptor::ShowDescription(const QString& txtSource) { RunMovieDialog(txtSource, true); }

void Descriptor::ShowReport(qint32 Index, QObject* kvrDataObjs)
{
    // The index is checked before anything is dropped, so a wrong one leaves a list built earlier
    // by CreateDatabase in place.
    const std::optional<QString> title = FilmListTitle(Index);
    if (!title)
        indexNotFound();
    RmTemp();
    QCoreApplication::processEvents();
    CreateDatabase(kvrDataObjs);
    const QString catalogTitle = disksOf(kvrDataObjs).sDBTitle();
    QCoreApplication::processEvents();
    try {
        const tarnell::report::Report report = FilmListReport(Index, *filmList(), catalogTitle);
        QWidget* parent = QApplication::activeWindow();
        tarnell::report::ShowPreview(report, {*title, parent ? parent->windowIcon() : QIcon(), parent});
    } catch (...) {
        // A failure while building or previewing the report must not leave the list in memory, so
        // it is dropped before the error goes on to the caller.
        RmTemp();
        throw;
    }
    QCoreApplication::processEvents();
    RmTemp();
}

QString Descriptor::ReportTitle(qint32 Index) const
{
    const std::optional<QString> title = FilmListTitle(Index);
    if (!title)
        indexNotFound();
    return *title;
}

qint32 Descriptor::ReportsCount() const { return kReportsCount; }

// The new list is complete before it is assigned; if building it throws, the earlier list stays.
void Descriptor::CreateDatabase(QObject* kvrData) { filmList() = CreateFilmList(disksOf(kvrData)); }

void Descriptor::RmTemp() { filmList().reset(); }

} // namespace QLXMovieDescriptor
