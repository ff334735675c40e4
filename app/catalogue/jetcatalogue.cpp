#include "app/catalogue/jetcatalogue.h"

#include "app/catalogue/frmconvert.h"
#include "app/catalogue/frmprogress.h"
#include "app/catalogue/globals.h"
#include "app/catalogue/inputblock.h"
#include "app/catalogue/jetconvert.h"
#include "app/catalogue/passwords.h"
#include "app/catalogue/schema.h"
#include "app/toolkit/qltmodule.h"
#include "platform/core/childprocess.h"
#include "platform/core/fileio.h"
#include "platform/core/programend.h"
#include "platform/db/catalogfile.h"
#include "platform/dialogs/dialogs.h"
#include "platform/jet/jetheader.h"

#include <QCoreApplication>
#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QFileInfo>
#include <QJsonDocument>
#include <QJsonObject>
#include <QPointer>
#include <QStandardPaths>

#include <cerrno>
#include <optional>

#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

namespace tarnell::catalogue {

namespace {

using dialogs::Icon;

JetLimits limits;
QString converterProgram;
std::function<void(qint64, const QString&)> watcher;

const QString kWriteProtected = QStringLiteral("Database is write protected and cannot be modified!");
const QString kLeftAsItWas = QStringLiteral("\n\nThe catalogue file was left as it was.");

QByteArray local(const QString& path) { return QFile::encodeName(path); }

void warn(const QString& text, QWidget* owner)
{
    dialogs::msgBox(text, Icon::Exclamation, dialogs::Buttons::OK, QString(), owner);
}

// The key of the converted catalogue: the Jet file's own password, or none
// (a plain file) when it has the default one or no password at all.
QString keyFor(const jet::Header& header)
{
    return db::isDefaultPassword(header.password) ? QString() : header.password;
}

jet::Header headerOf(const QString& path)
{
    const jet::Header header = jet::readHeaderOf(path);
    switch (header.format) {
    case jet::Format::Jet4:
        return header;
    case jet::Format::Jet3:
        throw Error(db::kEngineError, QStringLiteral("The catalogue is in the Jet 3 format of the first Windows "
                                                     "versions, which this version cannot read. Only catalogues in "
                                                     "the Jet 4 format can be converted."),
                    path);
    case jet::Format::Later:
        throw Error(db::kEngineError, QStringLiteral("The file is in a later format of the Windows database engine, "
                                                     "which this version cannot read. Only catalogues in the Jet 4 "
                                                     "format can be converted."),
                    path);
    case jet::Format::NotJet:
        break;
    }
    throw Error(db::kEngineError, QStringLiteral("The file is too short to be a catalogue: it is damaged."), path);
}

void checkPassword(const jet::Header& header, const QString& password)
{
    // A file without a password of its own opens with any; the default stands
    // for an empty one.
    if (header.password.isEmpty() || header.password == (password.isEmpty() ? db::defaultCatalogPassword() : password))
        return;
    throw Error(db::kWrongPassword, QStringLiteral("Not a valid password."));
}

// --- the child process ---------------------------------------------------------------

struct Outcome {
    bool ok = false;
    bool cancelled = false;
    QString message;
};

qint64 cpuSecondsFor(const QString& jetPath)
{
    if (limits.cpuSeconds > 0)
        return limits.cpuSeconds;
    return 120 + 2 * (QFileInfo(jetPath).size() >> 20);
}

// Runs the conversion child to its end, pumping window messages meanwhile.
// The window (when given) is shown after showAfterMs and offers Cancel.
Outcome runChild(const QStringList& tail, const QString& jetPath, const QByteArray& input, frmConvert* window,
                 int showAfterMs, const std::function<void(const QJsonObject&)>& onEvent)
{
    const qint64 cpu = cpuSecondsFor(jetPath);
    const qint64 wallMs = limits.wallMs > 0 ? limits.wallMs : (2 * cpu + 60) * 1000;
    QStringList args{QString::fromLatin1(jetconvert::kChildArgument)};
    args << tail.first() << QString::number(cpu) << QString::number(limits.memoryMiB) << jetPath << tail.mid(1);

    QString last;
    QString error;
    bool garbled = false;
    bool cancelled = false;
    childprocess::Request request;
    request.program = converterProgram.isEmpty() ? QCoreApplication::applicationFilePath() : converterProgram;
    request.arguments = args;
    request.input = input + '\n';
    request.silenceMs = limits.silenceMs;
    request.wallMs = wallMs;
    request.letEventsRun = true;
    qint64 pid = 0;
    request.started = [&](qint64 id) {
        pid = id;
        if (watcher)
            watcher(pid, QStringLiteral("started"));
    };
    request.read = [&](QByteArray& pending) {
        childprocess::Heard heard = childprocess::Heard::Nothing;
        for (qsizetype nl = pending.indexOf('\n'); nl >= 0; nl = pending.indexOf('\n')) {
            const QByteArray line = pending.left(nl);
            pending.remove(0, nl + 1);
            const QJsonObject event = QJsonDocument::fromJson(line).object();
            const QString name = event.value(QStringLiteral("event")).toString();
            if (name.isEmpty()) {
                garbled = true;
                continue;
            }
            heard = childprocess::Heard::Report;
            last = name;
            if (name == QLatin1String("error"))
                error = event.value(QStringLiteral("message")).toString();
            if (onEvent)
                onEvent(event);
            if (watcher)
                watcher(pid, name);
        }
        // No report is that long: this is not the conversion talking.
        if (pending.size() > (1 << 20)) {
            garbled = true;
            pending.clear();
            return childprocess::Heard::Stop;
        }
        return heard;
    };
    QElapsedTimer sinceStart;
    sinceStart.start();
    request.tick = [&] {
        if (window && !window->isVisible() && sinceStart.elapsed() >= showAfterMs)
            window->show();
        cancelled = window && window->cancelRequested();
        return cancelled;
    };
    const childprocess::Outcome child = childprocess::run(request);
    if (!child.started)
        return {false, false, QStringLiteral("The conversion could not be started: ") + child.startError};
    // Stopped because the program was asked to end: as after Cancel, the file stays as it was.
    if (cancelled || (child.stopped && programend::requested()))
        return {false, true, {}};
    if (child.timedOut)
        return {false, false, QStringLiteral("The conversion took too long and was stopped. The file may be damaged.")};
    if (garbled)
        return {false, false, QStringLiteral("The conversion gave an answer that cannot be read.")};
    if (child.exitedWith(1) && last == QLatin1String("error"))
        return {false, false, error};
    const QString expected = tail.first() == QLatin1String("inspect") ? QStringLiteral("inspected")
                                                                       : QStringLiteral("done");
    if (child.exitedWith(0) && last == expected)
        return {true, false, {}};
    return {false, false,
            QStringLiteral("The conversion stopped unexpectedly while it read the file. The file may be damaged.")};
}

struct Inspected {
    qint32 version = 0;
    QString name;
};

// The structure check and the catalogue's version and name, through the
// child. The window comes only when this takes a while.
Inspected inspect(const QString& jetPath, frmConvert* window)
{
    Inspected found;
    window->setStep(QStringLiteral("Reading the list of tables..."));
    const Outcome outcome = runChild({QStringLiteral("inspect")}, jetPath, {}, window, 500, [&](const QJsonObject& e) {
        if (e.value(QStringLiteral("event")).toString() == QLatin1String("inspected")) {
            found.version = e.value(QStringLiteral("version")).toInt();
            found.name = e.value(QStringLiteral("name")).toString();
        }
    });
    if (outcome.cancelled)
        throw Error(kConversionCancelled, QStringLiteral("The conversion was cancelled."));
    if (!outcome.ok)
        throw Error(db::kEngineError, outcome.message, jetPath);
    return found;
}

// Values the conversion could not keep as they were stored, and the default
// category when it had to be added.
struct Adjustments {
    QStringList notes; // the first ones, one line each
    qint64 count = 0;  // all of them
    QString addedCategory; // the name the default category was added under
};

// Writes the conversion's log when values were not kept as stored or the
// default category was added; gives the text that tells of it (empty when
// there was nothing to tell).
QString logAdjustments(const Adjustments& adjusted, const QString& shownPath)
{
    if (adjusted.count == 0 && adjusted.addedCategory.isEmpty())
        return {};
    const QString file = QLatin1Char('"') + shownPath + QStringLiteral("\": ");
    QString log;
    QString text;
    if (!adjusted.addedCategory.isEmpty()) {
        log += file + QStringLiteral("the default category (%1) was not in the catalogue; it was added as \"%2\".\n")
                          .arg(schema::kDefaultCategory)
                          .arg(adjusted.addedCategory);
        text += QStringLiteral("The default category \"%1\", which the catalogue lacked, was added. ")
                    .arg(adjusted.addedCategory);
    }
    if (adjusted.count > 0) {
        log += file + QStringLiteral("values not kept as they were stored\n");
        for (const QString& note : adjusted.notes)
            log += note + QLatin1Char('\n');
        if (adjusted.count > adjusted.notes.size())
            log += QStringLiteral("... and %1 more.\n").arg(adjusted.count - adjusted.notes.size());
        text += adjusted.count == 1
            ? QStringLiteral("1 value could not be kept as it was stored. ")
            : QStringLiteral("%1 values could not be kept as they were stored. ").arg(adjusted.count);
    }
    try {
        fileio::replaceAtomically(ConversionLogPath(), log.toUtf8());
        text += (adjusted.count > 0 ? QStringLiteral("The conversion log lists them:\n")
                                    : QStringLiteral("The conversion log says so:\n"))
            + ConversionLogPath();
    } catch (const Error& e) {
        text += QStringLiteral("The conversion log could not be written: ") + e.description();
    }
    return text;
}

// Every disk is in the lists: one whose category the catalogue does not have
// (Null, or a category deleted since) takes the default category, as a merged
// disk does. Each is noted as a value not kept as stored. A catalogue without
// the default category gets it when a disk has it or is given it.
void giveEveryDiskAKnownCategory(const QString& file, const QString& key, Adjustments& adjusted)
{
    db::Connection c;
    db::openCatalog(c, file, key, db::Access::ReadWrite);
    db::Transaction t(c);
    const QString unknown
        = QStringLiteral("CatID IS NULL OR CatID NOT IN (SELECT CatID FROM CATEGORIES WHERE CatID IS NOT NULL)");
    {
        db::Statement any = c.prepare(QStringLiteral("SELECT 1 FROM CDS WHERE ") + unknown + QStringLiteral(" LIMIT 1"));
        if (any.step())
            adjusted.addedCategory = schema::ensureDefaultCategory(c);
    }
    qint64 found = 0;
    {
        db::Statement s = c.prepare(QStringLiteral("SELECT nID, Title, CatID FROM CDS WHERE ") + unknown
                                    + QStringLiteral(" ORDER BY nID"));
        while (s.step()) {
            ++found;
            if (adjusted.notes.size() >= jetconvert::kMostNotes)
                continue;
            const QString category = s.isNull(2) ? QStringLiteral("none") : s.text(2);
            adjusted.notes << QStringLiteral("Disk %1 \"%2\": its category (%3) is not in the catalogue; given the "
                                             "default category.")
                                  .arg(s.text(0), s.text(1), category);
        }
    }
    if (found > 0) {
        c.prepare(QStringLiteral("UPDATE CDS SET CatID = ? WHERE ") + unknown)
            .bindAll(schema::kDefaultCategory)
            .run();
    }
    t.commit();
    adjusted.count += found;
}

// Converts the Jet file (the tables named, or all) into the new file (which
// must not exist) and brings a whole catalogue to the current version; throws
// Error (kConversionCancelled on Cancel). Gives the text that tells of values
// not kept as stored (see logAdjustments).
QString convertInto(const QString& jetPath, const QString& newFile, const QString& key, const QString& shownPath,
                    frmConvert* window, const QStringList& tables = {})
{
    Adjustments adjusted;
    window->setCancellable(true);
    window->setStep(QStringLiteral("Reading the list of tables..."));
    window->showProgress(0, QString());
    window->show();
    qint32 version = schema::kVersion;
    qint64 total = 0;
    qint64 before = 0; // rows of the tables done
    qint64 current = 0;
    const Outcome outcome
        = runChild(QStringList{QStringLiteral("convert"), newFile} + tables, jetPath, key.toUtf8(), window, 0,
                   [&](const QJsonObject& e) {
              const QString event = e.value(QStringLiteral("event")).toString();
              if (event == QLatin1String("inspected")) {
                  version = e.value(QStringLiteral("version")).toInt();
                  total = qint64(e.value(QStringLiteral("rows")).toDouble());
              } else if (event == QLatin1String("table")) {
                  before += current;
                  current = 0;
                  window->setStep(QStringLiteral("Reading table ") + e.value(QStringLiteral("table")).toString());
              } else if (event == QLatin1String("adjusted")) {
                  if (adjusted.notes.size() < jetconvert::kMostNotes)
                      adjusted.notes << e.value(QStringLiteral("note")).toString();
              } else if (event == QLatin1String("done")) {
                  adjusted.count = qint64(e.value(QStringLiteral("adjusted")).toDouble());
              } else if (event == QLatin1String("progress")) {
                  current = qint64(e.value(QStringLiteral("done")).toDouble());
                  const qint64 done = before + current;
                  window->showProgress(total > 0 ? float(qMin(100.0, 100.0 * double(done) / double(total))) : 0.0f,
                                       rebuildProgressText(done, qMax(total, done)));
              }
          });
    if (outcome.cancelled)
        throw Error(kConversionCancelled, QStringLiteral("The conversion was cancelled."));
    if (!outcome.ok)
        throw Error(db::kEngineError, outcome.message, jetPath);
    if (version < schema::kVersion && tables.isEmpty()) {
        window->setStep(QStringLiteral("Upgrading the converted catalogue to Version ")
                        + QString::number(schema::kVersion));
        UpgradeConverted(newFile, key, version, shownPath, [window] { return window->cancelRequested(); }, window);
    }
    if (tables.isEmpty())
        giveEveryDiskAKnownCategory(newFile, key, adjusted);
    if (window->cancelRequested())
        throw Error(kConversionCancelled, QStringLiteral("The conversion was cancelled."));
    return logAdjustments(adjusted, shownPath);
}

// --- putting the new catalogue in place ------------------------------------------------

void syncFile(const QString& path)
{
    const int fd = ::open(local(path).constData(), O_RDONLY | O_CLOEXEC);
    if (fd < 0)
        throw Error::fromErrno(errno, path);
    const int rc = ::fsync(fd);
    const int err = errno;
    ::close(fd);
    if (rc != 0)
        throw Error::fromErrno(err, path);
}

bool sameFile(const struct stat& a, const struct stat& b)
{
    return a.st_dev == b.st_dev && a.st_ino == b.st_ino && a.st_size == b.st_size
        && a.st_mtim.tv_sec == b.st_mtim.tv_sec && a.st_mtim.tv_nsec == b.st_mtim.tv_nsec;
}

// Copies the open file into the work file, with its mode, showing the progress
// under the name it is to have.
void copyInto(int from, const struct stat& st, fileio::WorkFile& to, const QString& name, frmConvert* window)
{
    QElapsedTimer lastRefresh;
    fileio::copyFile(from, to.fd(), name, [&](qint64 done) {
        if (lastRefresh.isValid() && lastRefresh.elapsed() <= 100)
            return;
        window->showProgress(st.st_size > 0 ? float(100.0 * double(done) / double(st.st_size)) : 0.0f,
                             copyProgressText(done, st.st_size));
        QCoreApplication::processEvents();
        lastRefresh.start();
    });
    if (::fchmod(to.fd(), st.st_mode & 07777) != 0)
        throw Error::fromErrno(errno, name);
    if (::fchown(to.fd(), st.st_uid, st.st_gid) != 0) {
        // Only the owner or root may hand a file over; the copy stays ours.
    }
}

// Keeps the file as it is beside itself under the first free backup name: a
// second name of the same file where the file system has them (nothing is
// copied, and the rename of the new catalogue leaves the backup as the only
// name of the old bytes), else a copy, which has the name only once whole.
QString keepBackup(const QString& target, int fd, const struct stat& st, frmConvert* window)
{
    int n = 1;
    for (; n < 1000; ++n) {
        const QString name = BackupName(target, n);
        if (::link(local(target).constData(), local(name).constData()) == 0) {
            fileio::syncFolderOf(name);
            return name;
        }
        if (errno != EEXIST)
            break;
    }
    if (n < 1000) {
        window->setStep(QStringLiteral("Making a copy: ") + BackupName(target, n));
        fileio::WorkFile copy(QFileInfo(target).absolutePath());
        copyInto(fd, st, copy, BackupName(target, n), window);
        for (; n < 1000; ++n) {
            if (copy.linkAs(BackupName(target, n)))
                return BackupName(target, n);
        }
    }
    throw Error::fromErrno(EEXIST, target + QStringLiteral(".bak"));
}

// The file held for the conversion: no second conversion of it can run.
struct HeldFile {
    int fd = -1;
    struct stat st {};
    explicit HeldFile(const QString& path)
    {
        fd = ::open(local(path).constData(), O_RDONLY | O_CLOEXEC | O_NONBLOCK);
        if (fd < 0)
            throw Error::fromErrno(errno, path);
        if (::fstat(fd, &st) != 0 || !S_ISREG(st.st_mode)) {
            ::close(fd);
            throw Error(db::kEngineError, QStringLiteral("The catalogue is not a regular file."), path);
        }
        if (::flock(fd, LOCK_EX | LOCK_NB) != 0) {
            const int err = errno;
            ::close(fd);
            if (err == EWOULDBLOCK)
                throw Error(db::kEngineError, QStringLiteral("The catalogue is being converted already."), path);
            throw Error::fromErrno(err, path);
        }
    }
    ~HeldFile() { ::close(fd); }
    HeldFile(const HeldFile&) = delete;
    HeldFile& operator=(const HeldFile&) = delete;
};

// A conversion that failed, told (a cancelled one is not).
void tellFailure(const QString& path, const Error& e, QWidget* owner)
{
    if (e.number() != kConversionCancelled)
        warn(QLatin1Char('"') + path + QStringLiteral("\"\n\nThe catalogue could not be converted.\n") + e.description()
                 + kLeftAsItWas,
             owner);
}

QString question(const QString& path, const QString& name, qint32 version, bool ownPassword)
{
    QString text = QLatin1Char('"') + path + QStringLiteral("\"\n(") + name
        + QStringLiteral(")\n\nThis catalogue was made by the Windows version of Tarnell. It opens after it has been "
                         "converted once to the format of this version:\n\n"
                         "- the converted catalogue takes the place of the file, under the same name;\n"
                         "- the file as it is now is kept beside it as a backup copy;\n");
    if (version < schema::kVersion)
        text += QStringLiteral("- the converted catalogue is upgraded to Version ") + QString::number(schema::kVersion)
            + QStringLiteral(";\n");
    if (ownPassword)
        text += QStringLiteral("- it keeps its password;\n");
    text += QStringLiteral("- the Windows version cannot open the converted catalogue.\n\nDo you want to convert it now?");
    return text;
}

} // namespace

QString ConversionLogPath() { return QLTModule::UserDataPath() + QStringLiteral("convert.log"); }

void SetJetLimits(const JetLimits& l) { limits = l; }

void SetJetConverterProgram(const QString& path) { converterProgram = path; }

void SetJetChildWatcher(std::function<void(qint64, const QString&)> w) { watcher = std::move(w); }

void CheckJetPassword(const QString& jetPath, const QString& password)
{
    checkPassword(headerOf(jetPath), password);
}

bool ConvertJetCatalogue(const QString& path, QString& password, QWidget* owner,
                         std::shared_ptr<const ConvertedCatalogue>* readOnly)
{
    jet::Header header;
    try {
        header = headerOf(path);
    } catch (const Error& e) {
        warn(QLatin1Char('"') + path + QStringLiteral("\"\n\n") + e.description(), owner);
        return false;
    }
    const auto fitting = FindPassword(
        password.isEmpty() ? db::defaultCatalogPassword() : password,
        [&](const QString& p) { checkPassword(header, p); }, owner);
    if (!fitting)
        return false;
    const QString key = keyFor(header);

    const QFileInfo info(path);
    const QString target = info.canonicalFilePath().isEmpty() ? info.absoluteFilePath() : info.canonicalFilePath();
    // The new catalogue is made in a folder of its own beside the file, so the
    // rename that puts it in place never crosses file systems. Where none can
    // be made (a read-only medium or folder), or the file may not be changed,
    // the file stays as it is.
    std::optional<fileio::WorkFolder> work;
    if (!db::isWriteProtected(target)) {
        try {
            work.emplace(info.absolutePath());
        } catch (const Error&) {
        }
    }
    if (!work) {
        if (!readOnly) {
            warn(kWriteProtected, owner);
            return false;
        }
        try {
            *readOnly = std::make_shared<const ConvertedCatalogue>(path, *fitting, owner);
        } catch (const Error& e) {
            tellFailure(path, e, owner);
            return false;
        }
        password = key;
        return true;
    }

    // No other command runs until the conversion is over; the window and the
    // boxes the conversion opens take the input.
    const InputBlock blocked;
    try {
        const HeldFile held(target);
        frmConvert window(path, owner);
        const Inspected found = inspect(target, &window);
        window.hide();
        dialogs::Message ask;
        ask.text = question(path, found.name, found.version, !key.isEmpty());
        ask.title = dialogs::defaultTitle();
        ask.icon = Icon::Exclamation;
        ask.buttons = dialogs::Buttons::OKCancel;
        ask.defaultButton = 1; // Cancel
        ask.owner = owner;
        if (dialogs::service().message(ask) != dialogs::Answer::OK)
            return false;

        const QString converted = work->filePath(QStringLiteral("catalogue.kvr"));
        const QString adjusted = convertInto(target, converted, key, path, &window);

        window.setCancellable(false);
        window.setStep(QStringLiteral("Putting the converted catalogue in place..."));
        ::chmod(local(converted).constData(), held.st.st_mode & 07777);
        if (::chown(local(converted).constData(), held.st.st_uid, held.st.st_gid) != 0) {
            // Only the owner or root may hand a file over; the file stays ours.
        }
        syncFile(converted);
        struct stat now {};
        if (::stat(local(target).constData(), &now) != 0 || !sameFile(now, held.st))
            throw Error(db::kEngineError, QStringLiteral("The catalogue file was changed while it was converted."));
        const QString backup = keepBackup(target, held.fd, held.st, &window);
        if (::rename(local(converted).constData(), local(target).constData()) != 0) {
            const int err = errno;
            ::unlink(local(backup).constData());
            throw Error::fromErrno(err, target);
        }
        fileio::syncFolderOf(target);
        window.hide();
        dialogs::msgBox(QStringLiteral("The catalogue was converted to the format of this version.\n\nThe catalogue "
                                       "as it was before the conversion was kept as:\n")
                            + backup + (adjusted.isEmpty() ? QString() : QStringLiteral("\n\n") + adjusted),
                        Icon::Information, dialogs::Buttons::OK, QString(), owner);
    } catch (const Error& e) {
        frmProgress::unload();
        tellFailure(path, e, owner);
        return false;
    }
    password = key;
    return true;
}

ConvertedCatalogue::ConvertedCatalogue(const QString& jetPath, const QString& password, QWidget* owner,
                                       const QStringList& tables)
    : source_(jetPath)
{
    const jet::Header header = headerOf(jetPath);
    checkPassword(header, password);
    password_ = keyFor(header);
    // A private folder of the user's: the catalogue is read only by this run.
    const QString cache = QStandardPaths::writableLocation(QStandardPaths::CacheLocation);
    QDir().mkpath(cache);
    try {
        folder_ = std::make_unique<fileio::WorkFolder>(cache);
    } catch (const Error& e) {
        throw Error(db::kEngineError, QStringLiteral("No work folder can be made: ") + e.description(), cache);
    }
    path_ = folder_->filePath(QStringLiteral("catalogue.kvr"));
    const InputBlock blocked;
    try {
        frmConvert window(jetPath, owner);
        adjustments_ = convertInto(jetPath, path_, password_, jetPath, &window, tables);
    } catch (...) {
        frmProgress::unload();
        throw;
    }
}

void ConvertedCatalogue::saveAs(const QString& target) const
{
    QFile from(path_);
    if (!from.open(QIODevice::ReadOnly))
        throw Error(db::kEngineError, from.errorString(), path_);
    fileio::Replacement to(target);
    QByteArray buffer(1 << 20, Qt::Uninitialized);
    for (qint64 n; (n = from.read(buffer.data(), buffer.size())) > 0;)
        to.write(QByteArray::fromRawData(buffer.constData(), n));
    if (from.error() != QFileDevice::NoError)
        throw Error(db::kEngineError, from.errorString(), path_);
    to.commit();
}

ConvertedCatalogue::~ConvertedCatalogue() = default;

} // namespace tarnell::catalogue
