/*
 * Lets the user add, rename, delete and import the categories of the open catalogue. Each list
 * item carries its category's id under Qt::UserRole, and the handlers work with that id, not with
 * the row. A handler checks that the catalogue may be changed, makes the change through the
 * categories or diskinfo functions, and then has LoadCat() read the list again, so the window
 * shows what is stored. New and Edit share askName(), which repeats its question until the name is
 * usable or empty, and then select the category concerned.
 */
#include "app/scanning/frmeditcat.h"

#include "app/catalogue/globals.h"
#include "app/scanning/categories.h"
#include "app/scanning/frmaddcatfromdb.h"
#include "app/windows/windowrules.h"
#include "platform/db/database.h"
#include "platform/dialogs/dialogs.h"

#include <QApplication>
#include <QHBoxLayout>
#include <QListWidget>
#include <QPushButton>
#include <QVBoxLayout>

#include <functional>
#include <optional>

using namespace tarnell;
namespace categories = tarnell::scanning::categories;
using categories::NameProblem;

namespace {

void exclamation(const QString& text, QWidget* owner, const QString& title = {})
{
    dialogs::msgBox(text, dialogs::Icon::Exclamation, dialogs::Buttons::OK, title, owner);
}

// Asks for a name until it can be used; none when the box is left empty.
std::optional<QString> askName(QWidget* owner, const QString& prompt, const QString& title, QString entry,
                               const QString& existsText, const std::function<NameProblem(const QString&)>& check)
{
    // Here continue leaves the switch and starts the next round of the loop. entry keeps the
    // refused text and is the next box's preset: after typing Films when that name exists, the
    // user sees the message and then the box with Films still in it.
    for (;;) {
        entry = dialogs::inputBox(prompt, title, entry, owner);
        switch (check(entry)) {
        case NameProblem::TooLong:
            exclamation(categories::tooLongText(), owner);
            continue;
        case NameProblem::Empty:
            return std::nullopt;
        case NameProblem::Exists:
            exclamation(existsText, owner);
            continue;
        case NameProblem::None:
            return entry;
        }
    }
}

} // namespace

// LoadCat() comes last because it fills List1 and may show an error box over this window.
frmEditCat::frmEditCat(QWidget* owner) : QDialog(owner)
{
    setWindowTitle(QStringLiteral("Edit categories"));
    setWindowFlags(Qt::Dialog | Qt::MSWindowsFixedSizeDialogHint | Qt::CustomizeWindowHint | Qt::WindowTitleHint
                   | Qt::WindowCloseButtonHint);

    List1 = new QListWidget(this);
    List1->setSelectionMode(QAbstractItemView::SingleSelection);
    Command3 = new QPushButton(QStringLiteral("New"), this);
    Command1 = new QPushButton(QStringLiteral("Edit"), this);
    Command2 = new QPushButton(QStringLiteral("Delete"), this);
    Command5 = new QPushButton(QStringLiteral("Get from DB..."), this);
    Command5->setToolTip(QStringLiteral("Get list of categories from another database."));
    Command4 = new QPushButton(QStringLiteral("Close"), this);
    auto* buttons = new QVBoxLayout;
    // Push buttons in a dialog are auto-default unless told otherwise; with this off, Enter in the
    // list does not press New or Delete by accident.
    for (QPushButton* b : {Command3, Command1, Command2, Command5}) {
        b->setAutoDefault(false);
        buttons->addWidget(b);
    }
    buttons->addStretch();
    Command4->setAutoDefault(false);
    buttons->addWidget(Command4);
    auto* layout = new QHBoxLayout(this);
    layout->addWidget(List1, 1);
    layout->addLayout(buttons);
    // Taken after the layout is filled, so the hint covers all buttons; the window is never
    // smaller than 400 by 320.
    setFixedSize(sizeHint().expandedTo(QSize(400, 320)));

    connect(Command3, &QPushButton::clicked, this, [this] { Command3_Click(); });
    connect(Command1, &QPushButton::clicked, this, [this] { Command1_Click(); });
    connect(Command2, &QPushButton::clicked, this, [this] { Command2_Click(); });
    connect(Command5, &QPushButton::clicked, this, [this] { Command5_Click(); });
    connect(Command4, &QPushButton::clicked, this, [this] { done(QDialog::Accepted); });

    // Close stays enabled, so a read-only catalogue can still be looked at. The click handlers
    // test for read-only again themselves.
    if (Globals::IsDatabaseReadOnly()) {
        for (QPushButton* b : {Command1, Command2, Command3, Command5})
            b->setEnabled(false);
    }
    new windows::WindowRules(this, {});
    LoadCat();
}

// Blocks until the window is closed; the window lives on the stack and is gone on return.
void frmEditCat::showModal(QWidget* owner)
{
    frmEditCat window(owner);
    window.exec();
}

// Gives 0 for a row outside the list, including -1, because item() returns null there.
qint32 frmEditCat::categoryId(int row, const QListWidget* list)
{
    const QListWidgetItem* item = list->item(row);
    return item ? item->data(Qt::UserRole).toInt() : 0;
}

void frmEditCat::showError(const Error& e)
{
    exclamation(e.description() + QStringLiteral("\nCode: ") + QString::number(e.number()), this);
}

// Rebuilds the list from the catalogue. When no database is open it returns early and leaves the
// rows as they were. Clearing the list deletes its items, so callers must not keep item pointers
// across this call.
void frmEditCat::LoadCat()
{
    if (!Data::IsDatabaseOpen(true))
        return;
    List1->clear();
    // Stays at -1 when the default category is not among the rows.
    protectedRow_ = -1;
    try {
        for (const categories::Category& cat : scanning::diskinfo::listCategories(*Globals::CatalogConnection)) {
            auto* item = new QListWidgetItem(cat.name, List1);
            item->setData(Qt::UserRole, cat.id);
            // An item created with List1 as its parent is appended at once, so its row is the
            // count less one: the first item makes the count 1 and has row 0.
            if (cat.id == categories::kDefaultCategory)
                protectedRow_ = List1->count() - 1;
        }
    } catch (const Error& e) {
        // The old rows were cleared before the read, so after a failure the list is short or empty
        // but shows nothing outdated.
        showError(e);
    }
    // Gives Edit and Delete a target from the start; New and Edit move the selection afterwards
    // with selectCategory().
    if (List1->count() > 0)
        List1->setCurrentRow(0);
}

// Looks the category up by id, since its row may have changed with the reload. If the id is not
// found, the selection made by LoadCat() stays.
void frmEditCat::selectCategory(qint32 catId)
{
    for (int row = 0; row < List1->count(); ++row) {
        if (categoryId(row, List1) == catId) {
            List1->setCurrentRow(row);
            List1->scrollToItem(List1->item(row));
            return;
        }
    }
}

// New
void frmEditCat::Command3_Click()
{
    // NewCat() dereferences the catalogue connection without a test, so these checks must come
    // first.
    if (Globals::IsDatabaseReadOnly() || !Data::IsDatabaseOpen(true))
        return;
    try {
        NewCat();
    } catch (const Error& e) {
        showError(e);
    }
}

void frmEditCat::NewCat()
{
    db::Connection& c = *Globals::CatalogConnection;
    const std::optional<QString> name =
        askName(this, QStringLiteral("New category:"), QStringLiteral("New category"), QString(),
                QStringLiteral("A category with this name already exists!"),
                [&c](const QString& entry) { return categories::checkNewName(c, entry); });
    if (!name)
        return;
    // The new id is kept because LoadCat() selects the first row, and the added category has to be
    // found again after it.
    const qint32 id = scanning::diskinfo::addCategory(c, *name);
    LoadCat();
    selectCategory(id);
}

// Edit
void frmEditCat::Command1_Click()
{
    const QList<QListWidgetItem*> selected = List1->selectedItems();
    if (selected.isEmpty() || Globals::IsDatabaseReadOnly() || !Data::IsDatabaseOpen(true))
        return;
    try {
        // Both values are handed over as copies, which stay valid when EditCat() reloads the list
        // and the item is deleted.
        EditCat(selected.first()->data(Qt::UserRole).toInt(), selected.first()->text());
    } catch (const Error& e) {
        showError(e);
    }
}

void frmEditCat::EditCat(qint32 catId, const QString& oldName)
{
    db::Connection& c = *Globals::CatalogConnection;
    // The old name is the box's first entry and is also given to checkRename(), so that the check
    // can compare the new name with it.
    const std::optional<QString> name =
        askName(this, QStringLiteral("Edit category \"") + oldName + QStringLiteral("\":"), QStringLiteral("Edit category"),
                oldName, QStringLiteral("This category already exist!"),
                [&c, &oldName](const QString& entry) { return categories::checkRename(c, oldName, entry); });
    // A category deleted meanwhile stays deleted.
    if (!name || !categories::rename(c, catId, *name))
        return;
    LoadCat();
    selectCategory(catId);
}

// Delete
void frmEditCat::Command2_Click()
{
    const QList<QListWidgetItem*> selected = List1->selectedItems();
    if (selected.isEmpty() || Globals::IsDatabaseReadOnly() || !Data::IsDatabaseOpen(true))
        return;
    const qint32 id = selected.first()->data(Qt::UserRole).toInt();
    const QString name = selected.first()->text();
    // Tested before the database is asked anything: the default category is refused whether or not
    // it is in use.
    if (id == categories::kDefaultCategory) {
        exclamation(QStringLiteral("This category cannot be deleted, it's a system default category."), this);
        return;
    }
    try {
        db::Connection& c = *Globals::CatalogConnection;
        // Checked before the confirmation, so the user is not asked about a deletion that would
        // then be refused.
        if (categories::inUse(c, id)) {
            exclamation(QStringLiteral("You can't delete this category, the category is currently in use."), this,
                        QStringLiteral("Can't delete!"));
            return;
        }
        if (dialogs::msgBox(QStringLiteral("Are you sure you want to delete category \"") + name
                                + QStringLiteral("\" ?"),
                            dialogs::Icon::Exclamation, dialogs::Buttons::OKCancel, QString(), this)
            != dialogs::Answer::OK)
            return;
        categories::remove(c, id);
    } catch (const Error& e) {
        // Returns without a reload, which leaves the list and the selection as they were for
        // another try.
        showError(e);
        return;
    }
    LoadCat();
}

// Get from DB...
void frmEditCat::Command5_Click()
{
    if (Globals::IsDatabaseReadOnly())
        return;
    frmAddCatFromDB::showModal(this);
    // Reloads whatever happened in the other window, and so the selection goes back to the first
    // row. LoadCat() itself checks that a database is open.
    LoadCat();
}
