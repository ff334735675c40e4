/*
 * A modal dialog that copies chosen category names from another database into the open catalogue.
 * Browsing puts a path in Text1 and fills List1 from that file; Import reads only the selected
 * list texts, so the source is not opened again. Import therefore depends on an earlier Browse,
 * and on a catalogue being open at that moment. Failures are shown in message boxes and leave the
 * dialog open, while an import that reports imported names closes it.
 */
#include "app/scanning/frmaddcatfromdb.h"

#include "app/catalogue/globals.h"
#include "app/catalogue/passwords.h"
#include "app/controls/plainlabel.h"
#include "app/scanning/categories.h"
#include "app/toolkit/qltmodule.h"
#include "app/windows/windowrules.h"
#include "platform/db/database.h"
#include "platform/dialogs/dialogs.h"

#include <QApplication>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QPushButton>
#include <QVBoxLayout>

using namespace tarnell;
namespace categories = tarnell::scanning::categories;

namespace {

void exclamation(const QString& text, QWidget* owner)
{
    dialogs::msgBox(text, dialogs::Icon::Exclamation, dialogs::Buttons::OK, QString(), owner);
}

QString failureText(const Error& e)
{
    return e.description() + QStringLiteral("\nCode: ") + QString::number(e.number());
}

} // namespace

frmAddCatFromDB::frmAddCatFromDB(QWidget* owner) : QDialog(owner)
{
    setWindowTitle(QStringLiteral("Import categories from existing db"));
    setWindowFlags(Qt::Dialog | Qt::MSWindowsFixedSizeDialogHint | Qt::CustomizeWindowHint | Qt::WindowTitleHint
                   | Qt::WindowCloseButtonHint);

    Label1 = controls::plainLabel(QStringLiteral("Select database to import from:"), this);
    Text1 = new QLineEdit(this);
    Text1->setReadOnly(true);
    Command1 = new QPushButton(QStringLiteral("Browse..."), this);
    Label2 = controls::plainLabel(QStringLiteral("Select categories to import:"), this);
    List1 = new QListWidget(this);
    List1->setSelectionMode(QAbstractItemView::ExtendedSelection);
    Command2[0] = new QPushButton(QStringLiteral("Select all"), this);
    Command2[1] = new QPushButton(QStringLiteral("Select none"), this);
    Label3 = controls::plainLabel(QStringLiteral("Note: Only categories that doesn't already exist, will be imported."),
                                  this);
    Command3 = new QPushButton(QStringLiteral("&Import"), this);
    Command4 = new QPushButton(QStringLiteral("&Cancel"), this);
    // Push buttons in a QDialog are auto-default unless told otherwise, and Enter would then click
    // one of them.
    for (QPushButton* b : {Command1, Command2[0], Command2[1], Command3, Command4})
        b->setAutoDefault(false);

    auto* file = new QHBoxLayout;
    file->addWidget(Text1, 1);
    file->addWidget(Command1);
    auto* selection = new QHBoxLayout;
    selection->addWidget(Command2[0]);
    selection->addWidget(Command2[1]);
    selection->addStretch();
    auto* bottom = new QHBoxLayout;
    bottom->addStretch();
    bottom->addWidget(Command3);
    bottom->addWidget(Command4);
    auto* layout = new QVBoxLayout(this);
    layout->addWidget(Label1);
    layout->addLayout(file);
    layout->addWidget(Label2);
    layout->addWidget(List1, 1);
    layout->addLayout(selection);
    layout->addWidget(Label3);
    layout->addLayout(bottom);
    // The size is what the layout asks for, but at least 440 by 400; a hint of 380 by 450 gives
    // 440 by 450.
    setFixedSize(sizeHint().expandedTo(QSize(440, 400)));

    connect(Command1, &QPushButton::clicked, this, [this] { Command1_Click(); });
    connect(Command2[0], &QPushButton::clicked, this, [this] { Command2_Click(0); });
    connect(Command2[1], &QPushButton::clicked, this, [this] { Command2_Click(1); });
    connect(Command3, &QPushButton::clicked, this, [this] { Command3_Click(); });
    connect(Command4, &QPushButton::clicked, this, [this] { done(QDialog::Rejected); });

    new windows::WindowRules(this, {});
}

void frmAddCatFromDB::showModal(QWidget* owner)
{
    frmAddCatFromDB window(owner);
    // exec() blocks until the dialog closes, so the window can live on the stack. Its result is
    // dropped: callers do not learn whether anything was imported.
    window.exec();
}

// Browse...
void frmAddCatFromDB::Command1_Click()
{
    int filterIndex = 1;
    const QString path =
        QLTModule::ShowFileDialog(QStringLiteral("Tarnell Database (*.kvr)|*.kvr"), this, Globals::LastDir,
                                  QStringLiteral("Open database:"), 0, false, filterIndex, QString());
    if (path.isEmpty())
        return;
    // The dialog's filter offers just .kvr, yet .mdb is accepted here too. Lower-casing lets
    // "DISKS.KVR" pass. A refused file returns before Text1 and the list are touched, so an
    // earlier choice stays usable.
    const QString ending = path.right(4).toLower();
    if (ending != QLatin1String(".kvr") && ending != QLatin1String(".mdb")) {
        exclamation(QStringLiteral("Invalid database format."), this);
        return;
    }
    Text1->setText(path);
    LoadCats(path);
}

void frmAddCatFromDB::LoadCats(const QString& path)
{
    // Cleared before opening, so that names from the previous file never stand under the new path,
    // whichever way the load ends.
    List1->clear();
    const catalogue::OtherCatalogue source =
        catalogue::openOtherCatalogue(path, this, {}, {QStringLiteral("CATEGORIES")});
    // A cancelled opening also clears the path, which makes Import ask for a database again.
    // Without a connection the path stays and the list is empty, so Import stops at its check for
    // selected names instead.
    if (source.cancelled) {
        Text1->clear();
        return;
    }
    if (!source.connection)
        return;
    try {
        for (const categories::Category& cat : categories::importable(*source.connection))
            List1->addItem(cat.name);
    } catch (const Error& e) {
        // A file that opens but holds no readable categories lists nothing.
        exclamation(failureText(e), this);
    }
}

// "Select all" (0), "Select none" (1)
void frmAddCatFromDB::Command2_Click(int index)
{
    // One handler serves both buttons: index 0 selects each row, index 1 deselects it. An empty
    // list is left as it is.
    for (int row = 0; row < List1->count(); ++row)
        List1->item(row)->setSelected(index == 0);
}

// Import
void frmAddCatFromDB::Command3_Click()
{
    if (Text1->text().isEmpty()) {
        exclamation(QStringLiteral("Please open the database you want to import from first."), this);
        return;
    }
    QStringList names;
    for (int row = 0; row < List1->count(); ++row) {
        if (List1->item(row)->isSelected())
            names << List1->item(row)->text();
    }
    if (names.isEmpty()) {
        exclamation(QStringLiteral("Please select one or more categories to import, then click on Import."), this);
        return;
    }
    // This must come before the import, which dereferences the global catalogue connection.
    if (!Data::IsDatabaseOpen(true))
        return;
    categories::ImportCounts counts;
    try {
        categories::importNames(*Globals::CatalogConnection, names, counts);
    } catch (const Error& e) {
        // The dialog stays open with its list and selection intact, so the user can try again.
        exclamation(failureText(e), this);
        return;
    }
    const categories::ImportReport report = categories::importReport(counts);
    // This message is independent of the two below: one import can report names that were too long
    // and then also those imported, in two boxes. Only the imported and none-new messages exclude
    // each other.
    if (!report.tooLong.isEmpty())
        exclamation(report.tooLong, this);
    if (!report.imported.isEmpty()) {
        dialogs::msgBox(report.imported, dialogs::Icon::Information, dialogs::Buttons::OK, QString(), this);
        // Closes only when there was something imported to report; otherwise the dialog stays open
        // for another selection or file.
        done(QDialog::Accepted);
    } else if (!report.noneNew.isEmpty()) {
        exclamation(report.noneNew, this);
    }
}
