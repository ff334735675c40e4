// An example report plug-in for Tarnell: one report, "Disk summary", a window
// that lists every disk of the open catalogue. See docs/plugins.md (installed
// as /usr/share/doc/tarnell-dev/plugins.md) for the rules it follows.

#include <TarnellPlugin/component.h>
#include <TarnellPlugin/interfaces.h>

#include <QDialog>
#include <QDialogButtonBox>
#include <QPlainTextEdit>
#include <QVBoxLayout>

#include <memory>
#include <stdexcept>

namespace {

class DiskSummary final : public QObject {
    Q_OBJECT
    // Asked of every plug-in, also of one that only edits descriptions (0).
    Q_PROPERTY(qint32 ReportsCount READ ReportsCount CONSTANT)

public:
    qint32 ReportsCount() const { return 1; }

    Q_INVOKABLE QString ReportTitle(qint32 Index) const
    {
        if (Index != 0)
            throw std::out_of_range("Index not found!");
        return QStringLiteral("Disk summary");
    }

    // The disks come as a QObject*: declared as anything else, the call fails
    // with "Type mismatch" (13). The list lives until this member returns.
    Q_INVOKABLE void ShowReport(qint32 Index, QObject* kvrDataObjs)
    {
        if (Index != 0)
            throw std::out_of_range("Index not found!");
        auto* disks = qobject_cast<TarnellDataObjects::_kvrDataObjects*>(kvrDataObjs);
        if (!disks)
            throw std::invalid_argument("No list of disks was handed over.");

        QString text = QStringLiteral("%1\n%2\n%3 disks\n\n").arg(disks->sDBTitle(), disks->sDBPath()).arg(disks->Count());
        for (qint32 i = 0; i < disks->Count(); ++i) {
            const std::shared_ptr<TarnellDataObjects::_kvrDataObject> disk = disks->GetKVRData(i);
            text += QStringLiteral("%1  %2  [%3]  %4 files, %5")
                        .arg(disk->sID(), 4, 10, QLatin1Char('0'))
                        .arg(disk->sTitle(), disk->sCategory(), disk->sFiles(), disk->sSize());
            if (!disk->sLoanedTo().isEmpty())
                text += QStringLiteral("  lent to %1").arg(disk->sLoanedTo());
            if (const QByteArray picture = disk->GetSFile(); !picture.isEmpty())
                text += QStringLiteral("  picture %1 (%2 bytes)").arg(disk->sFileName()).arg(picture.size());
            text += QLatin1Char('\n');
        }

        // The report is shown, and closed, before ShowReport returns.
        QDialog window;
        window.setWindowTitle(ReportTitle(Index));
        auto* view = new QPlainTextEdit(text, &window);
        view->setReadOnly(true);
        auto* buttons = new QDialogButtonBox(QDialogButtonBox::Close, &window);
        QObject::connect(buttons, &QDialogButtonBox::rejected, &window, &QDialog::reject);
        auto* layout = new QVBoxLayout(&window);
        layout->addWidget(view);
        layout->addWidget(buttons);
        window.resize(640, 400);
        window.exec();
    }
};

// The library's entry: it makes the classes its metadata lists.
class Factory final : public QObject, public tarnell::components::ComponentFactory {
    Q_OBJECT
    Q_PLUGIN_METADATA(IID TARNELL_COMPONENT_IID FILE "disksummary.json")
    Q_INTERFACES(tarnell::components::ComponentFactory)

public:
    QObject* create(const QString& identifier) override
    {
        if (identifier.compare(QLatin1String("Example.DiskSummary"), Qt::CaseInsensitive) == 0)
            return new DiskSummary;
        return nullptr;
    }
};

} // namespace

#include "disksummary.moc"
