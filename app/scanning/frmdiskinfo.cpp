/*
 * Shows one disk's catalogue record and stores the user's changes to it. The constructor builds
 * the widgets, then Form_Load copies the disk serial and edit mode from Globals, and LoadData
 * fills the boxes. The first show event starts a short timer whose handler does the after-scan
 * work. OK goes through Command1_Click, which settles the category and opens a transaction, and
 * SaveData, which writes inside it. AudioLookupDone, set by a successful disc lookup, decides
 * whether plain keywords or the looked-up disc's data are written. Closing goes through done,
 * which may put it off while a lookup runs.
 */
#include "app/scanning/frmdiskinfo.h"

#include "app/catalogue/globals.h"
#include "app/controls/plainlabel.h"
#include "app/scanning/categories.h"
#include "app/scanning/attachmentview.h"
#include "app/scanning/diskinfo.h"
#include "app/shared/appsettings.h"
#include "app/shared/shared.h"
#include "app/toolkit/qltmodule.h"
#include "app/windows/windowrules.h"
#include "platform/db/database.h"
#include "platform/dialogs/dialogs.h"

#include <QApplication>
#include <QComboBox>
#include <QGridLayout>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QMenu>
#include <QMenuBar>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QVBoxLayout>

using namespace tarnell;
namespace diskinfo = tarnell::scanning::diskinfo;
namespace categories = tarnell::scanning::categories;

namespace {

// Starting limit of the title and keywords boxes only. The category box has no cap of its own, so
// a long new name is caught in Command1_Click instead.
constexpr int kMaxBoxText = 250;

QPushButton* button(const QString& text, QWidget* parent)
{
    auto* b = new QPushButton(text, parent);
    // Push buttons in a QDialog are auto-default unless told otherwise, and Enter in a line edit
    // would then press one of them.
    b->setAutoDefault(false);
    return b;
}

} // namespace

frmDiskInfo::frmDiskInfo(QWidget* parent, QWidget* placeOn) : QDialog(parent)
{
    setWindowTitle(QStringLiteral("Tarnell - Disk information"));
    // CustomizeWindowHint turns off the default title bar buttons, so only the title and the close
    // button named here remain.
    setWindowFlags(Qt::Dialog | Qt::MSWindowsFixedSizeDialogHint | Qt::CustomizeWindowHint | Qt::WindowTitleHint
                   | Qt::WindowCloseButtonHint);

    MenuBar = new QMenuBar(this);
    mnuFile = MenuBar->addMenu(QStringLiteral("File"));
    mnuDescriptionPlugins = mnuFile->addMenu(QStringLiteral("Description plugins"));
    mnuFile->addSeparator();
    mnuClose = mnuFile->addAction(QStringLiteral("Close"));
    connect(mnuClose, &QAction::triggered, this, [this] { done(QDialog::Rejected); });

    FrameAutomatic = new QGroupBox(QStringLiteral("Automatic data"), this);
    Text1_3 = new QLineEdit(FrameAutomatic);
    // These two boxes are for display: LoadData fills them and SaveData does not read them back.
    Text1_3->setEnabled(false);
    Text1_1 = new QLineEdit(FrameAutomatic);
    Text1_1->setEnabled(false);
    auto* automatic = new QGridLayout(FrameAutomatic);
    automatic->addWidget(controls::plainLabel(QStringLiteral("Disk ID:"), FrameAutomatic), 0, 0);
    automatic->addWidget(Text1_3, 0, 1);
    automatic->addWidget(controls::plainLabel(QStringLiteral("DiskType:"), FrameAutomatic), 1, 0);
    automatic->addWidget(Text1_1, 1, 1);

    // Must run before the top row is laid out, which needs FrameAttachment, and before Form_Load,
    // which uses Picture1.
    buildAttachmentBox();

    FrameCustom = new QGroupBox(QStringLiteral("Custom data"), this);
    Text1_0 = new QLineEdit(FrameCustom);
    Text1_0->setMaxLength(kMaxBoxText);
    Text1_4 = new QLineEdit(FrameCustom);
    Text1_4->setMaxLength(kMaxBoxText);
    Text2 = new QLineEdit(FrameCustom);
    Combo1 = new QComboBox(FrameCustom);
    Combo1->setEditable(false);
    Text1_2 = new QPlainTextEdit(FrameCustom);
    Text1_2->setLineWrapMode(QPlainTextEdit::NoWrap);
    Text1_2->setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOn);
    Text1_2->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOn);
    Text1_2->setTabChangesFocus(true);
    // Both setDescription and description go through this wrapper, so loading, lookup, plug-ins
    // and saving treat the text alike.
    description_ = new StoredTextBox(Text1_2);
    auto* custom = new QGridLayout(FrameCustom);
    custom->addWidget(controls::plainLabel(QStringLiteral("Media Name:"), FrameCustom), 0, 0);
    custom->addWidget(Text1_0, 0, 1, 1, 3);
    custom->addWidget(controls::plainLabel(QStringLiteral("Keywords:"), FrameCustom), 1, 0);
    custom->addWidget(Text1_4, 1, 1, 1, 3);
    custom->addWidget(controls::plainLabel(QStringLiteral("Category:"), FrameCustom), 2, 0);
    custom->addWidget(Text2, 2, 1);
    custom->addWidget(controls::plainLabel(QStringLiteral("Existing categories:"), FrameCustom), 2, 2);
    custom->addWidget(Combo1, 2, 3);
    custom->addWidget(controls::plainLabel(QStringLiteral("Description:"), FrameCustom), 3, 0, 1, 4);
    custom->addWidget(Text1_2, 4, 0, 1, 4);

    Command1 = button(QStringLiteral("&Ok"), this);
    Command2 = button(QStringLiteral("&Cancel"), this);
    Command3 = button(QStringLiteral("Re-Query Audio-CD info from FreeDB..."), this);
    connect(Command3, &QPushButton::clicked, this, [this] { Command3_Click(); });
    connect(Command1, &QPushButton::clicked, this, [this] { Command1_Click(); });
    connect(Command2, &QPushButton::clicked, this, [this] { done(QDialog::Rejected); });
    // The activated signal comes only from a choice by the user, and also when the current entry
    // is picked again, which puts its name back over a typed one.
    connect(Combo1, &QComboBox::activated, this, [this] { Combo1_Click(); });

    auto* top = new QHBoxLayout;
    top->addWidget(FrameAutomatic, 1);
    top->addWidget(FrameAttachment);
    auto* buttons = new QHBoxLayout;
    buttons->addWidget(Command3);
    buttons->addStretch();
    buttons->addWidget(Command1);
    buttons->addWidget(Command2);
    auto* layout = new QVBoxLayout(this);
    layout->setMenuBar(MenuBar);
    layout->addLayout(top);
    layout->addWidget(FrameCustom, 1);
    layout->addLayout(buttons);
    // 7800 by 6930 twips at the usual 15 twips a pixel.
    setFixedSize(QSize(520, 462).expandedTo(sizeHint()));

    // The start step runs once, from the event loop and not from inside showEvent, because it may
    // show message boxes and wait for a lookup.
    StartTimer.setSingleShot(true);
    StartTimer.setInterval(20);
    connect(&StartTimer, &QTimer::timeout, this, [this] { StartTimer_Timer(); });
    // Has to come before anything that can close the window, since done tests FREEDB and the
    // pointer is first set here.
    createAudioParts();

    Form_Load(placeOn);
}

// No null test is needed: the constructor ends with Form_Load, which sets rules_. The members
// still exist at this point, so the unload callback can reach StartTimer.
frmDiskInfo::~frmDiskInfo() { rules_->unload(); }

// Looks at the global on each call, so a catalogue closed since the window opened is noticed. It
// throws instead of returning null; LoadData and Command1_Click turn the error into a message box.
db::Connection& frmDiskInfo::connection() const
{
    if (!Globals::CatalogConnection || !Globals::CatalogConnection->isOpen())
        throw Error(91, QStringLiteral("Object variable or With block variable not set"));
    return *Globals::CatalogConnection;
}

void frmDiskInfo::Form_Load(QWidget* placeOn)
{
    // Esc and F1 work from every box.
    rules_ = new windows::WindowRules(this, {.esc = windows::Esc::Closes, .keyPreview = true}, placeOn);
    // Keeps the start step from firing into a window that has already been closed.
    rules_->onUnload([this] { StartTimer.stop(); });
    AudioLookupDone = false;
    serial_ = Globals::CurrentDiskSerial;
    // A write-protected catalogue is shown, never changed.
    EditMode = Globals::DiskEditMode && !Globals::IsDatabaseReadOnly();
    // Read-only boxes, unlike disabled ones, still let the user select, copy and scroll the text.
    // A combo box has no such state, so it is disabled.
    if (!EditMode) {
        Text1_0->setReadOnly(true);
        Text1_2->setReadOnly(true);
        Text1_4->setReadOnly(true);
        Text2->setReadOnly(true);
        Combo1->setEnabled(false);
        Command2->hide(); // OK takes its place at the right
    }
    // Must precede LoadData: LoadAttachment only tells Picture1 to show what is stored and passes
    // no serial itself.
    Picture1->setDisk(serial_, EditMode);
    LoadData();
    LoadPluginList();
    // The window is not visible yet, so the timer is left to showEvent.
    startPending_ = true;
}

void frmDiskInfo::done(int result)
{
    // QDialog routes accept, reject and the close button through done, so this one test covers
    // them all. A postponed result is handed to done again by StartTimer_Timer.
    if (deferCloseDuringLookup(result))
        return;
    QDialog::done(result);
}

// A disk that is not found leaves its boxes empty, but the category list is still filled, with 0
// as the category looked for. Errors are shown and the window stays open.
void frmDiskInfo::LoadData()
{
    Picture1->setToolTip(QString());
    try {
        db::Connection& c = connection();
        const diskinfo::DiskRecord disk = diskinfo::readDisk(c, serial_);
        qint32 category = 0;
        if (!disk.found) {
            dialogs::msgBox(QStringLiteral("ERROR, ID NOT FOUND!\nPLEASE REPORT TO QLX!"), dialogs::Icon::Critical,
                            dialogs::Buttons::OK, QString(), this);
        } else {
            // The limit is for typing: a longer stored text is shown and kept whole.
            const QString keywords = diskinfo::GetKeywords(c, serial_);
            // Must come before setText, which cuts the text at the current limit. A stored title
            // of 255 characters raises the limit to 255; one of 40 leaves it at 250.
            Text1_0->setMaxLength(std::max<int>(kMaxBoxText, int(disk.title.size())));
            Text1_4->setMaxLength(std::max<int>(kMaxBoxText, int(keywords.size())));
            Text1_0->setText(disk.title);
            Text1_1->setText(disk.diskType);
            setDescription(disk.description);
            Text1_3->setText(QString::number(disk.nID));
            Text1_4->setText(keywords);
            category = disk.catID;
            LoadAttachment();
        }
        const QList<diskinfo::Category> categories = diskinfo::listCategories(c);
        {
            const QSignalBlocker quiet(Combo1);
            Combo1->clear();
            for (const diskinfo::Category& cat : categories)
                Combo1->addItem(cat.name);
            // Row -1 means no selection, in which case Combo1_Click leaves the category box alone.
            Combo1->setCurrentIndex(categories.isEmpty() ? -1 : diskinfo::categoryRow(categories, category));
        }
        // Setting the index in code does not emit activated, so the name is copied to the category
        // box by hand.
        Combo1_Click();
    } catch (const Error& e) {
        dialogs::msgBox(e.boxText(), dialogs::Icon::Critical, dialogs::Buttons::OK, QString(), this);
    } catch (const std::exception& e) {
        dialogs::errorBox(QString::fromLocal8Bit(e.what()), QString(), this);
    }
}

// OK reads the category from Text2 alone; the list is just a way to fill that box.
void frmDiskInfo::Combo1_Click()
{
    if (Combo1->currentIndex() >= 0)
        Text2->setText(Combo1->currentText());
}

// Works in stages: settle the category and ask the user, read the track sizes if a disc was looked
// up, then write. Questions and disc reading stay outside the transaction so that it is not held
// open while they wait.
void frmDiskInfo::Command1_Click()
{
    if (!EditMode) {
        done(QDialog::Accepted);
        return;
    }
    try {
        db::Connection& c = connection();
        const QString name = Text2->text();
        // An empty box gives category 1, a known name gives its id, and an unknown name leaves
        // this without a value, which marks the category as one to add.
        std::optional<qint32> catId;
        if (name.isEmpty())
            catId = 1;
        else
            catId = diskinfo::findCategory(c, name);
        const bool addCategory = !catId;
        // Only a new name is measured; one that was found is in the catalogue already.
        if (addCategory && Globals::IsCategoryTooLong(name)) {
            dialogs::msgBox(categories::tooLongText(), dialogs::Icon::Exclamation, dialogs::Buttons::OK, QString(),
                            this);
            return;
        }
        if (addCategory) {
            const dialogs::Answer a = dialogs::msgBox(
                QStringLiteral("New category, do you want to add the new category \"") + name
                    + QStringLiteral("\" to the category list?"),
                dialogs::Icon::Question, dialogs::Buttons::OKCancel, QStringLiteral("New category!"), this);
            if (a != dialogs::Answer::OK)
                return;
        }
        // The substitute goes into the box itself because SaveData takes the title from there.
        if (Text1_0->text().isEmpty())
            Text1_0->setText(QStringLiteral("NoName"));
        if (AudioLookupDone)
            readTrackSizesBeforeSave();
        {
            // The new category, the disk and its keywords are stored together
            // or not at all (a disk deleted meanwhile refuses them all).
            db::Transaction t(c);
            if (addCategory)
                catId = diskinfo::addCategory(c, name);
            // catId has a value on every path here: the default, the one found, or the one just
            // added.
            SaveData(*catId);
            // Not reached when SaveData throws; t then ends without a commit and a category added
            // above is dropped too.
            t.commit();
        }
        // Cleared only after the commit, so a failed save leaves the mode as it was. This window
        // goes by its own EditMode copy.
        Globals::DiskEditMode = false;
    } catch (const Error& e) {
        // Nothing was stored; the window stays open with what the user typed.
        dialogs::msgBox(e.boxText(), dialogs::Icon::Critical, dialogs::Buttons::OK, QString(), this);
        return;
    } catch (const std::exception& e) {
        dialogs::errorBox(QString::fromLocal8Bit(e.what()), QString(), this);
        return;
    }
    // The data is already committed, so trouble while refreshing the main window must not keep
    // this one open or suggest that the save failed. Either callback may be unset.
    try {
        if (Globals::MainWindow.LoadListOfDisks)
            Globals::MainWindow.LoadListOfDisks();
        if (Globals::MainWindow.InitDrives)
            Globals::MainWindow.InitDrives(QString());
    } catch (const Error& e) {
        dialogs::msgBox(e.boxText(), dialogs::Icon::Critical, dialogs::Buttons::OK, QString(), this);
    } catch (...) {
    }
    done(QDialog::Accepted);
}

// Expects the caller's transaction to be open: the exception for a missing disk relies on it to
// undo what was written before.
void frmDiskInfo::SaveData(qint32 catId)
{
    db::Connection& c = connection();
    if (!diskinfo::saveDisk(c, serial_, Text1_0->text(), description(), catId))
        throw Globals::DiskNotInCatalogue();
    // The audio branch passes the keywords box along itself, so keywords are written once in
    // either case.
    if (AudioLookupDone)
        SaveAudioData();
    else
        Globals::SaveDiskKeywords(Text1_4->text(), serial_);
}

void frmDiskInfo::setDescription(const QString& text) { description_->setText(text); }

QString frmDiskInfo::description() const { return description_->text(); }

void frmDiskInfo::showEvent(QShowEvent* e)
{
    QDialog::showEvent(e);
    // Show events come again whenever the window is shown anew; clearing the flag first keeps the
    // start step to a single run.
    if (startPending_) {
        startPending_ = false;
        StartTimer.start();
    }
}
