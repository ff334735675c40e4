/*
 * Shows the program's settings on five tabs and stores them when the user presses OK. The
 * constructor creates two plug-ins first, because the file types they report fill the two check
 * lists, and then loads the widgets from appSettings() and MainState. Edits stay in the widgets
 * until OK, which checks the local database path and copies the values back, finding the check
 * boxes by object name; Cancel drops them. The Example buttons pass a chosen file to a plug-in
 * together with the position of its type in the list. Both plug-ins are released when the dialog
 * unloads.
 */
#include "app/mainwindow/frmsettings.h"

#include "app/shared/appsettings.h"
#include "app/shared/shared.h"
#include "app/toolkit/qltmodule.h"
#include "app/windows/windowrules.h"
#include "platform/components/latebinding.h"
#include "platform/components/registry.h"
#include "platform/core/error.h"
#include "platform/dialogs/dialogs.h"

#include <QCheckBox>
#include <QFormLayout>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QPushButton>
#include <QTabWidget>
#include <QVBoxLayout>

using namespace tarnell;
namespace comp = tarnell::components;

namespace {

QStringList entriesOf(QObject& plugin)
{
    QStringList out;
    // Despite its name, the value is used as the last index and not as a count: 2 yields the three
    // entries 0, 1 and 2, and -1 yields none. The order is kept, since an entry's position is
    // later passed back to the plug-in as its number.
    const int last = comp::call(plugin, QStringLiteral("SupportedFilesCount")).toInt();
    for (int i = 0; i <= last; ++i)
        out << comp::call(plugin, QStringLiteral("SupportedFile"), {i}).toString();
    return out;
}

// The object name is more than a label: Command1_Click finds the box again by it when saving.
QCheckBox* check(QWidget* parent, const char* name, const QString& caption, bool on)
{
    auto* b = new QCheckBox(caption, parent);
    b->setObjectName(QString::fromLatin1(name));
    b->setChecked(on);
    return b;
}

QLabel* bold(const QString& text, QWidget* parent)
{
    auto* l = new QLabel(text, parent);
    QFont f = l->font();
    f.setBold(true);
    l->setFont(f);
    return l;
}

// Row i of the list belongs to switch i, and saving relies on the same pairing, so the rows must
// not be sorted or filtered.
void fillList(QListWidget* list, const QStringList& entries, const std::array<bool, 20>& switches)
{
    for (int i = 0; i < entries.size(); ++i) {
        // Constructing the item with the list as its parent also appends it, so no separate add is
        // needed.
        auto* item = new QListWidgetItem(entries[i], list);
        item->setFlags(item->flags() | Qt::ItemIsUserCheckable);
        // An entry beyond the twenty switches has none and counts as on.
        item->setCheckState(i >= 20 || switches[size_t(i)] ? Qt::Checked : Qt::Unchecked);
    }
}

} // namespace

// Builds caption and pattern pairs separated by bars: one pair for all types together, then one
// for each type. The entries ".mp3" and ".wav" give "Supported
// files|*.mp3;*.wav;|*.mp3|*.mp3|*.wav|*.wav".
QString frmSettings::exampleFilter(const QStringList& entries)
{
    QString filter = QStringLiteral("Supported files|");
    for (const QString& e : entries)
        filter += QLatin1Char('*') + e + QLatin1Char(';');
    filter += QLatin1Char('|');
    for (const QString& e : entries)
        filter += QLatin1Char('*') + e + QLatin1Char('|') + QLatin1Char('*') + e + QLatin1Char('|');
    // The loops end each part with a bar, so the last one is surplus. Just one is removed: with no
    // entries, "Supported files||" becomes "Supported files|", which still has a caption and an
    // empty pattern.
    if (filter.endsWith(QLatin1Char('|')))
        filter.chop(1);
    return filter;
}

// Returns the position of the first entry that contains the extension, ignoring case, so ".MP3"
// finds ".mp3". With several matches the list order decides, and -1 means no match.
int frmSettings::entryFor(const QStringList& entries, const QString& extension)
{
    for (int i = 0; i < entries.size(); ++i) {
        if (entries[i].contains(extension, Qt::CaseInsensitive))
            return i;
    }
    return -1;
}

// Uses the program's own component registry; the other constructor lets the caller supply one.
frmSettings::frmSettings(QWidget* parent) : frmSettings(parent, comp::Registry::program()) {}

// Throws if either plug-in cannot be created or asked for its file types, so whoever opens the
// dialog must expect an exception from the constructor.
frmSettings::frmSettings(QWidget* parent, comp::Registry& registry)
    : QDialog(parent, Qt::Dialog | Qt::WindowTitleHint | Qt::WindowCloseButtonHint | Qt::MSWindowsFixedSizeDialogHint)
{
    // Esc and Enter do nothing here.
    auto* rules = new tarnell::windows::WindowRules(this, {.keyPreview = true});
    try {
        // Both plug-ins are created and questioned before any widget exists, because the tabs
        // below need their entries and a failure should leave no half-built dialog.
        notes_ = registry.create(QStringLiteral("KVRDEF.FileINFO"));
        notesEntries_ = entriesOf(*notes_);
        keywords_ = registry.create(QStringLiteral("Lexipick.FileINFO"));
        keywordEntries_ = entriesOf(*keywords_);
    } catch (...) {
        rules->unload(); // the dialog never opens
        throw;
    }
    // The plug-ins live exactly as long as the dialog is loaded.
    rules->onUnload([this] {
        // The "Plugin properties" buttons hold plain pointers to these objects, so they must not
        // be used after this point.
        notes_.reset();
        keywords_.reset();
    });

    setWindowTitle(MainState::AppName + QStringLiteral(" Options"));
    QFont f(QStringLiteral("Tahoma"));
    f.setPointSizeF(8.25);
    setFont(f);
    // This is a reference to the live settings, used here only to read the starting values.
    // Nothing is written back before OK, which is why Cancel has nothing to undo.
    const AppSettings& s = appSettings();

    SSTab1 = new QTabWidget(this);
    SSTab1->setObjectName(QStringLiteral("SSTab1"));

    auto* general = new QWidget;
    auto* g = new QVBoxLayout(general);
    // The Prp numbers do not follow the order on screen. What ties a box to its setting is the
    // same name being used here and in Command1_Click, so a renamed or added box must be changed
    // in both places.
    g->addWidget(check(general, "Prp(0)", QStringLiteral("Compact Database automatically"), s.AutoCompact));
    g->addWidget(check(general, "Prp(8)", QStringLiteral("Scan Files"), s.ScanFiles));
    g->addWidget(check(general, "Prp(1)", QStringLiteral("Start disk scanning automatically"), s.AutoScan));
    g->addWidget(check(general, "Prp(2)", QStringLiteral("Detect disk automatically"), s.AutoNotify));
    g->addWidget(check(general, "Prp(11)", QStringLiteral("Load last db upon start"), s.LoadLast));
    g->addWidget(check(general, "Prp(9)", QStringLiteral("Show splash screen on startup"), s.ShowSplash));
    g->addWidget(check(general, "chkAutoEject", QStringLiteral("Eject media after scanning (CD's and DVD's)"), s.AutoEject));
    g->addWidget(check(general, "chkAutoUpdate", QStringLiteral("Check for product updates on the internet automatically."),
                       s.AutoUpdate));
    // The update server: none is known to the program, so none is asked until one is set here.
    txtUpdateURL = new QLineEdit(MainState::UpdateAddress, general);
    txtUpdateURL->setObjectName(QStringLiteral("txtUpdateURL"));
    txtUpdateURL->setToolTip(QStringLiteral("The https address of the update description on your update server. "
                                            "While it is empty, no update check is made."));
    auto* updateRow = new QHBoxLayout;
    updateRow->addWidget(new QLabel(QStringLiteral("Update address:"), general));
    updateRow->addWidget(txtUpdateURL, 1);
    g->addLayout(updateRow);
    g->addStretch(1);
    SSTab1->addTab(general, QStringLiteral("General Settings"));

    auto* drives = new QWidget;
    auto* d = new QVBoxLayout(drives);
    d->addWidget(bold(QStringLiteral("Hide the following drive-types:"), drives));
    // A ticked box hides that drive type. The box number is the ExDrvTyp index plus 3, so Prp(5),
    // CD/DVD, belongs to ExDrvTyp[2].
    d->addWidget(check(drives, "Prp(3)", QStringLiteral("Floppy Drives"), s.ExDrvTyp[0]));
    d->addWidget(check(drives, "Prp(4)", QStringLiteral("Hard Drives"), s.ExDrvTyp[1]));
    d->addWidget(check(drives, "Prp(5)", QStringLiteral("CD/DVD"), s.ExDrvTyp[2]));
    d->addWidget(check(drives, "Prp(6)", QStringLiteral("Network Drives"), s.ExDrvTyp[3]));
    d->addWidget(check(drives, "Prp(7)", QStringLiteral("Ram Drives"), s.ExDrvTyp[4]));
    d->addWidget(check(drives, "chkShowVolumeLabels", QStringLiteral("Show volume labels on buttons"),
                       s.TBDrivesShowVolumeLabels));
    d->addStretch(1);
    SSTab1->addTab(drives, QStringLiteral("Drive Types"));

    // Builds the tab shared by both plug-ins. The list is passed as a reference to the pointer, so
    // the call itself sets the member List1 or List2 that Command1_Click reads later.
    const auto pluginTab = [this](QListWidget*& list, const QString& frameCaption, const QString& text,
                                  const QStringList& entries, const std::array<bool, 20>& switches, const char* exampleName,
                                  const char* propertiesName, QObject* plugin, void (frmSettings::*exampleSlot)()) {
        auto* tab = new QWidget;
        auto* frame = new QGroupBox(frameCaption, tab);
        QFont bf = frame->font();
        bf.setBold(true);
        frame->setFont(bf);
        auto* label = new QLabel(text, frame);
        label->setWordWrap(true);
        // The label would inherit the frame's bold font, so it is given the dialog's font with
        // bold switched off.
        QFont plain = font();
        plain.setBold(false);
        label->setFont(plain);
        auto* fl = new QVBoxLayout(frame);
        fl->addWidget(label);
        list = new QListWidget(tab);
        fillList(list, entries, switches);
        auto* exampleButton = new QPushButton(QStringLiteral("Example..."), tab);
        exampleButton->setObjectName(QString::fromLatin1(exampleName));
        auto* properties = new QPushButton(QStringLiteral("Plugin properties"), tab);
        properties->setObjectName(QString::fromLatin1(propertiesName));
        connect(exampleButton, &QPushButton::clicked, this, exampleSlot);
        // Captures the bare pointer, and the dialog keeps ownership of the plug-in.
        connect(properties, &QPushButton::clicked, this, [plugin] {
            try {
                comp::call(*plugin, QStringLiteral("ShowPluginDescription"));
            } catch (const std::exception&) {
                // the plug-in's window is a courtesy; its failures are ignored
            }
        });
        auto* buttons = new QHBoxLayout;
        buttons->addWidget(exampleButton);
        buttons->addWidget(properties);
        buttons->addStretch(1);
        auto* l = new QVBoxLayout(tab);
        l->addWidget(frame);
        l->addWidget(list, 1);
        l->addLayout(buttons);
        return tab;
    };
    SSTab1->addTab(pluginTab(List1, QStringLiteral("Auto Notes (plugin)"),
                             QStringLiteral("Select which filetypes you want Tarnell to automatically insert detailed "
                                            "information for."),
                             notesEntries_, s.FileInfoPlugin, "Command5", "Command3", notes_.get(),
                             &frmSettings::Command5_Click),
                   QStringLiteral("Auto Notes"));

    auto* freedb = new QWidget;
    auto* form = new QFormLayout;
    Text3 = new QLineEdit(s.FreeDBServer, freedb);
    // The default server travels with the field as a property, and the "Default server" button
    // copies it back into the text. Like any other edit, that is stored only on OK.
    Text3->setProperty("tag", defaultFreeDBServer());
    auto* defaultServer = new QPushButton(QStringLiteral("Default server"), freedb);
    defaultServer->setObjectName(QStringLiteral("Command4"));
    connect(defaultServer, &QPushButton::clicked, this, [this] { Text3->setText(Text3->property("tag").toString()); });
    auto* serverRow = new QHBoxLayout;
    serverRow->addWidget(Text3, 1);
    serverRow->addWidget(new QLabel(QStringLiteral("*"), freedb));
    serverRow->addWidget(defaultServer);
    form->addRow(bold(QStringLiteral("Server:"), freedb), serverRow);
    Text2 = new QLineEdit(s.FreeDBEmail, freedb);
    form->addRow(bold(QStringLiteral("Email address:"), freedb), Text2);
    Text1 = new QLineEdit(s.AUDIO_CD_AutoCategory, freedb);
    form->addRow(bold(QStringLiteral("Force \"this\" category:"), freedb), Text1);
    txtLocalDB = new QLineEdit(s.FreeDBLocalDBPath, freedb);
    auto* browse = new QPushButton(QStringLiteral("..."), freedb);
    browse->setObjectName(QStringLiteral("Command6"));
    connect(browse, &QPushButton::clicked, this, &frmSettings::Command6_Click);
    auto* localRow = new QHBoxLayout;
    localRow->addWidget(txtLocalDB, 1);
    localRow->addWidget(browse);
    form->addRow(bold(QStringLiteral("Local database (if selected below):"), freedb), localRow);
    // The form is filled earlier but added here after the "Enable FreeDB" box, which puts that box
    // at the top of the tab.
    auto* fdl = new QVBoxLayout(freedb);
    auto* enable = check(freedb, "Prp(10)", QStringLiteral("Enable FreeDB"), s.GetFreeDB);
    QFont ef = enable->font();
    ef.setBold(true);
    enable->setFont(ef);
    fdl->addWidget(enable);
    fdl->addLayout(form);
    fdl->addWidget(check(freedb, "chkLocalDB", QStringLiteral("Use local database"), s.FreeDBUseLocalDB));
    fdl->addWidget(new QLabel(QStringLiteral("* = field must be filled, if [FreeDB] is enabled (in order to work!)"), freedb));
    fdl->addStretch(1);
    SSTab1->addTab(freedb, QStringLiteral("FreeDB"));

    SSTab1->addTab(pluginTab(List2, QStringLiteral("Auto Keywords (plugin)"),
                             QStringLiteral("Select which file types you want Tarnell to automatically insert keywords for."),
                             keywordEntries_, s.AutoKeywordPlugin, "Command8", "Command7", keywords_.get(),
                             &frmSettings::Command8_Click),
                   QStringLiteral("Auto Keywords"));

    Text1->setObjectName(QStringLiteral("Text1"));
    Text2->setObjectName(QStringLiteral("Text2"));
    Text3->setObjectName(QStringLiteral("Text3"));
    txtLocalDB->setObjectName(QStringLiteral("txtLocalDB"));

    auto* ok = new QPushButton(QStringLiteral("&OK"), this);
    auto* cancel = new QPushButton(QStringLiteral("&CANCEL"), this);
    // Push buttons in a QDialog are auto-default unless told otherwise, so Enter could press one
    // of them. keyPressEvent blocks the same key at dialog level.
    ok->setAutoDefault(false);
    cancel->setAutoDefault(false);
    connect(ok, &QPushButton::clicked, this, &frmSettings::Command1_Click);
    connect(cancel, &QPushButton::clicked, this, &QDialog::reject);
    auto* buttons = new QHBoxLayout;
    buttons->addStretch(1);
    buttons->addWidget(ok);
    buttons->addWidget(cancel);
    auto* layout = new QVBoxLayout(this);
    layout->addWidget(SSTab1);
    layout->addLayout(buttons);
}

// Searches all levels below the dialog, so boxes on any tab are found. An unknown name gives null,
// and Command1_Click uses the result without a test, so its names must match those set in the
// constructor.
QCheckBox* frmSettings::box(const QString& name) const
{
    return findChild<QCheckBox*>(name);
}

QLineEdit* frmSettings::field(const QString& name) const
{
    return findChild<QLineEdit*>(name);
}

void frmSettings::Command1_Click()
{
    // All checks come before the first assignment, so a refused OK leaves the settings untouched
    // and the dialog open. The path is checked only while the local database is switched on;
    // otherwise the text is stored as it stands.
    if (box(QStringLiteral("chkLocalDB"))->isChecked()) {
        if (txtLocalDB->text().isEmpty()) {
            dialogs::msgBox(QStringLiteral("Please enter that path for the local FreeDB database!"), dialogs::Icon::Exclamation,
                            dialogs::Buttons::OK, QString(), this);
            return;
        }
        if (!QLTModule::FolderExists(txtLocalDB->text())) {
            dialogs::msgBox(QStringLiteral("The local freedb database path is invalid!"), dialogs::Icon::Exclamation,
                            dialogs::Buttons::OK, QString(), this);
            return;
        }
    }
    AppSettings& s = appSettings();
    const auto on = [this](const char* name) { return box(QString::fromLatin1(name))->isChecked(); };
    s.AutoCompact = on("Prp(0)");
    s.ScanFiles = on("Prp(8)");
    s.AutoScan = on("Prp(1)");
    s.AutoNotify = on("Prp(2)");
    s.LoadLast = on("Prp(11)");
    s.ShowSplash = on("Prp(9)");
    s.AutoEject = on("chkAutoEject");
    s.AutoUpdate = on("chkAutoUpdate");
    // Trimmed before it is stored; an empty result means that no update check is made.
    MainState::UpdateAddress = txtUpdateURL->text().trimmed();
    s.ExDrvTyp[0] = on("Prp(3)");
    s.ExDrvTyp[1] = on("Prp(4)");
    s.ExDrvTyp[2] = on("Prp(5)");
    s.ExDrvTyp[3] = on("Prp(6)");
    s.ExDrvTyp[4] = on("Prp(7)");
    s.TBDrivesShowVolumeLabels = on("chkShowVolumeLabels");
    s.FreeDBServer = Text3->text();
    s.FreeDBEmail = Text2->text();
    s.AUDIO_CD_AutoCategory = Text1->text();
    s.FreeDBLocalDBPath = txtLocalDB->text();
    s.FreeDBUseLocalDB = on("chkLocalDB");
    s.GetFreeDB = on("Prp(10)");
    // Cleared first, so switches without a row end up off: with three entries, 3 to 19 become
    // false. The loop stops at twenty because rows from 20 on have no switch, and a change to
    // their tick is not kept.
    s.FileInfoPlugin.fill(false);
    for (int i = 0; i < List1->count() && i < 20; ++i)
        s.FileInfoPlugin[size_t(i)] = List1->item(i)->checkState() == Qt::Checked;
    for (int i = 0; i < List2->count() && i < 20; ++i)
        s.AutoKeywordPlugin[size_t(i)] = List2->item(i)->checkState() == Qt::Checked;
    accept();
}

// Lets the user try a plug-in on one file: choose it, find its type among the entries, ask the
// plug-in and show the answer under the heading. No setting is changed.
void frmSettings::example(QObject& plugin, const QStringList& entries, const QString& heading)
{
    int index = 1;
    const QString path = QLTModule::ShowFileDialog(exampleFilter(entries), this, QString(),
                                                   QStringLiteral("Choose supported file"), 0, false, index, QString());
    // No path means no file was chosen, so it ends without a message.
    if (path.isEmpty())
        return;
    // The position in entries equals the index the plug-in gave that type in entriesOf, so it can
    // be passed straight to GetFileInfo as the type number.
    const int entry = entryFor(entries, QLTModule::GetExtension(path, true));
    if (entry < 0) {
        dialogs::msgBox(QStringLiteral("File not supported error!"), dialogs::Icon::Exclamation, dialogs::Buttons::OK,
                        QString(), this);
        return;
    }
    QString info;
    try {
        // A tarnell::Error from the plug-in is shown in an error box and ends the example, while
        // the dialog stays open.
        info = comp::call(plugin, QStringLiteral("GetFileInfo"), {path, entry}).toString();
    } catch (const tarnell::Error& e) {
        dialogs::errorBox(e.boxText(), QString(), this);
        return;
    }
    dialogs::msgBox(heading + QLatin1Char('"') + QLTModule::GetFileName(path) + QStringLiteral("\"\n") + info,
                    dialogs::Icon::None, dialogs::Buttons::OK, QString(), this);
}

void frmSettings::Command5_Click()
{
    // The plug-in and the entries must belong together, since the entry number only has meaning
    // for the plug-in that listed it.
    example(*notes_, notesEntries_, QStringLiteral("Info for : "));
}

void frmSettings::Command8_Click()
{
    example(*keywords_, keywordEntries_, QStringLiteral("Auto Keywords for : "));
}

void frmSettings::Command6_Click()
{
    const QString folder = QLTModule::BrowseForFolder(this, QStringLiteral("FreeDB Database directory:"));
    // An empty result leaves the present path alone. A chosen folder only goes into the field, and
    // OK checks it like typed text.
    if (!folder.isEmpty())
        txtLocalDB->setText(folder);
}

void frmSettings::keyPressEvent(QKeyEvent* e)
{
    // A line edit passes Enter on to the dialog, where QDialog would click the default button.
    // Returning here stops that for the main and the keypad key; other keys keep QDialog's
    // handling.
    if (e->key() == Qt::Key_Return || e->key() == Qt::Key_Enter)
        return; // presses no button
    QDialog::keyPressEvent(e);
}
