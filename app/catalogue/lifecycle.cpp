#include "app/catalogue/lifecycle.h"

#include "app/catalogue/frmdatabase.h"
#include "app/catalogue/frmpassword.h"
#include "app/catalogue/globals.h"
#include "app/catalogue/jetcatalogue.h"
#include "app/catalogue/passwords.h"
#include "app/catalogue/schema.h"
#include "app/catalogue/upgrade.h"
#include "app/toolkit/qltmodule.h"
#include "platform/core/fileio.h"
#include "platform/db/catalogfile.h"
#include "platform/dialogs/dialogs.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>

#include <sys/stat.h>

namespace tarnell::catalogue {

namespace {

using dialogs::Answer;
using dialogs::Buttons;
using dialogs::Icon;

const QString kFilter = QStringLiteral("Tarnell Database (*.kvr)|*.kvr");
const QString kWriteProtected = QStringLiteral("Database is write protected and cannot be modified!");

template <typename Hook, typename... Args>
void call(const Hook& hook, Args&&... args)
{
    if (hook)
        hook(std::forward<Args>(args)...);
}

// The main window refilled after the catalogue changed.
void reloadMainWindow()
{
    call(Globals::MainWindow.LoadListOfDisks);
    call(Globals::MainWindow.LoadDatabaseInfo);
    call(Globals::MainWindow.InitDrives, QString());
}

// Opens the catalogue again after it was closed for maintenance. When that
// fails (the password window cancelled, say), the disk list is refilled from no
// catalogue, so no disk stays listed without a connection behind it.
void reopen(const QString& path, const QString& password, QWidget* owner)
{
    OpenDatabase(path, password, owner);
    if (!Data::IsDatabaseOpen(false))
        call(Globals::MainWindow.LoadListOfDisks);
}

Answer box(const QString& text, Icon icon, QWidget* owner, Buttons buttons = Buttons::OK)
{
    return dialogs::msgBox(text, icon, buttons, QString(), owner);
}

bool hasEnding(const QString& path, const QString& ending) { return path.right(4).toLower() == ending; }

// The previous catalogue's path and password, put back when a new one is refused.
struct Remembered {
    QString path = Globals::CurrentCatalogPath;
    QString password = Globals::PasswordOption;
    void restore() const
    {
        Globals::CurrentCatalogPath = path;
        Globals::PasswordOption = password;
    }
};

void openDatabase(const QString& strPath, const QString& password, QWidget* owner);

// Writes the open catalogue's conversion to a file the user chooses and opens
// it there, writable. The read-only conversion stays open when that fails.
void saveConversion(const QString& jetPath, QWidget* owner)
{
    int filterIndex = 1;
    QString target = QLTModule::ShowFileDialog(kFilter, owner, QString(),
                                               QStringLiteral("Save the converted catalogue as"), 2, true, filterIndex,
                                               QFileInfo(jetPath).fileName());
    if (target.isEmpty())
        return;
    if (!hasEnding(target, QStringLiteral(".kvr")))
        target += QStringLiteral(".kvr");
    // The file itself is replaced only by a conversion in place, which keeps it as a backup.
    const QFileInfo chosen(target);
    if (chosen.exists() && chosen.canonicalFilePath() == QFileInfo(jetPath).canonicalFilePath()) {
        box(QStringLiteral("The converted catalogue cannot be saved over the catalogue it was converted from."),
            Icon::Exclamation, owner);
        return;
    }
    // Copied: closing the conversion when the saved catalogue opens removes it.
    const QString key = OpenConversion->password();
    try {
        OpenConversion->saveAs(target);
    } catch (const Error& e) {
        box(QStringLiteral("The converted catalogue could not be saved.\n") + e.boxText(), Icon::Exclamation, owner);
        return;
    }
    openDatabase(target, key, owner);
}

// Opens a catalogue made by the Windows version whose file cannot be changed
// from its temporary conversion, read-only (the file stays as it is), tells so
// once and offers to save the conversion elsewhere.
void openConversion(const QString& path, std::shared_ptr<const ConvertedCatalogue> converted, QWidget* owner)
{
    CloseDB();
    Globals::CurrentCatalogPath = path;
    SetPasswordOption(converted->password().isEmpty() ? db::defaultCatalogPassword() : converted->password());
    OpenConversion = converted;
    Globals::CatalogConnection = std::make_unique<db::Connection>();
    db::openCatalog(*Globals::CatalogConnection, converted->path(), converted->password(), db::Access::ReadOnly);
    reloadMainWindow();
    call(Globals::MainWindow.AddRecentFile, path);

    dialogs::Message ask;
    ask.text = QLatin1Char('"') + path
        + QStringLiteral("\"\n\nThis catalogue was made by the Windows version of Tarnell, and its file cannot be "
                         "changed where it is (a read-only medium or folder, or a file without write permission). It "
                         "was converted into a temporary catalogue, which is open read-only: changes cannot be saved "
                         "there.");
    if (!converted->adjustments().isEmpty())
        ask.text += QStringLiteral("\n\n") + converted->adjustments();
    ask.text += QStringLiteral("\n\nDo you want to save the converted catalogue elsewhere?");
    ask.title = dialogs::defaultTitle();
    ask.icon = Icon::Question;
    ask.buttons = Buttons::YesNo;
    ask.owner = owner;
    if (dialogs::service().message(ask) == Answer::Yes)
        saveConversion(path, owner);
}

void openDatabase(const QString& strPath, const QString& password, QWidget* owner)
{
    QString path = strPath;
    if (path.isEmpty()) {
        int filterIndex = 1;
        path = QLTModule::ShowFileDialog(kFilter, owner, Globals::LastDir, QStringLiteral("Open database"), 0, false,
                                         filterIndex, QString());
        if (path.isEmpty())
            return;
    }
    Globals::LastDir = QLTModule::GetFolderPartSafe(path);
    if (!hasEnding(path, QStringLiteral(".kvr")) && !hasEnding(path, QStringLiteral(".mdb"))) {
        box(QStringLiteral("Invalid database format!"), Icon::Critical, owner);
        return;
    }
    // A catalogue made by the Windows version is converted once, in place;
    // from then on it opens as any other, with its own password. One whose
    // file cannot be changed is read from a temporary conversion.
    QString first = password;
    if (db::probe(path) == db::FileKind::Jet) {
        std::shared_ptr<const ConvertedCatalogue> readOnly;
        if (!ConvertJetCatalogue(path, first, owner, &readOnly))
            return;
        if (readOnly) {
            openConversion(path, std::move(readOnly), owner);
            return;
        }
    }

    const Remembered previous;
    if (!ValidateAndSetPassword(path, first, owner))
        return;
    Globals::CurrentCatalogPath = path;
    const qint32 version = GetDBVersion(owner);
    if (version == -1) {
        previous.restore();
        return;
    }
    if (version < schema::kVersion) {
        // An older catalogue that may not be changed cannot be upgraded (nor
        // compacted on the way): it is refused before anything is asked.
        if (Globals::IsDatabaseReadOnly()) {
            box(kWriteProtected, Icon::Exclamation, owner);
            previous.restore();
            return;
        }
        const QString name = Globals::GetDatabaseNameOf(Globals::CurrentCatalogPath);
        dialogs::Message question;
        question.text = QLatin1Char('"') + Globals::CurrentCatalogPath + QStringLiteral("\"\n(") + name
            + QStringLiteral(")\n\nNeeds to be upgraded to Version ") + QString::number(schema::kVersion)
            + QStringLiteral("\nIt is strongly recomended that you backup the database before you upgrade.\n\nDo you "
                             "want to upgrade it now?");
        question.title = dialogs::defaultTitle();
        question.icon = Icon::Exclamation;
        question.buttons = Buttons::OKCancel;
        question.defaultButton = 1; // Cancel
        question.owner = owner;
        if (dialogs::service().message(question) != Answer::OK) {
            previous.restore();
            return;
        }
        // The upgrade needs the file to itself, and a file put back after a
        // failure must not be written through an old connection.
        if (Globals::CatalogConnection && Globals::CatalogConnection->isOpen()
            && QFileInfo(Globals::CatalogConnection->path()).canonicalFilePath() == QFileInfo(path).canonicalFilePath())
            CloseDB();
        if (!UpdateDB(Globals::CurrentCatalogPath, owner)) {
            box(QStringLiteral("Upgrade failed!\n\nDatabase is not compatible with this version of Tarnell and cannot "
                               "be opened!"),
                Icon::Exclamation, owner);
            previous.restore();
            return;
        }
    }

    // Only now is the previous catalogue closed.
    CloseDB();
    Globals::CatalogConnection = std::make_unique<db::Connection>();
    // A write-protected file is opened for reading only, also for root, whom
    // its mode bits would not stop.
    const bool readOnly = Globals::IsDatabaseReadOnly();
    if (!readOnly)
        UpdateOnOpen(Globals::CurrentCatalogPath, Globals::PasswordOption);
    db::openCatalog(*Globals::CatalogConnection, Globals::CurrentCatalogPath, Globals::PasswordOption,
                    readOnly ? db::Access::ReadOnly : db::Access::ReadWrite);
    // A catalogue made before an index came gets it now (once; it changes no
    // result). One that cannot be changed, or is busy, goes on without it.
    if (!readOnly) {
        try {
            schema::createIndexes(*Globals::CatalogConnection);
        } catch (const Error&) {
        }
    }
    reloadMainWindow();
    call(Globals::MainWindow.AddRecentFile, path);
}

// Replaces the file at the path with the empty-catalogue template. The old
// file goes only when the new one is complete.
void copyTemplate(const QString& path)
{
    const QByteArray bytes = fileio::readAll(QLTModule::AppPath() + QStringLiteral("ndb.dat"));
    if (QLTModule::FileExists(path)) {
        // Its write protection goes with it: the new catalogue is writable.
        struct stat st {};
        const QByteArray name = QFile::encodeName(path);
        if (::stat(name.constData(), &st) == 0)
            ::chmod(name.constData(), (st.st_mode & 07777) | S_IWUSR);
    }
    fileio::replaceAtomically(path, bytes);
}

void newDatabase(QWidget* owner)
{
    int filterIndex = 1;
    QString path = QLTModule::ShowFileDialog(kFilter, owner, QString(), QStringLiteral("Save new database"), 2, true,
                                             filterIndex, QString());
    if (path.isEmpty())
        return;
    if (!hasEnding(path, QStringLiteral(".kvr")))
        path += QStringLiteral(".kvr");
    const bool replacingOpen = path == Globals::CurrentCatalogPath;
    const Remembered previous;
    if (replacingOpen)
        CloseDB();
    try {
        copyTemplate(path);
    } catch (const Error& e) {
        box(QStringLiteral("The new database could not be created.\n") + e.boxText(), Icon::Exclamation, owner);
        // The catalogue closed for the replacement is open again.
        if (replacingOpen)
            openDatabase(previous.path, previous.password, owner);
        return;
    }
    CloseDB();
    Globals::CurrentCatalogPath = path;
    Globals::PasswordOption.clear();
    Globals::NewCatalogMode = true;
    frmDatabase::showModal(owner);
    Globals::NewCatalogMode = false;
    OpenDatabase(Globals::CurrentCatalogPath, QString(), owner);
    reloadMainWindow();
    call(Globals::MainWindow.AddRecentFile, path);
}

void compactDatabase(QWidget* owner)
{
    if (!Data::IsDatabaseOpen(true) || Globals::IsDatabaseReadOnly())
        return;
    if (box(QStringLiteral("Compact database now?"), Icon::Question, owner, Buttons::OKCancel) != Answer::OK)
        return;
    const int position = Globals::MainWindow.SelectedDiskRow ? Globals::MainWindow.SelectedDiskRow() : -1;
    CloseDB();
    if (CompactNow(QString(), owner))
        box(QStringLiteral("Database compacted successfully"), Icon::Information, owner);
    else
        box(QStringLiteral("Errors occured when Tarnell was trying to compact the database!"), Icon::Critical, owner);
    reopen(Globals::CurrentCatalogPath, QString(), owner);
    call(Globals::MainWindow.InitDrives, QString());
    call(Globals::MainWindow.SelectDiskRow, position);
    call(Globals::MainWindow.LoadDatabaseInfo);
}

const QString kNotValid = QStringLiteral(
    "The entered password is not valid. Please check if you have CAPS-LOCK enabled etc. and try again.");

void setPassword(QWidget* owner)
{
    const QString path = Globals::CurrentCatalogPath;
    if (Globals::IsDatabaseReadOnly()) {
        box(kWriteProtected, Icon::Exclamation, owner);
        return;
    }
    QString old;
    if (DBHasPassword(path)) {
        for (;;) {
            Globals::EnteredPassword.clear();
            Globals::DialogAccepted = false;
            frmPassword::showModal(owner);
            if (!Globals::DialogAccepted)
                return;
            if (ValidatePassword(path, Globals::EnteredPassword))
                break;
            box(kNotValid, Icon::Exclamation, owner);
        }
        old = Globals::EnteredPassword;
    }
    frmNewPassword::showModal(owner);
    if (Globals::NewPasswordCancelled)
        return;
    CloseDB();
    Globals::OldPassword = old;
    const QString result = ChangeDBPassword(path, Globals::OldPassword, Globals::NewPassword);
    if (result.isEmpty()) {
        box(QStringLiteral("Password successfully changed"), Icon::Information, owner);
    } else {
        box(result
                + QStringLiteral("\n\nIf it's the first time you try to set a password\non this database, and the "
                                 "database is created with\nTarnell v1.x, you must compact the database before\nyou "
                                 "attempt to set a password for the first time on this\ndatabase."),
            Icon::Exclamation, owner);
    }
    reopen(path, Globals::NewPassword, owner);
}

void editDatabase(QWidget* owner)
{
    if (!Data::IsDatabaseOpen(true))
        return;
    frmDatabase::showModal(owner);
    call(Globals::MainWindow.LoadDatabaseInfo);
    call(Globals::MainWindow.InitDrives, QString());
}

// Menu commands run from slots: nothing may escape them.
template <typename F>
void guarded(const QString& name, QWidget* owner, F&& command)
{
    try {
        command();
    } catch (const Error& e) {
        dialogs::errorBox(name + QStringLiteral("\n") + e.description() + QStringLiteral("\nCode:")
                              + QString::number(e.number()),
                          QString(), owner);
    } catch (const std::exception& e) {
        dialogs::errorBox(name + QStringLiteral("\n") + QString::fromLocal8Bit(e.what()), QString(), owner);
    }
}

} // namespace

void OpenDatabase(const QString& path, const QString& password, QWidget* owner)
{
    guarded(QStringLiteral("OpenDatabase():"), owner, [&] { openDatabase(path, password, owner); });
}

bool IsSameCatalogueFile(const QString& a, const QString& b)
{
    if (a.isEmpty() || b.isEmpty())
        return false;
    struct stat sa {}, sb {};
    if (::stat(QFile::encodeName(a).constData(), &sa) == 0 && ::stat(QFile::encodeName(b).constData(), &sb) == 0)
        return sa.st_dev == sb.st_dev && sa.st_ino == sb.st_ino;
    // Files that cannot be examined (missing ones): by their absolute paths.
    return QDir::cleanPath(QFileInfo(a).absoluteFilePath()) == QDir::cleanPath(QFileInfo(b).absoluteFilePath());
}

bool IsCurrentCatalogue(const QString& path) { return IsSameCatalogueFile(path, Globals::CurrentCatalogPath); }

void CloseDB()
{
    call(Globals::MainWindow.UnloadAllForms, false);
    Globals::CatalogConnection.reset();
    OpenConversion.reset();
}

void mnuOpenDatabase_Click(QWidget* owner) { OpenDatabase(QString(), QString(), owner); }

void mnuNew_Click(QWidget* owner)
{
    guarded(QStringLiteral("mnuNew_Click():"), owner, [&] { newDatabase(owner); });
}

void mnuCompactDB_Click(QWidget* owner)
{
    guarded(QStringLiteral("mnuCompactDB_Click():"), owner, [&] { compactDatabase(owner); });
}

void mnuSetPassword_Click(QWidget* owner)
{
    guarded(QStringLiteral("mnuSetPassword_Click():"), owner, [&] { setPassword(owner); });
}

void mnuEditDatabase_Click(QWidget* owner)
{
    guarded(QStringLiteral("mnuEditDatabase_Click():"), owner, [&] { editDatabase(owner); });
}

} // namespace tarnell::catalogue
