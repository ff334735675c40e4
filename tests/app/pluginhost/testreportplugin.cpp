// The report and description plug-in of the tests, built as a real plug-in
// library and loaded from a folder with descriptors. Its ShowReport records
// what it was handed, read through the data objects' interfaces as a plug-in
// built apart from the program reads them, into the application's property
// "testReports" (a list of maps, one per call), where the tests find it. Its
// description members record each call in "testDescriptions" and answer
// EditDescription as "testEditAnswer" says ({"cancel": bool, "text": text};
// without it, the text they were given in upper case).
//
//   TarnellTest.Reports        two reports: 0 records, 1 fails inside
//   TarnellTest.NoReports      no reports (a description-only plug-in)
//   TarnellTest.Negative       a count below zero
//   TarnellTest.Many           2,000,000,000 reports, the first title 100,000
//                              characters long; asked for report 1000 or
//                              beyond, it fails (so a host that asks for
//                              all of them gets an error, not an endless list)
//   TarnellTest.Broken         fails when asked for its reports
//   TarnellTest.Unmade         listed in the metadata, never made
//   TarnellTest.Describe       a description plug-in (no reports)
//   TarnellTest.DescribeFails  a description plug-in that fails inside both members

#include "dataobjects/interfaces.h"
#include "platform/components/component.h"
#include "platform/components/latebinding.h"
#include "platform/core/error.h"

#include <QCoreApplication>
#include <QObject>
#include <QVariant>

#include <stdexcept>

namespace {

class ReportPlugin final : public QObject {
    Q_OBJECT
    Q_PROPERTY(qint32 ReportsCount READ ReportsCount CONSTANT)

public:
    explicit ReportPlugin(qint32 count) : count_(count) {}
    qint32 ReportsCount() const { return count_; }

    Q_INVOKABLE QString ReportTitle(qint32 Index) const
    {
        if (Index < 0 || Index >= count_)
            throw tarnell::Error(9, QStringLiteral("Index not found!"));
        return Index == 0 ? QStringLiteral("Disks by number") : QStringLiteral("Failing report");
    }

    Q_INVOKABLE void ShowReport(qint32 Index, QObject* kvrDataObjs)
    {
        if (Index == 1)
            throw std::runtime_error("the report broke down");
        if (Index != 0)
            throw tarnell::Error(9, QStringLiteral("Index not found!"));
        QVariantMap record;
        record[QStringLiteral("index")] = Index;
        auto* list = qobject_cast<TarnellDataObjects::_kvrDataObjects*>(kvrDataObjs);
        record[QStringLiteral("bound")] = list != nullptr;
        if (list) {
            record[QStringLiteral("count")] = list->Count();
            record[QStringLiteral("title")] = list->sDBTitle();
            record[QStringLiteral("path")] = list->sDBPath();
            // The same through the members called by name.
            record[QStringLiteral("countByName")] = tarnell::components::call(*kvrDataObjs, QStringLiteral("Count"));
            QVariantList disks;
            for (qint32 i = 0; i < list->Count(); ++i) {
                const std::shared_ptr<TarnellDataObjects::_kvrDataObject> d = list->GetKVRData(i);
                QVariantMap disk;
                disk[QStringLiteral("sID")] = d->sID();
                disk[QStringLiteral("sTitle")] = d->sTitle();
                disk[QStringLiteral("sCategory")] = d->sCategory();
                disk[QStringLiteral("sSize")] = d->sSize();
                disk[QStringLiteral("sLoanedTo")] = d->sLoanedTo();
                disk[QStringLiteral("picture")] = d->GetSFile();
                disks << disk;
            }
            record[QStringLiteral("disks")] = disks;
        }
        QVariantList all = qApp->property("testReports").toList();
        all << record;
        qApp->setProperty("testReports", all);
    }

private:
    qint32 count_;
};

void recordDescription(const QVariantMap& call)
{
    QVariantList all = qApp->property("testDescriptions").toList();
    all << call;
    qApp->setProperty("testDescriptions", all);
}

class DescriptionPlugin final : public QObject {
    Q_OBJECT
    Q_PROPERTY(qint32 ReportsCount READ ReportsCount CONSTANT)

public:
    explicit DescriptionPlugin(bool fails) : fails_(fails) {}
    qint32 ReportsCount() const { return 0; }

    Q_INVOKABLE QString EditDescription(const QString& StrSource, bool& Cancel)
    {
        recordDescription({{QStringLiteral("member"), QStringLiteral("EditDescription")},
                           {QStringLiteral("source"), StrSource},
                           {QStringLiteral("cancelIn"), Cancel}});
        if (fails_)
            throw std::runtime_error("the editor broke down");
        const QVariantMap answer = qApp->property("testEditAnswer").toMap();
        if (answer.isEmpty())
            return StrSource.toUpper();
        if (answer.value(QStringLiteral("cancel")).toBool()) {
            Cancel = true;
            return QString();
        }
        return answer.value(QStringLiteral("text")).toString();
    }

    // Declared by reference, as description plug-ins declare it; nothing is read back.
    Q_INVOKABLE void ShowDescription(QString& txtSource)
    {
        recordDescription({{QStringLiteral("member"), QStringLiteral("ShowDescription")},
                           {QStringLiteral("source"), txtSource}});
        if (fails_)
            throw tarnell::Error(5, QStringLiteral("The viewer <b>broke</b> down"));
        txtSource.clear();
    }

private:
    bool fails_;
};

class ManyReportsPlugin final : public QObject {
    Q_OBJECT
    Q_PROPERTY(qint32 ReportsCount READ ReportsCount CONSTANT)

public:
    qint32 ReportsCount() const { return 2000000000; }
    Q_INVOKABLE QString ReportTitle(qint32 Index) const
    {
        if (Index >= 1000)
            throw tarnell::Error(9, QStringLiteral("Asked for report %1 of the many").arg(Index));
        return Index == 0 ? QString(100000, QLatin1Char('T')) : QStringLiteral("Report %1").arg(Index);
    }
};

class BrokenPlugin final : public QObject {
    Q_OBJECT
    Q_PROPERTY(qint32 ReportsCount READ ReportsCount CONSTANT)

public:
    qint32 ReportsCount() const { throw tarnell::Error(5, QStringLiteral("This plug-in is out of order")); }
};

class TestReportFactory final : public QObject, public tarnell::components::ComponentFactory {
    Q_OBJECT
    Q_PLUGIN_METADATA(IID TARNELL_COMPONENT_IID FILE "testreportplugin.json")
    Q_INTERFACES(tarnell::components::ComponentFactory)

public:
    QObject* create(const QString& identifier) override
    {
        const auto is = [&](const char* id) { return identifier.compare(QLatin1String(id), Qt::CaseInsensitive) == 0; };
        if (is("TarnellTest.Reports"))
            return new ReportPlugin(2);
        if (is("TarnellTest.NoReports"))
            return new ReportPlugin(0);
        if (is("TarnellTest.Negative"))
            return new ReportPlugin(-3);
        if (is("TarnellTest.Many"))
            return new ManyReportsPlugin;
        if (is("TarnellTest.Broken"))
            return new BrokenPlugin;
        if (is("TarnellTest.Describe"))
            return new DescriptionPlugin(false);
        if (is("TarnellTest.DescribeFails"))
            return new DescriptionPlugin(true);
        return nullptr;
    }
};

} // namespace

#include "testreportplugin.moc"
