/*
 * Runs the two-page cover dialog: page 0 picks disks, page 1 picks a template, previews it and
 * prints. Disks are read and message boxes shown on the window's thread, while measuring, drawing
 * and painting run in background lambdas that hold their own copies of what they need and hand a
 * result struct back to previewDrawn, printChecked or coverPrinted. Printing is a chain:
 * PrintCovers checks the template, printChecked asks for the printer, then printCover and
 * coverPrinted alternate until the last picked row. Resetting preview_, checking_ or printJob_
 * abandons that work. A preview may still be drawing when printing starts, so printingUnderWay_
 * and isDrawing() together settle who restores the cursor and the menus.
 */
#include "app/covers/frmcovers.h"

#include "app/catalogue/globals.h"
#include "app/controls/line3d.h"
#include "app/controls/twips.h"
#include "app/covers/coverfolders.h"
#include "app/covers/coverformat.h"
#include "app/covers/coverhooks.h"
#include "app/covers/coverpreview.h"
#include "app/covers/coverfields.h"
#include "app/covers/coverrender.h"
#include "app/covers/covertemplate.h"
#include "app/shared/displaytext.h"
#include "app/shared/shared.h"
#include "app/toolkit/picarray.h"
#include "app/toolkit/qltmodule.h"
#include "app/windows/windowrules.h"
#include "platform/core/background.h"
#include "platform/core/error.h"
#include "platform/core/fileio.h"
#include "platform/dialogs/dialogs.h"
#include "platform/report/printfonts.h"
#include "platform/report/printoutput.h"
#include "platform/settings/settingsstore.h"
#include "platform/volumes/volumes.h"

#include <QAction>
#include <QApplication>
#include <QCheckBox>
#include <QComboBox>
#include <QLabel>
#include <QListWidget>
#include <QMenu>
#include <QMenuBar>
#include <QPainter>
#include <QPrinter>
#include <QPushButton>
#include <QVBoxLayout>

#include <cmath>
#include <new>
#include <utility>

using namespace tarnell;

namespace Covers {

// This text is also what currentEntry() returns, so a change here changes the file name proposed
// for a saved preview too.
QString DiskEntry(qint32 id, const QString& title) { return DisplayText::fourDigits(id) + QStringLiteral(" - ") + title; }

// Swaps one character for one, so the length stays the same: "0012 - Part 1/2: Music" becomes
// "0012 - Part 1-2. Music".
QString GetLegalFilename(const QString& text)
{
    QString s = text;
    s.replace(QLatin1Char('\\'), QLatin1Char('-'));
    s.replace(QLatin1Char('/'), QLatin1Char('-'));
    s.replace(QLatin1Char(':'), QLatin1Char('.'));
    s.replace(QLatin1Char('*'), QLatin1Char('+'));
    s.replace(QLatin1Char('"'), QLatin1Char('\''));
    s.replace(QLatin1Char('<'), QLatin1Char('-'));
    s.replace(QLatin1Char('>'), QLatin1Char('-'));
    s.replace(QLatin1Char('|'), QLatin1Char('I'));
    return s;
}

// Only the entry goes through GetLegalFilename; the template name is used as it is. With no
// current disk the entry is empty and a template "Slim" gives "Slim_[]_preview.bmp".
QString ProposedPreviewName(const QString& templateName, const QString& entry)
{
    return templateName + QStringLiteral("_[") + GetLegalFilename(entry) + QStringLiteral("]_preview.bmp");
}

// The extension is compared without regard to case and is added, not exchanged: "a.BMP" stays as
// it is, while "a.jpg" becomes "a.jpg.bmp".
QString BitmapPath(const QString& chosen)
{
    return QLTModule::GetExtension(chosen, true).toLower() == QLatin1String(".bmp") ? chosen
                                                                                    : chosen + QStringLiteral(".bmp");
}

// All sizes are in millimetres. Comparing as float drops the noise of double arithmetic, so a
// cover of 210.00000001 still fits a width of 210; an exact match fits as well.
bool FitsPaper(const QSizeF& printable, double width, double height)
{
    return !(float(printable.width()) < float(width) || float(printable.height()) < float(height));
}

} // namespace Covers

namespace {

const QString kSection = QStringLiteral("General");
const QString kTemplateKey = QStringLiteral("CoverMakerTemplate");
// The zoom section has the same text as the template's key, but the two are separate settings: the
// template name is stored under "General". Changing one of these strings makes the value already
// stored under it unreachable.
const QString kZoomSection = QStringLiteral("CoverMakerTemplate");
const QString kZoomKey = QStringLiteral("ZoomWindow");

// The hourglass for as long as it lives.
class WaitCursor {
public:
    // Override cursors form a stack in Qt, so this push must be matched by exactly one pop, which
    // active_ sees to.
    WaitCursor() { QApplication::setOverrideCursor(Qt::WaitCursor); }
    ~WaitCursor() { restore(); }
    // A copy would carry its own active_ and pop the cursor a second time.
    WaitCursor(const WaitCursor&) = delete;
    WaitCursor& operator=(const WaitCursor&) = delete;
    // May be called early, so that a message box appears with the normal cursor; the destructor
    // then finds active_ false and pops nothing.
    void restore()
    {
        if (active_)
            QApplication::restoreOverrideCursor();
        active_ = false;
    }

private:
    bool active_ = true;
};

void letMessagesRun() { QCoreApplication::processEvents(); }

void writeSetting(const QString& section, const QString& key, const QString& value)
{
    try {
        SettingsStore::forApp().setValue(section, key, value);
    } catch (const Error&) {
        // A setting that cannot be written is not worth a message here.
    }
}

// Gives a failed allocation the same form as other errors, so its boxText() can be shown in the
// same boxes.
Error outOfMemory() { return Error(7, QStringLiteral("Out of memory")); }

// Thrown when a hook of Covers::MainWindow is not set, when it returns no disk collection, or when
// a listed entry is null.
Error dataObjectsMissing()
{
    return Error(429, QStringLiteral("ActiveX component can't create object"));
}

} // namespace

// Creates the controls, connects them and only then calls Form_Load, which fills and reads nearly
// all of them.
frmCovers::frmCovers(QWidget* owner) : QDialog(owner)
{
    setObjectName(QStringLiteral("frmCovers"));
    // CustomizeWindowHint switches off the default title bar buttons, so the title and the close
    // button have to be asked for by name.
    setWindowFlags(Qt::Dialog | Qt::MSWindowsFixedSizeDialogHint | Qt::CustomizeWindowHint | Qt::WindowTitleHint
                   | Qt::WindowCloseButtonHint);
    QFont tahoma(QStringLiteral("Tahoma"));
    tahoma.setPointSizeF(8.25);
    setFont(tahoma);

    auto* menuBar = new QMenuBar(this);
    QMenu* mnuFile = menuBar->addMenu(QStringLiteral("&File"));
    mnuFile->setObjectName(QStringLiteral("mnuFile"));
    mnuSaveAs = mnuFile->addAction(QStringLiteral("Save Preview As..."));
    mnuSaveAs->setShortcut(QKeySequence(Qt::CTRL | Qt::Key_S));
    mnuPreview = mnuFile->addAction(QStringLiteral("Open Preview..."));
    mnuPreview->setShortcut(QKeySequence(Qt::Key_F2));
    mnuFile->addSeparator();
    mnuClose = mnuFile->addAction(QStringLiteral("Close"));
    mnuClose->setShortcut(QKeySequence(Qt::CTRL | Qt::Key_Q));
    mnuSaveAs->setEnabled(false);
    mnuPreview->setEnabled(false);

    // Controls at their places, given in twips.
    auto* client = new QWidget(this);
    const double tx = controls::twipsPerPixelX(this), ty = controls::twipsPerPixelY(this);
    // Converts twips to pixels and rounds each value on its own. Where a pixel is 15 twips, the
    // list's left 180 and top 465 become 12 and 31.
    const auto place = [&](QWidget* w, double left, double top, double width, double height) {
        w->setGeometry(int(std::lround(left / tx)), int(std::lround(top / ty)), int(std::lround(width / tx)),
                       int(std::lround(height / ty)));
    };
    const auto label = [&](const QString& text) {
        auto* l = new QLabel(text, client);
        // Without this QLabel guesses the format and could read a text containing tags as rich
        // text.
        l->setTextFormat(Qt::PlainText);
        return l;
    };
    line3d1 = new line3d(client);
    place(line3d1, 0, 15, 7410, 30);
    Label1 = label(QStringLiteral("Select disk(s):"));
    QFont bold = Label1->font();
    bold.setBold(true);
    Label1->setFont(bold);
    place(Label1, 180, 210, 6270, 240);
    List1 = new QListWidget(client);
    List1->setSelectionMode(QAbstractItemView::ExtendedSelection);
    place(List1, 180, 465, 6270, 5130);
    Combo1 = new QComboBox(client);
    Combo1->setEditable(false);
    // Lies over the top of List1, and the preview ends at the same 5595 twips as the list. The two
    // pages share this area, and DoSetup shows one set of controls or the other.
    place(Combo1, 180, 465, 6270, 315);
    Label2 = label(QStringLiteral("Preview:"));
    place(Label2, 210, 840, 2000, 240);
    Preview = new CoverPreview(client);
    place(Preview, 180, 1095, 6270, 4500);
    Label3 = label(QStringLiteral("n discs selected"));
    place(Label3, 210, 5745, 3600, 240);
    Label4 = label(QStringLiteral("Zoom:"));
    place(Label4, 3900, 5745, 560, 240);
    const char* zooms[] = {"50%", "100%", "150%"};
    const int zoomLefts[] = {4470, 5145, 5820};
    for (int i = 0; i < 3; ++i) {
        Command4[size_t(i)] = new QPushButton(QString::fromLatin1(zooms[i]), client);
        Command4[size_t(i)]->setAutoDefault(false);
        place(Command4[size_t(i)], zoomLefts[i], 5700, 630, 345);
    }
    Check1 = new QCheckBox(QStringLiteral("Zoom from relative to window"), client);
    Check1->setChecked(true);
    place(Check1, 3450, 6090, 3000, 240);
    line3d2 = new line3d(client);
    place(line3d2, 180, 6360, 6270, 30);
    Command2 = new QPushButton(QStringLiteral("Select all"), client);
    place(Command2, 180, 6525, 1080, 375);
    Command3 = new QPushButton(QStringLiteral("Select none"), client);
    place(Command3, 1320, 6525, 1080, 375);
    Command1[2] = new QPushButton(QStringLiteral("<< Back"), client);
    place(Command1[2], 3120, 6525, 1080, 375);
    Command1[1] = new QPushButton(QStringLiteral("Next >>"), client);
    place(Command1[1], 4260, 6525, 1080, 375);
    Command1[0] = new QPushButton(QStringLiteral("&Cancel"), client);
    place(Command1[0], 5370, 6525, 1080, 375);
    // Push buttons in a dialog are auto-default, so Enter would press whichever has the focus.
    // Turning that off here and for the zoom buttons leaves Enter to Command1[1].
    for (QPushButton* b : {Command2, Command3, Command1[0], Command1[2]})
        b->setAutoDefault(false);
    Command1[1]->setDefault(true);
    Command1[2]->setEnabled(false);
    Label2->hide();
    Label4->setEnabled(false);
    for (QPushButton* b : Command4)
        b->setEnabled(false);

    client->setFixedSize(int(std::lround(6630 / tx)), int(std::lround(7020 / ty)));
    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(0);
    layout->setMenuBar(menuBar);
    layout->addWidget(client);
    // Makes the dialog follow the fixed size of the client area plus the menu bar, so the user
    // cannot resize it.
    layout->setSizeConstraint(QLayout::SetFixedSize);

    // The index tells Command1_Click which button it was: 0 cancels, 1 goes on or prints, 2 goes
    // back.
    connect(Command1[0], &QPushButton::clicked, this, [this] { Command1_Click(0); });
    connect(Command1[1], &QPushButton::clicked, this, [this] { Command1_Click(1); });
    connect(Command1[2], &QPushButton::clicked, this, [this] { Command1_Click(2); });
    connect(Command2, &QPushButton::clicked, this, [this] { List1->selectAll(); });
    connect(Command3, &QPushButton::clicked, this, [this] { List1->clearSelection(); });
    connect(List1, &QListWidget::itemSelectionChanged, this, [this] { updateCount(); });
    // This signal also comes when code changes the index. DoSetup relies on that to draw the first
    // template, and Combo1_Click ignores it while IsLoading is set.
    connect(Combo1, &QComboBox::currentIndexChanged, this, [this] { Combo1_Click(); });
    const int percents[] = {50, 100, 150};
    for (int i = 0; i < 3; ++i)
        connect(Command4[size_t(i)], &QPushButton::clicked, this, [this, p = percents[i]] { Preview->setZoom(p); });
    // The box means "relative to window" and the preview takes the opposite, hence the negation.
    // clicked comes from the user only, so Form_Load, which sets the box in code, has to pass the
    // value on itself.
    connect(Check1, &QCheckBox::clicked, this, [this] { Preview->setZoomFromOriginal(!Check1->isChecked()); });
    connect(Preview, &CoverPreview::doubleClicked, this, [this] { mnuPreview_Click(); });
    connect(mnuSaveAs, &QAction::triggered, this, [this] { SavePreview(QString()); });
    connect(mnuPreview, &QAction::triggered, this, [this] { mnuPreview_Click(); });
    connect(mnuClose, &QAction::triggered, this, [this] { close(); });
    // Ctrl+A selects every disk wherever the focus is, also on the template page.
    auto* selectAll = new QAction(this);
    selectAll->setShortcut(QKeySequence(Qt::CTRL | Qt::Key_A));
    selectAll->setShortcutContext(Qt::WindowShortcut);
    connect(selectAll, &QAction::triggered, this, [this] { List1->selectAll(); });
    addAction(selectAll);

    // Keys reach the window first: F1 asks for the help; Esc is not bound.
    rules_ = new windows::WindowRules(this, {.keyPreview = true, .helpWithModifiers = false});
    rules_->onUnload([this] { Form_Unload(); });
    // Covers are drawn on other threads, which find the fonts' substitutions in place.
    report::InstallFontSubstitutions();
    Form_Load();
}

// Unloads while the child widgets still exist: Form_Unload reads Check1, and stopPrinting may
// enable controls again. The base class destructor deletes those widgets later.
frmCovers::~frmCovers() { rules_->unload(); }

void frmCovers::showModal(QWidget* owner)
{
    frmCovers window(owner);
    window.exec();
}

void frmCovers::Form_Load()
{
    // Keeps Combo1_Click from drawing while the template list is filled and the saved template is
    // picked; also set before waiting events are let through below.
    IsLoading = true;
    WaitCursor wait;
    letMessagesRun();
    try {
        setWindowTitle(MainState::AppName + QStringLiteral(" - Cover Maker"));
        WizardPage = 0;
        LoadTemplates();
        // Without a catalogue file the list stays empty and noCatalogue_ makes DoSetup disable the
        // Next button; this is not reported as an error.
        if (QLTModule::FileExists(Globals::CurrentCatalogPath)) {
            if (!Covers::MainWindow.GetKVRDataObjects)
                throw dataObjectsMissing();
            DiskObjects = Covers::MainWindow.GetKVRDataObjects(false);
            if (!DiskObjects)
                throw dataObjectsMissing();
            for (qint32 i = 0; i < DiskObjects->Count(); ++i) {
                const auto o = DiskObjects->GetKVRData(i);
                // A null entry still gets an empty row. Rows must match the indexes of DiskObjects
                // one to one, because diskOfRow uses the row number as the index.
                List1->addItem(o ? Covers::DiskEntry(o->sID(), o->sTitle()) : QString());
            }
        } else {
            noCatalogue_ = true;
        }
        // The template of the last pick, by its exact name.
        const QString saved = SettingsStore::forApp().value(kSection, kTemplateKey);
        // If the saved name is no longer in the list, findText returns -1 and nothing is picked;
        // DoSetup then takes the first template when page 1 opens.
        Combo1->setCurrentIndex(saved.isEmpty() ? -1 : Combo1->findText(saved, Qt::MatchExactly | Qt::MatchCaseSensitive));
        DoSetup();
        const QString zoom = SettingsStore::forApp().value(kZoomSection, kZoomKey, QStringLiteral("1"));
        // The setting is read as a number: "0" clears the box, and a missing setting counts as
        // "1", which ticks it.
        Check1->setChecked(CoverFormat::leadingNumber(zoom) != 0);
        Preview->setZoomFromOriginal(!Check1->isChecked());
    } catch (const Error& e) {
        // Takes the hourglass away before the box waits for an answer. After the box the window
        // still opens, with whatever was loaded up to the failure.
        wait.restore();
        dialogs::msgBox(e.boxText(), dialogs::Icon::Exclamation, dialogs::Buttons::OK, QString(), this);
    } catch (const std::bad_alloc&) {
        wait.restore();
        dialogs::msgBox(outOfMemory().boxText(), dialogs::Icon::Exclamation, dialogs::Buttons::OK, QString(), this);
    }
    // From here on a change of template draws. A template picked above has not been drawn yet;
    // DoSetup does that on reaching page 1.
    IsLoading = false;
    updateCount();
}

// Background work is dropped before the disk objects are released. The zoom choice is stored here,
// whereas the template name is stored each time a template has been handled.
void frmCovers::Form_Unload()
{
    // A cover still being drawn or printed is stopped: nothing more comes of it.
    preview_.reset();
    stopPrinting();
    writeSetting(kZoomSection, kZoomKey, Check1->isChecked() ? QStringLiteral("1") : QStringLiteral("0"));
    DiskObjects.reset();
}

// Catches its own errors, so that a failure to list the templates still lets Form_Load go on to
// the disks. Each item shows the name and carries the path as its data, which
// currentTemplatePath() reads back.
void frmCovers::LoadTemplates()
{
    Combo1->clear();
    try {
        for (const Covers::TemplateEntry& t : Covers::ListTemplates())
            Combo1->addItem(t.name, t.path);
    } catch (const Error& e) {
        dialogs::msgBox(e.boxText(), dialogs::Icon::Exclamation, dialogs::Buttons::OK, QString(), this);
    }
    // A combo box selects its first item by itself when it is filled; this undoes that, so that
    // "no template picked" can be told apart.
    Combo1->setCurrentIndex(-1);
}

// Sets the controls for WizardPage and, on page 1, starts the preview. Call it after each change
// of WizardPage.
void frmCovers::DoSetup()
{
    const bool page0 = WizardPage == 0;
    if (page0) {
        Command1[1]->setEnabled(!noCatalogue_);
        Command1[1]->setText(QStringLiteral("Next >>"));
        Label1->setText(QStringLiteral("Select the disc(s) you want to make covers for:"));
    } else {
        Command1[1]->setText(QStringLiteral("Print..."));
        Label1->setText(QStringLiteral("Select template:"));
    }
    Command1[2]->setEnabled(!page0);
    List1->setVisible(page0);
    Command2->setVisible(page0);
    Command3->setVisible(page0);
    Combo1->setVisible(!page0);
    Preview->setVisible(!page0);
    Label2->setVisible(!page0);
    for (QPushButton* b : Command4)
        b->setEnabled(!page0);
    Label4->setEnabled(!page0);
    Check1->setEnabled(!page0);
    const bool current = Combo1->currentIndex() >= 0;
    mnuSaveAs->setEnabled(!page0 && current);
    mnuPreview->setEnabled(!page0 && current);
    if (page0)
        return;
    // A template already picked causes no index change and so no signal, so the drawing is started
    // directly. Otherwise picking index 0 starts it through the signal. With no templates at all
    // nothing is drawn.
    if (current)
        Combo1_Click();
    else if (Combo1->count() > 0)
        Combo1->setCurrentIndex(0); // draws it
}

void frmCovers::updateCount()
{
    Label3->setText(QString::number(List1->selectedItems().size()) + QStringLiteral(" disc(s) selected."));
}

QString frmCovers::currentTemplatePath() const { return Combo1->currentData().toString(); }

// The current row is the one with the focus and need not be selected. The preview and its proposed
// name follow the current row, while printing follows the selection.
QString frmCovers::currentEntry() const
{
    const QListWidgetItem* item = List1->currentItem();
    return item ? item->text() : QString();
}

// Finds the listed disk by row and fetches it anew by its id, with its file data if asked. Throws
// Error when there is no collection, when the row is out of range (such as -1 for no current row),
// or when the entry or the hook is missing; it never returns null for these cases.
std::shared_ptr<TarnellDataObjects::_kvrDataObject> frmCovers::diskOfRow(int row, bool fileData) const
{
    if (!DiskObjects || row < 0 || row >= DiskObjects->Count())
        throw Error(9, QStringLiteral("Subscript out of range"));
    const auto listed = DiskObjects->GetKVRData(row);
    if (!listed || !Covers::MainWindow.GetKVRDataObject)
        throw dataObjectsMissing();
    return Covers::MainWindow.GetKVRDataObject(listed->sID(), fileData);
}

void frmCovers::Command1_Click(int index)
{
    switch (index) {
    case 0:
        close();
        break;
    case 2:
        if (WizardPage > 0) {
            --WizardPage;
            // A preview still being drawn is for the page left.
            preview_.reset();
            // The abandoned preview no longer reports back, so previewDrawn will not clear the
            // busy cursor it was given.
            unsetCursor();
            DoSetup();
        }
        break;
    case 1:
        if (WizardPage == 0) {
            // Page 1 is not reached without a selection, so there is at least one disk when it
            // opens.
            if (List1->selectedItems().isEmpty()) {
                dialogs::msgBox(QStringLiteral("Please select one or more titles!"), dialogs::Icon::Exclamation,
                                dialogs::Buttons::OK, QString(), this);
                return;
            }
            WizardPage = 1;
            DoSetup();
        } else {
            PrintCovers();
        }
        break;
    default:
        break;
    }
}

// What drawing the preview came to.
struct frmCovers::PreviewDrawn {
    QString sizeError; // the template cannot be measured: nothing drawn
    QImage picture;    // the cover, or the blank one when it could not be drawn
    QString message;   // the template cannot be read for the disk
};

// Starts the preview of the picked template in the background and returns at once; previewDrawn
// takes the result. Runs on the combo box's signal and directly from DoSetup.
void frmCovers::Combo1_Click()
{
    if (IsLoading || Combo1->currentIndex() < 0)
        return;
    const QString name = Combo1->currentText();
    const QString path = currentTemplatePath();
    preview_.reset(); // the cover of an earlier pick never shows
    if (!QLTModule::FileExists(path)) {
        // The preview just dropped may have left the busy cursor on, and no new one is started
        // here to clear it. The name is still remembered as the last pick.
        unsetCursor();
        writeSetting(kSection, kTemplateKey, name);
        return;
    }
    // No current disk, or one that cannot be read: the blank cover shows.
    std::shared_ptr<TarnellDataObjects::_kvrDataObject> disk;
    try {
        // Read on the window's thread before the drawing starts, so the background thread only
        // gets the finished object. The row is -1 when no disk is current, which throws and leaves
        // disk null.
        disk = diskOfRow(List1->currentRow(), true);
    } catch (const Error&) {
    } catch (const std::bad_alloc&) {
    }
    setCursor(Qt::BusyCursor);
    // The cover shown is the earlier pick's until this one is drawn: not to be saved under its name.
    mnuSaveAs->setEnabled(false);
    mnuPreview->setEnabled(false);
    // Path, disk and drive list are copied into the work, so it touches no member of the window.
    // The name is copied too, so that the setting written at the end is that of the template
    // drawn.
    preview_ = std::make_unique<Background<PreviewDrawn>>(
        [path, disk, drives = volumes::drives()](std::stop_token stop) {
            const volumes::Snapshot onThisThread(drives);
            PreviewDrawn drawn;
            // The extents start at 0 because reading a template only ever raises them.
            double width = 0, height = 0;
            drawn.sizeError = modCover::GetTemplateSize(path, width, height, stop);
            if (!drawn.sizeError.isEmpty())
                return drawn;
            // Drawn in place: the picture drawn is the one kept and shown, never copied.
            drawn.picture = modCover::BlankCover(width, height);
            if (disk) {
                try {
                    // The painter lives inside the try block, so it has finished with the picture
                    // before the result is returned, also after an exception.
                    QPainter painter(&drawn.picture);
                    drawn.message = modCover::DrawCover(path, painter, false, disk, stop);
                } catch (const Error&) {
                    // What was drawn before the failing element shows.
                } catch (const std::bad_alloc&) {
                }
            }
            modCover::ForgetCover();
            return drawn;
        },
        [this, name](const PreviewDrawn& drawn) { previewDrawn(name, drawn); });
}

// preview_ stays set after its work is done, so a non-null pointer alone does not mean that
// drawing is under way.
bool frmCovers::isDrawing() const { return preview_ && !preview_->finished(); }

void frmCovers::previewDrawn(const QString& name, const PreviewDrawn& drawn)
{
    // While covers print, the printing keeps the cursor and the menus; they follow when it ends.
    if (!printingUnderWay_)
        unsetCursor();
    if (!drawn.sizeError.isEmpty()) {
        dialogs::msgBox(drawn.sizeError, dialogs::Icon::Critical, dialogs::Buttons::OK, QString(), this);
        // Leaves before the menus are enabled and the name is stored, so both menu items stay off,
        // as Combo1_Click set them.
        return;
    }
    picPrinter_ = drawn.picture;
    if (!drawn.message.isEmpty()) {
        dialogs::msgBox(drawn.message, dialogs::Icon::Critical, dialogs::Buttons::OK, QString(), this);
        dialogs::msgBox(QStringLiteral("Unable to generate preview!"), dialogs::Icon::Critical, dialogs::Buttons::OK,
                        QString(), this);
    } else {
        Preview->setPicture(picPrinter_);
    }
    // If covers are printing, the items stay off here and setPrinting(false) enables them at the
    // end.
    mnuSaveAs->setEnabled(!printingUnderWay_);
    mnuPreview->setEnabled(!printingUnderWay_);
    writeSetting(kSection, kTemplateKey, name);
}

// An empty path asks the user for a name; a given path is replaced without a question. Returns
// true only once the file is written; a cancelled dialog gives false silently, a failure gives
// false after its own box.
bool frmCovers::SavePreview(const QString& path)
{
    QString target = path;
    try {
        if (target.isEmpty()) {
            int filterIndex = 1;
            const QString chosen = QLTModule::ShowFileDialog(
                QStringLiteral("Windows Bitmap (*.bmp)|*.bmp"), this, QString(), QStringLiteral("Save preview as:"), 2,
                true, filterIndex, Covers::ProposedPreviewName(Combo1->currentText(), currentEntry()));
            if (chosen.isEmpty())
                return false;
            // Choosing "front" gives "front.bmp". If that file exists, the dialog could not have
            // asked about it, hence the second question below.
            target = Covers::BitmapPath(chosen);
            // The dialog asked about the name chosen, not about the one with ".bmp" added.
            if (target != chosen && QLTModule::FileExists(target)
                && dialogs::msgBox(QLatin1Char('"') + QLTModule::GetFileName(target)
                                       + QStringLiteral("\" already exists.\nDo you want to replace it?"),
                                   dialogs::Icon::Exclamation, dialogs::Buttons::YesNo, QStringLiteral("Save preview as:"),
                                   this)
                    != dialogs::Answer::Yes)
                return false;
        }
        const QImage picture = Preview->picture();
        if (picture.isNull())
            throw Error(481, QStringLiteral("Invalid picture"));
        // The picture is converted completely before the file is touched, so a failed conversion
        // leaves an existing file as it was.
        QByteArray bytes;
        PicArray().Picture2Array(picture, bytes);
        if (bytes.isEmpty())
            throw Error(481, QStringLiteral("Invalid picture"));
        fileio::replaceAtomically(target, bytes);
        return true;
    } catch (const Error& e) {
        dialogs::errorBox(e.boxText(), QString(), this);
        return false;
    }
}

// Saves to one fixed path, replacing the preview saved there before, and opens the file only if
// saving succeeded.
void frmCovers::mnuPreview_Click()
{
    const QString file = Covers::PreviewPath();
    if (SavePreview(file))
        QLTModule::ShellExecuteVerb(file, QLTModule::GetFolderPart(file), this, QString(), QString());
}

// One print job: the printer as the print dialog left it, where its pages go
// until the job completes, and the painter. Made on the window's thread and
// handed to a thread of its own, where it is begun, painted, ended and dropped
// however it ends: a job not complete leaves nothing and sends nothing.
struct frmCovers::PrintJob {
    QPrinter printer{QPrinter::HighResolution};
    std::unique_ptr<report::PrintOutput> output; // made as the job begins
    QPainter painter;
    QList<volumes::Drive> drives; // read once, for the covers' pictures on every page

    // The painter has to end before the device it paints on is gone. After a completed job it has
    // already ended, hence the test. The members then go in reverse order: painter before output,
    // output before printer.
    ~PrintJob()
    {
        if (painter.isActive())
            painter.end();
    }
};

// What checking the template for every picked disk came to.
struct frmCovers::Checked {
    QString sizeError;
    // In millimetres, to be compared with the printable area in printChecked.
    double width = 0, height = 0;
    QString message; // the first disk's cover that cannot be read
};

// What printing one cover came to.
struct frmCovers::Printed {
    QString message; // the template cannot be read for the disk
    QString error;   // the printer's failure, as its box shows it
};

void frmCovers::PrintCovers()
{
    if (Combo1->currentIndex() < 0) {
        dialogs::msgBox(QStringLiteral("You must select a template before you can print!"), dialogs::Icon::Exclamation,
                        dialogs::Buttons::OK, QString(), this);
        return;
    }
    // A second print command while one is being checked or printed is ignored.
    if (printingUnderWay_)
        return;
    const QString path = currentTemplatePath();
    QList<int> rows;
    QList<std::shared_ptr<TarnellDataObjects::_kvrDataObject>> disks;
    try {
        // Walking the rows, rather than asking for the selected items, makes the covers come out
        // in list order.
        for (int row = 0; row < List1->count(); ++row) {
            if (!List1->item(row)->isSelected())
                continue;
            rows << row;
            // Fetched without file data, which is enough for the check. printCover fetches each
            // disk again with it, so the pictures of all picked disks are not held at the same
            // time.
            disks << diskOfRow(row, false);
        }
    } catch (const Error& e) {
        dialogs::errorBox(e.boxText(), QString(), this);
        return;
    }
    // Disables the controls until the job ends; from here each way out has to reach
    // setPrinting(false).
    setPrinting(true);
    // The template is measured and read for every picked disk before the
    // printer is asked for, so a cover that cannot be made stops the command
    // before anything is printed.
    checking_ = std::make_unique<Background<Checked>>(
        [path, disks, drives = volumes::drives()](std::stop_token stop) {
            const volumes::Snapshot onThisThread(drives);
            Checked checked;
            checked.sizeError = modCover::GetTemplateSize(path, checked.width, checked.height, stop);
            // Ends at the first size error or unreadable cover, so one message is shown however
            // many disks would fail.
            for (qsizetype i = 0; i < disks.size() && checked.sizeError.isEmpty() && checked.message.isEmpty()
                 && !stop.stop_requested();
                 ++i) {
                // Set before LoadTemplate, because placeholders are replaced while the template is
                // read.
                modCover::CoverDataObject = disks[i];
                // Needed by the call but not used afterwards; the paper check goes by the extents
                // of GetTemplateSize.
                double x = 0, y = 0;
                checked.message = modCover::LoadTemplate(path, false, x, y, stop);
            }
            modCover::ForgetCover();
            return checked;
        },
        [this, path, rows](const Checked& checked) { printChecked(path, rows, checked); });
}

void frmCovers::printChecked(const QString& path, const QList<int>& rows, const Checked& checked)
{
    const QString message = !checked.sizeError.isEmpty() ? checked.sizeError : checked.message;
    if (!message.isEmpty()) {
        setPrinting(false);
        dialogs::msgBox(message, dialogs::Icon::Critical, dialogs::Buttons::OK, QString(), this);
        return;
    }
    // Made before the dialog, which writes the user's choices straight into the job's own printer.
    auto job = std::make_unique<PrintJob>();
    if (!dialogs::service().print(job->printer, this)) {
        setPrinting(false);
        return; // cancelled
    }
    QPrinter& printer = job->printer;
    // The orientation is decided by size, whatever the dialog left. With 200 × 287 mm printable in
    // portrait and 287 × 200 in landscape, a cover of 273 × 120 fails the first test and passes
    // the second.
    printer.setPageOrientation(QPageLayout::Portrait);
    // A function rather than a value, because the printable area changes with the orientation.
    const auto printable = [&] { return printer.pageLayout().paintRect(QPageLayout::Millimeter).size(); };
    if (!Covers::FitsPaper(printable(), checked.width, checked.height)) {
        printer.setPageOrientation(QPageLayout::Landscape);
        // If neither way fits, the user is asked, and on Yes the job prints in landscape.
        if (!Covers::FitsPaper(printable(), checked.width, checked.height)
            && dialogs::msgBox(QStringLiteral("The document is larger than the paper. Do you want to continue anyway?"),
                               dialogs::Icon::Exclamation, dialogs::Buttons::YesNo, QString(), this)
                != dialogs::Answer::Yes) {
            setPrinting(false);
            return;
        }
    }
    job->drives = volumes::drives();
    printJob_ = std::make_unique<BackgroundJob<PrintJob, Printed>>(std::move(job));
    printTemplate_ = path;
    // Fixed for the whole job. Ctrl+A still changes the selection while covers print, and this
    // copy keeps the job unaffected.
    printRows_ = rows;
    printCover(0);
}

// One cover a step: the disk is read here, with its picture's bytes, and drawn
// on the job's thread; the first step begins the job, each later one a new
// page, and the last ends it.
void frmCovers::printCover(int index)
{
    std::shared_ptr<TarnellDataObjects::_kvrDataObject> disk;
    try {
        // index counts the picked disks and printRows_ turns it into a list row: with rows 2 and 5
        // picked, index 1 is row 5.
        disk = diskOfRow(printRows_.at(index), true);
    } catch (const Error& e) {
        // The job is dropped and the controls are enabled before the box is shown, so the window
        // is ready for use when it closes.
        stopPrinting();
        dialogs::errorBox(e.boxText(), QString(), this);
        return;
    } catch (const std::bad_alloc&) {
        stopPrinting();
        dialogs::errorBox(outOfMemory().boxText(), QString(), this);
        return;
    }
    // With a single disk first and last are both true, and one step begins and completes the job.
    const bool first = index == 0;
    const bool last = index == printRows_.size() - 1;
    printJob_->step(
        [path = printTemplate_, disk, first, last](PrintJob& job, std::stop_token stop) {
            const volumes::Snapshot onThisThread(job.drives);
            const Error printerError(482, QStringLiteral("Printer error"));
            Printed printed;
            try {
                // A new page is started before each later cover, not after each one, so the job
                // does not end with an empty page.
                if (first) {
                    job.output = std::make_unique<report::PrintOutput>(job.printer);
                    if (!job.painter.begin(&job.output->device()))
                        throw printerError;
                } else if (!job.output->device().newPage()) {
                    throw printerError;
                }
                printed.message = modCover::DrawCover(path, job.painter, true, disk, stop);
                // The painter has to end successfully before complete() is called. A message, a
                // failure or a requested stop skips complete(), and the job then sends nothing.
                if (printed.message.isEmpty() && last && !stop.stop_requested()) {
                    if (!job.painter.end())
                        throw printerError;
                    job.output->complete();
                }
            } catch (const Error& e) {
                // Turned into text, so that the failure travels back with the result and its box
                // is shown on the window's thread.
                printed.error = e.boxText();
            } catch (const std::bad_alloc&) {
                printed.error = outOfMemory().boxText();
            }
            modCover::ForgetCover();
            return printed;
        },
        [this, index](const Printed& printed) { coverPrinted(index, printed); });
}

// Runs after each cover and decides how the job goes on: a failure drops the job and leaves the
// dialog open for another try, a further row starts the next step, and after the last row the
// dialog closes.
void frmCovers::coverPrinted(int index, const Printed& printed)
{
    if (!printed.message.isEmpty() || !printed.error.isEmpty()) {
        stopPrinting();
        if (!printed.message.isEmpty())
            dialogs::msgBox(printed.message, dialogs::Icon::Critical, dialogs::Buttons::OK, QString(), this);
        else
            dialogs::errorBox(printed.error, QString(), this);
        return;
    }
    if (index + 1 < printRows_.size()) {
        printCover(index + 1);
        return;
    }
    printJob_.reset();
    setPrinting(false);
    accept();
}

// Ends the job where it stands: a step under way is asked to stop, and the job
// is undone on its thread when that step is over.
void frmCovers::stopPrinting()
{
    // Whatever is not running is null here, and setPrinting(false) returns at once when nothing
    // was on, so this may be called at any time, as Form_Unload does.
    checking_.reset();
    printJob_.reset();
    setPrinting(false);
}

// Turns the printing state on or off. Asking for the state already in force does nothing, so the
// cursor and the controls are not touched twice.
void frmCovers::setPrinting(bool on)
{
    if (on == printingUnderWay_)
        return;
    printingUnderWay_ = on;
    if (on) {
        setCursor(Qt::BusyCursor);
        // Command1[0] is left out on purpose of this list: it stays enabled, so that the dialog
        // can be closed and the job stopped.
        QList<QWidget*> controls{List1, Combo1, Command2, Command3, Command1[1], Command1[2], Check1};
        for (QPushButton* b : Command4)
            controls << b;
        for (QWidget* w : controls) {
            // Only controls that were enabled are remembered, so ending the job does not switch on
            // one that was off before.
            if (w->isEnabled()) {
                w->setEnabled(false);
                disabledForPrinting_ << w;
            }
        }
        mnuSaveAs->setEnabled(false);
        mnuPreview->setEnabled(false);
        return;
    }
    for (QWidget* w : std::as_const(disabledForPrinting_))
        w->setEnabled(true);
    disabledForPrinting_.clear();
    // While a preview is still being drawn the items stay off and the busy cursor stays on;
    // previewDrawn takes care of both when it finishes.
    const bool current = WizardPage == 1 && Combo1->currentIndex() >= 0 && !isDrawing();
    mnuSaveAs->setEnabled(current);
    mnuPreview->setEnabled(current);
    if (!isDrawing())
        unsetCursor();
}
