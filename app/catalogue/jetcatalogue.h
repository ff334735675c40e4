#pragma once

#include "app/catalogue/upgrade.h"

#include <QString>
#include <QStringList>

#include <functional>
#include <memory>

class QWidget;

namespace tarnell::fileio {
class WorkFolder;
}

// Catalogues made by the Windows version (Jet 4 files): they are converted
// once into catalogues of this version. The Jet file is read only by the
// conversion child process (the program itself, started with the argument of
// jetconvert.h) under limits of memory and processor time, and stopped when it
// reports nothing for too long: a crash or hang of the reader becomes a
// message. A progress window with Cancel shows the work; Cancel or a failure
// leaves the Jet file as it was.
namespace tarnell::catalogue {

// The error number of a conversion the user cancelled: nothing is to be shown.
inline constexpr qint32 kConversionCancelled = kUpgradeCancelled;

// The conversion's log: the values of the last conversion that could not be
// kept as they were stored (dates outside the years 100 to 9999), written
// only when there were any.
QString ConversionLogPath();

// How far a conversion child may go.
struct JetLimits {
    qint64 cpuSeconds = 0;    // processor time; 0: 120 s and 2 s for every MiB of the file
    qint64 memoryMiB = 2048;  // address space
    qint64 silenceMs = 60000; // a child that reports nothing this long is stopped
    qint64 wallMs = 0;        // the whole run; 0: twice the processor time and 60 s
};
void SetJetLimits(const JetLimits& limits);

// The program started as the conversion child: this program itself unless
// another is set (test programs set the program's executable).
void SetJetConverterProgram(const QString& path);

// Told of every report of a conversion child: its process id and the event
// ("started", "inspected", "table", "progress", "done", "error"). For tests.
void SetJetChildWatcher(std::function<void(qint64 pid, const QString& event)> watcher);

// The check a password gets against a catalogue made by the Windows version,
// as opening a catalogue of this version checks it: throws tarnell::Error,
// number kWrongPasswordError when it is not the catalogue's (empty: the
// default password; a catalogue without a password of its own takes the
// default), another number when the file cannot be read or is no Jet 4 file.
void CheckJetPassword(const QString& jetPath, const QString& password);

class ConvertedCatalogue;

// When the current catalogue was made by the Windows version and its file
// cannot be changed where it is: the temporary conversion the shared
// connection reads instead (Globals::CurrentCatalogPath names the file). The
// catalogue is then read-only. Released with the shared connection (CloseDB).
inline std::shared_ptr<const ConvertedCatalogue> OpenConversion;

// Opening a catalogue made by the Windows version (OpenDatabase's road for a
// Jet file). Checks its format and its password (password is tried first;
// the password window asks as for any catalogue), has its tables checked, asks
// whether to convert it now, converts it into a new file beside it, runs the
// upgrade when its version is below the current one, and only then keeps the
// file as it was as a backup copy beside it ("<file>.bak", as the upgrade's
// copy) and renames the new catalogue over it. A catalogue with a password of
// its own is encrypted with it. True when the path now holds a catalogue of
// this version that opens with password (set to it; empty for the default);
// false when it was refused, declined, cancelled or failed, all shown, and the
// file is untouched.
// A file that cannot be changed where it is (a read-only medium or folder, a
// file without write permission) is converted, without the question, into a
// private temporary catalogue instead, which readOnly receives (password is
// then its password), and stays untouched; without readOnly such a file is
// refused as write-protected.
bool ConvertJetCatalogue(const QString& path, QString& password, QWidget* owner = nullptr,
                         std::shared_ptr<const ConvertedCatalogue>* readOnly = nullptr);

// A catalogue made by the Windows version converted into a temporary
// catalogue of this version in the user's cache folder, for reading: the
// commands that read another catalogue (merge, category and loaner import)
// and a catalogue whose file cannot be changed. Removed when the object goes.
// A catalogue with a password of its own is encrypted with it, so no readable
// copy of it is ever left in the cache. Reading the Jet file runs in the
// conversion child with its progress window, like opening one.
class ConvertedCatalogue {
public:
    // Converts the tables named (matched without regard to case; a table the
    // file lacks is passed over), or all of them when none are named: only a
    // whole catalogue is upgraded to the current version. Throws tarnell::Error:
    // kWrongPasswordError when the password (empty: the default) is not the
    // catalogue's, before anything is done; kConversionCancelled when the user
    // cancelled (show nothing); any other number with the reason (not a
    // catalogue, damaged, stopped).
    ConvertedCatalogue(const QString& jetPath, const QString& password, QWidget* owner = nullptr,
                       const QStringList& tables = {});
    ~ConvertedCatalogue();
    ConvertedCatalogue(const ConvertedCatalogue&) = delete;
    ConvertedCatalogue& operator=(const ConvertedCatalogue&) = delete;

    // The catalogue made by the Windows version, as given.
    const QString& source() const { return source_; }
    // The converted catalogue.
    const QString& path() const { return path_; }
    // The password it opens with: the catalogue's own, or empty for the default.
    const QString& password() const { return password_; }
    // What tells of values the conversion could not keep as they were stored
    // (see ConversionLogPath); empty when there were none.
    const QString& adjustments() const { return adjustments_; }

    // Writes a copy of the converted catalogue to the path, replacing a file
    // there only once the copy is complete. Throws tarnell::Error.
    void saveAs(const QString& target) const;

private:
    std::unique_ptr<fileio::WorkFolder> folder_;
    QString source_;
    QString path_;
    QString password_;
    QString adjustments_;
};

} // namespace tarnell::catalogue
