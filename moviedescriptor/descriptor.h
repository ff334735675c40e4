#pragma once

// QLXMovieDescriptor.Descriptor: the description and report plug-in object.
// The program creates it by identifier and calls its members by name; their
// order below is the order of the contract's slots.

#include <QObject>
#include <QString>
#include <QVariant>

namespace QLXMovieDescriptor {

inline constexpr char kClassName[] = "QLXMovieDescriptor.Descriptor";

class Descriptor final : public QObject {
    Q_OBJECT
    Q_PROPERTY(QString Version READ Version CONSTANT)
    Q_PROPERTY(QString About READ About CONSTANT)
    Q_PROPERTY(QString Help READ Help CONSTANT)
    Q_PROPERTY(qint32 ReportsCount READ ReportsCount CONSTANT)

public:
    // Edits the film fields of StrSource in the dialog: the new block after
    // OK (Cancel left as it came), the empty text with Cancel True after Cancel.
    Q_INVOKABLE QString EditDescription(const QString& StrSource, bool& Cancel);
    QString Version() const;
    QString About() const;
    QString Help() const;
    // The value of the tag, as stored (still escaped); never fails.
    Q_INVOKABLE QVariant GetTag(const QString& txtSource, const QString& TxtTag, qint32 MaxLength) const;
    // Shows the film fields of txtSource read-only.
    Q_INVOKABLE void ShowDescription(const QString& txtSource);
    // Builds the film list of the disks and shows film list Index in the print preview.
    Q_INVOKABLE void ShowReport(qint32 Index, QObject* kvrDataObjs);
    Q_INVOKABLE QString ReportTitle(qint32 Index) const;
    qint32 ReportsCount() const;
    // Builds the film list of the disks (kept in memory until RmTemp).
    Q_INVOKABLE void CreateDatabase(QObject* kvrData);
    // Drops the film list.
    Q_INVOKABLE void RmTemp();
};

} // namespace QLXMovieDescriptor
