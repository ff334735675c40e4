/*
 * Runs one scan of a medium in a modal window and stores the result in the open catalogue. The
 * constructor builds the controls and calls Form_Load(), the first showEvent() starts Timer1, and
 * its timeout enters ScanDriveNow(), which stays on the stack until the run ends. There the
 * DiskWriter stores the disk row, FolderScanner signals arrive in the DriveScanner_ handlers, and
 * these turn folders and files into rows for the same writer. Because events are processed in
 * between, running_, walking_ and draining_ decide what Cancel and the close box may do. Read
 * errors are counted and listed while the walk goes on; a row that cannot be stored stops it.
 */
#include "app/scanning/frmdrivescanner.h"

#include "app/catalogue/globals.h"
#include "app/controls/line3d.h"
#include "app/controls/twips.h"
#include "app/scanning/frmshowdeleted.h"
#include "app/scanning/scanrules.h"
#include "app/scanning/scanwidgets.h"
#include "app/shared/appsettings.h"
#include "app/shared/imagelist.h"
#include "app/shared/shared.h"
#include "app/toolkit/qltmodule.h"
#include "app/windows/windowrules.h"
#include "folderscanner/folderscanner.h"
#include "platform/components/registry.h"
#include "platform/dialogs/dialogs.h"
#include "platform/core/programend.h"
#include "platform/core/storedpath.h"
#include "platform/volumes/volumes.h"

#include <QApplication>
#include <QFontDatabase>
#include <QLabel>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QWindow>

#include <utility>

using namespace tarnell;
using namespace tarnell::scanning;
using QLXFolderScanner::FolderScanner;

namespace {

// The window's size and the places of its controls, in twips.
constexpr double kClientWidth = 7995;
// Both heights are 405 twips less than the window heights named beside them (4035 - 3630 and 6930
// - 6525), so a change to one window height should keep that difference.
constexpr double kHeight = 3630;       // the client area of the 4035-twip window
constexpr double kHeightWithLog = 6525; // ... of the 6930-twip window
constexpr double kBandHeight = 930;

// The caption doubles as state: Command1_Click() compares the button's text with this constant to
// tell a finished run from one that can be cancelled.
const QString kClose = QStringLiteral("Close");

// Gives a standard exception the shape of an Error, so that rowFailed() and runFailed() need to
// handle one type. what() is a narrow string, hence the conversion from the local 8-bit encoding.
Error internalError(const std::exception& e)
{
    return Error(51, QStringLiteral("Internal error: ") + QString::fromLocal8Bit(e.what()));
}

} // namespace

// The order matters at the end: layoutControls() places the widgets and so needs them created, and
// Form_Load() may already show a message box over the window. A null plugins falls back to the
// program's own registry.
frmDriveScanner::frmDriveScanner(const QString& driveCaption, QWidget* parent, components::Registry* plugins)
    : QDialog(parent)
{
    setWindowTitle(QStringLiteral("Adding files to database, please wait..."));
    setWindowFlags(Qt::Dialog | Qt::MSWindowsFixedSizeDialogHint | Qt::CustomizeWindowHint | Qt::WindowTitleHint
                   | Qt::WindowCloseButtonHint);

    picTop = new QWidget(this);
    // A plain child widget does not paint its palette's background unless this is set; without it
    // the dark band would be missing behind the white text.
    picTop->setAutoFillBackground(true);
    QPalette band = picTop->palette();
    band.setColor(QPalette::Window, band.color(QPalette::Shadow));
    picTop->setPalette(band);
    ccrpAnimation1 = new ScanAnimation(picTop);
    Label1 = new QLabel(QStringLiteral("Scanning media, please wait..."), picTop);
    Label1->setTextFormat(Qt::PlainText);
    QFont big = font();
    big.setPointSizeF(15.75);
    big.setBold(true);
    Label1->setFont(big);
    QPalette white = Label1->palette();
    white.setColor(QPalette::WindowText, Qt::white);
    Label1->setPalette(white);

    line3d2 = new line3d(this);
    line3d1 = new line3d(this);
    PicDisp = new ProgressDisplay(this);
    Label2 = new QLabel(QStringLiteral("Error log:"), this);
    Label2->setTextFormat(Qt::PlainText);
    // The label and the log start hidden to match errorLogShown_ being false; ShowErrorLog()
    // changes the flag and both widgets together.
    Label2->hide();
    Text1 = new QPlainTextEdit(this);
    Text1->setReadOnly(true);
    Text1->setLineWrapMode(QPlainTextEdit::NoWrap);
    Text1->setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOn);
    Text1->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOn);
    Text1->setFont(QFontDatabase::systemFont(QFontDatabase::FixedFont));
    Text1->hide();
    Command1 = new QPushButton(QStringLiteral("&Cancel"), this);
    Command1->setDefault(true);
    Command1->setAutoDefault(true);
    connect(Command1, &QPushButton::clicked, this, [this] { Command1_Click(); });

    // Single shot, because one timeout is one whole run; showEvent() starts it, not the
    // constructor.
    Timer1.setSingleShot(true);
    Timer1.setInterval(50);
    connect(&Timer1, &QTimer::timeout, this, [this] { Timer1_Timer(); });

    layoutControls();

    Form_Load(driveCaption, plugins ? *plugins : components::Registry::program());
}

// Unloading happens in the destructor's body, while the timer, the animation and the writer that
// the handler from Form_Load() touches still exist.
frmDriveScanner::~frmDriveScanner() { rules_->unload(); }

// Converts a horizontal measure to whole pixels, rounding to the nearest. At 15 twips per pixel
// the client width of 7995 becomes 533.
int frmDriveScanner::tw(double twips) const
{
    return int(controls::nearest(twips / controls::twipsPerPixelX(this)));
}

// The vertical twin of tw(), kept apart because the two directions may have different pixel
// densities. At 15 twips per pixel the height of 3630 becomes 242.
int frmDriveScanner::th(double twips) const
{
    return int(controls::nearest(twips / controls::twipsPerPixelY(this)));
}

// Places the controls for the state in errorLogShown_, so that flag must be set before the call.
// The upper part is the same in both states; the lower line and the button move down to make room
// for the log.
void frmDriveScanner::layoutControls()
{
    const int width = tw(kClientWidth);
    picTop->setGeometry(0, 0, width, th(kBandHeight));
    ccrpAnimation1->setGeometry(tw(120), th(90), tw(750), th(750));
    Label1->setGeometry(tw(1020), 0, width - tw(1100), th(kBandHeight));
    line3d2->setGeometry(0, th(kBandHeight), width, th(30));
    PicDisp->setGeometry(tw(30), th(1020), tw(7935), th(2010));
    const int buttonWidth = tw(1215);
    const int buttonHeight = th(375);
    // The log fills the gap without overlap: the label ends at 3090 + 240 = 3330, where the text
    // box begins, and that ends at 5670, 60 twips above the line at 5730.
    if (errorLogShown_) {
        Label2->setGeometry(tw(60), th(3090), tw(2000), th(240));
        Text1->setGeometry(tw(60), th(3330), width - tw(120), th(2340));
        line3d1->setGeometry(0, th(5730), width, th(30));
        Command1->setGeometry(width - buttonWidth - tw(90), th(5820), buttonWidth, buttonHeight);
        setFixedSize(width, th(kHeightWithLog));
    } else {
        line3d1->setGeometry(0, th(3120), width, th(30));
        Command1->setGeometry(width - buttonWidth - tw(90), th(3195), buttonWidth, buttonHeight);
        setFixedSize(width, th(kHeight));
    }
}

// --- loading and unloading ----------------------------------------------------------

void frmDriveScanner::Form_Load(const QString& driveCaption, components::Registry& plugins)
{
    errorCount_ = 0;
    PlayAvi();
    // The window stays on top only until Timer1_Timer() takes this back, just before the run.
    QLTModule::SetTopMost(this, true);
    // No help here, and Esc is not bound.
    rules_ = new windows::WindowRules(this, {.help = false});
    // The order of release counts: the writer may hold the step made by pluginStep(), which points
    // at plugins_, so the writer goes before the plug-ins are released.
    rules_->onUnload([this] {
        Timer1.stop();
        ccrpAnimation1->Stop();
        Globals::UseVirtualSerial = false;
        writer_.reset();
        DriveScanner.reset();
        plugins_.release();
    });
    // Creating the plug-ins may throw, and startPending_ is set after that. When loading fails,
    // showEvent() therefore starts no timer, running_ stays false, and the button simply closes
    // the window.
    try {
        plugins_.create(plugins);
        setWindowTitle(scannerCaption(driveCaption));
        startPending_ = true;
        loaded_ = true;
    } catch (const Error& e) {
        dialogs::msgBox(e.boxText(), dialogs::Icon::Critical, dialogs::Buttons::OK, QString(), this);
    }
}

// Closing from reject(), from the button and from the end of the run passes through here.
// draining_ needs no test of its own, since running_ is still true then; code that ends a run must
// clear running_ first or its call is ignored.
void frmDriveScanner::done(int result)
{
    // Never while the run goes on: its handlers use the plug-ins and the rows.
    if (walking_ || running_)
        return;
    QDialog::done(result);
}

// While the run is busy outside the walk and the drain, for instance writing the disk row, the
// close box does nothing. After a run with errors it closes with Rejected where the button gives
// Accepted; neither changes Globals::DialogAccepted, which holds the outcome.
void frmDriveScanner::reject()
{
    // The close box: during the walk it is Cancel, with its question.
    if (walking_ || draining_) {
        Command1_Click();
        return;
    }
    if (running_)
        return;
    done(QDialog::Rejected);
}

void frmDriveScanner::showEvent(QShowEvent* e)
{
    QDialog::showEvent(e);
    if (startPending_) {
        // Cleared at once, because a window can get several show events and a second one must not
        // start another run.
        startPending_ = false;
        Timer1.start();
    }
}

// In debug mode the animation is never started; the later calls to Stop() are made regardless.
void frmDriveScanner::PlayAvi()
{
    if (MainState::DebugMode)
        return;
    ccrpAnimation1->Play();
}

// --- the run ------------------------------------------------------------------------

void frmDriveScanner::Timer1_Timer()
{
    Timer1.stop();
    // Dropped before the run, which opens message boxes and possibly the list of deleted disks.
    QLTModule::SetTopMost(this, false);
    ScanDriveNow();
}

// Returns true when the run should go on and false when the user gives up. No goes on with
// RescanDiskID as it stands; Yes opens the list and goes on once an ID other than -1 has been
// chosen, otherwise the question comes again. The choice travels back through
// Globals::RescanDiskID.
bool frmDriveScanner::offerReuse()
{
    for (;;) {
        const dialogs::Answer a = dialogs::msgBox(
            QStringLiteral("The database contains deleted disk's. Do you want to replace one of the deleted places "
                           "with this disk?"),
            dialogs::Icon::Question, dialogs::Buttons::YesNoCancel, QStringLiteral("Reuse existing record?"), this);
        if (a == dialogs::Answer::No)
            return true;
        if (a != dialogs::Answer::Yes)
            return false;
        {
            frmShowDeleted reuse(this);
            reuse.exec();
        }
        if (Globals::RescanDiskID != -1)
            return true;
    }
}

// Does the whole run in order: describe the medium, settle which number to use, write the disk
// row, walk, wait for the last rows, finish, publish the result in Globals. Trouble with single
// rows goes to rowFailed() and still reaches finish(); an exception that gets to the outer
// handlers ends the run through runFailed().
void frmDriveScanner::ScanDriveNow()
{
    running_ = true;
    bool accepted = false;
    try {
        DiskRequest r;
        QString driveRoot;
        // A custom medium has no drive to read: DriveScanner stays null and driveRoot empty, which
        // below selects the type CUSTOM and a virtual serial, and the walk is skipped.
        if (Globals::VirtualMediaMode) {
            r.mediumSerial = -1;
            r.title = QStringLiteral("Custom");
        } else {
            DriveScanner = std::make_unique<FolderScanner>();
            driveRoot = Globals::ScanDrivePath.left(1) + QStringLiteral(":\\");
            const QLTModule::volInfo info = QLTModule::GetVolumeInfo(driveRoot);
            r.mediumSerial = info.sSerialNo;
            r.title = info.sVolumeName;
        }
        r.diskType = driveRoot.isEmpty() ? QStringLiteral("CUSTOM") : GetDiskTypeText(driveRoot);
        r.virtualSerial = Globals::UseVirtualSerial || Globals::VirtualMediaMode;
        r.rescanDisk = Globals::RescanDisk;

        // The tests run from left to right, so the question appears only for a new disk and when
        // the catalogue has deleted ones. Declining it leaves accepted false and errorCount_ at 0,
        // and the window closes with Rejected.
        if (!Globals::RescanDisk && Globals::HasDeletedDisks() && !offerReuse()) {
            Globals::LastAddedSerial = -1;
            Globals::DialogAccepted = false;
        } else {
            // Read after offerReuse(), which may just have changed it.
            r.rescanDiskID = Globals::RescanDiskID;
            if (!Globals::CatalogConnection)
                throw Error(91, QStringLiteral("Object variable or With block variable not set"));
            db::Connection& c = *Globals::CatalogConnection;
            // Kept in a member because the scanner's handlers, the pump and cancelWalk() use it
            // while this method is still running.
            writer_ = std::make_unique<DiskWriter>(c);
            // Whenever the run waits for the catalogue, the window stays alive.
            writer_->setPump([this] {
                PicDisp->setCounts(writer_->folderCount(), writer_->fileCount(), writer_->byteTotal());
                QCoreApplication::processEvents();
            });
            // The disk row comes first: its serial is needed for the logs and the result, and the
            // walk's rows belong to this disk. With ScanFiles off the run goes straight from here
            // to finish().
            const DiskPlace place = writer_->writeDisk(r);

            if (appSettings().ScanFiles && !Globals::VirtualMediaMode) {
                logs_.begin(MainState::DebugMode, r.diskType, r.title, place.serial);
                // Without a matching drive the plug-in step gets an empty mount point and a single
                // thread.
                const auto drive = volumes::driveFor(driveRoot);
                // Files are independent: the plug-ins read several at once where the medium serves it.
                writer_->setPrepare(pluginStep(drive ? drive->mountPoint : QString()),
                                    drive ? pluginThreads(drive->type, volumes::parallelReads(*drive)) : 1);
                FolderScanner* s = DriveScanner.get();
                connect(s, &FolderScanner::NewFolder, this, &frmDriveScanner::DriveScanner_NewFolder);
                connect(s, &FolderScanner::NewFile, this, &frmDriveScanner::DriveScanner_NewFile);
                connect(s, &FolderScanner::Error, this, &frmDriveScanner::DriveScanner_Error);
                // Skipped files go to the trace alone. They do not raise errorCount_, so a run
                // with nothing worse than skips closes by itself.
                connect(s, &FolderScanner::FileSkipped, this,
                        [this](const QString& ePath, const QString& description, qint32 code) {
                            if (logs_.tracing())
                                logs_.trace(skippedLogLine(ePath, description, code));
                        });
                Q_EMIT walkStarting(s);
                // The program asked to end stops the walk as Cancel does.
                const programend::CancelOnEnd onEnd([this] { cancelWalk(); });
                // True just around ScanFolder(), the span in which Cancel has a walk to stop. If
                // the program was asked to end before this point, the walk is not entered, but
                // sync() and finish() still run.
                walking_ = true;
                if (!programend::requested())
                    s->ScanFolder(Globals::ScanDrivePath, true, QString(), QLXFolderScanner::eScanAll, true);
                walking_ = false;
                // The last rows of the walk may still be on their way, and may
                // fail; Cancel still stops their plug-in step.
                draining_ = true;
                // Caught here and not by the outer handlers, so that a failing last row still lets
                // the logs be ended and finish() be called.
                try {
                    writer_->sync();
                } catch (const Error& e) {
                    rowFailed(e);
                } catch (const std::exception& e) {
                    rowFailed(internalError(e));
                }
                draining_ = false;
                logs_.end();
            }
            // The last batch may fail as well; a failure ends the run as Cancel does.
            try {
                writer_->finish();
            } catch (const Error& e) {
                rowFailed(e);
            }
            // Shown once more after finish(), so the display ends with the writer's final totals.
            PicDisp->setCounts(writer_->folderCount(), writer_->fileCount(), writer_->byteTotal());
            // Success depends on the disk still being in the catalogue, not on a complete walk: a
            // cancelled scan whose disk remains is reported as accepted, with its serial.
            if (writer_->diskRemoved()) {
                Globals::DialogAccepted = false;
            } else {
                Globals::CurrentDiskSerial = place.serial;
                Globals::LastAddedSerial = place.serial;
                Globals::DialogAccepted = true;
                accepted = true;
            }
        }
    } catch (const Error& e) {
        runFailed(e);
        return;
    } catch (const std::exception& e) {
        runFailed(internalError(e));
        return;
    }
    // Must come before done(), which refuses to close while running_ is set.
    running_ = false;
    walking_ = false;
    ccrpAnimation1->Stop();

    // errorCount_ counts scan errors, not rows that failed to be stored. A run stopped by
    // rowFailed() without scan errors has already shown its message and closes here.
    if (errorCount_ == 0) {
        done(accepted ? QDialog::Accepted : QDialog::Rejected);
        return;
    }
    // From now on Command1_Click() takes its closing branch, and the window stays open so that the
    // list can be read.
    Command1->setText(kClose);
    const QString text = logs_.errorLogWritten()
        ? QStringLiteral("Some files/folders could not be scanned. An error log was written to :")
            + ScanLogs::errorLogPath()
        : QStringLiteral("Some files/folders could not be scanned.");
    dialogs::msgBox(text, dialogs::Icon::Exclamation, dialogs::Buttons::OK, QString(), this);
}

// Ends a run that cannot go on. The flags are cleared first because done() would otherwise refuse;
// the animation is left to the unload handler.
void frmDriveScanner::runFailed(const Error& e)
{
    walking_ = false;
    draining_ = false;
    running_ = false;
    writer_.reset(); // what was written so far stays
    dialogs::msgBox(e.boxText(), dialogs::Icon::Critical, dialogs::Buttons::OK, QString(), this);
    Globals::DialogAccepted = false;
    done(QDialog::Rejected);
}

// Serves as Close, as a plain exit and as Cancel, depending on the caption and running_. Nothing
// may be thrown out of it, since it is called from Qt's event handling.
void frmDriveScanner::Command1_Click()
{
    try {
        if (Command1->text() == kClose) {
            done(QDialog::Accepted);
            return;
        }
        // No run has begun (the window could not load): nothing was added, and
        // the window has nothing more to do.
        if (!running_) {
            done(QDialog::Rejected);
            return;
        }
        const dialogs::Answer a = dialogs::msgBox(
            QStringLiteral("Are you sure you want to Cancel ?\n\nThe disk is allready added to the database, and "
                           "files allready scanned will NOT be lost!"),
            dialogs::Icon::Exclamation, dialogs::Buttons::OKCancel, QString(), this);
        // The run can also be busy where there is nothing to cancel, such as in writeDisk() or
        // finish(); an OK given then has no effect.
        if (a != dialogs::Answer::OK || !(walking_ || draining_))
            return;
        cancelWalk();
    } catch (...) {
    }
}

// Merely asks for the stop and returns; ScanDriveNow() then leaves ScanFolder() and goes on to
// sync() and finish(). It asks no question, so it also serves when the program ends. Either
// pointer may be null: a custom medium has no scanner, and the writer comes later in the run.
void frmDriveScanner::cancelWalk()
{
    if (DriveScanner)
        DriveScanner->Cancel();
    // Rows the walk has announced are kept; those the plug-ins have not
    // come to yet are kept without their texts.
    if (writer_)
        writer_->stopPreparing();
}

// --- the scanner's events -------------------------------------------------------------

void frmDriveScanner::DriveScanner_NewFolder(const QString& ePath, const QDateTime& eCreated,
                                             const QDateTime& eModified, qint32 eParent, qint32 eRoot,
                                             bool HasChilds, qint32 Attributes)
{
    // Exceptions are turned into rowFailed() here, because they must not travel through the signal
    // back into the scanner.
    try {
        if (logs_.tracing())
            logs_.trace(folderLogLine(eRoot, eParent, Attributes, ePath));
        if (isTooDeep(ePath)) {
            // Everything below is too deep as well: one error for the sub-tree,
            // which the walk leaves alone.
            if (DriveScanner)
                DriveScanner->SkipFolder();
            DriveScanner_Error(ePath, QStringLiteral("Path too deep!"), kPathTooDeep);
            return;
        }
        // Events can still arrive after Cancel() was requested; once a row has failed they add
        // nothing more.
        if (rowsFailed_ || !writer_)
            return;
        writer_->add(folderRow(ePath, eCreated, eModified, eParent, eRoot, HasChilds));
        UpdateDisp(ePath, QString());
    } catch (const Error& e) {
        rowFailed(e);
    } catch (const std::exception& e) {
        rowFailed(internalError(e));
    }
}

// Follows the folder handler, but a file that lies too deep costs one error and nothing else is
// skipped. The name counts towards the depth, so a folder can pass while a file in it does not.
void frmDriveScanner::DriveScanner_NewFile(const QString& ePath, const QString& eName, const QString& eExtension,
                                           double eSize, const QDateTime& eCreated, const QDateTime& eModified,
                                           qint32 eRoot, const QString& eFileVersion, qint32 Attributes)
{
    try {
        if (logs_.tracing())
            logs_.trace(fileLogLine(eRoot, Attributes, ePath, eName));
        if (isTooDeep(ePath, eName)) {
            DriveScanner_Error(ePath + eName, QStringLiteral("Path too deep!"), kPathTooDeep);
            return;
        }
        if (rowsFailed_ || !writer_)
            return;
        // The files of a folder come together: its stored path is made once.
        if (ePath != rowFolder_) {
            // With 1000 files in a row from one folder, fileRowPath() runs once. Should files of
            // different folders alternate, the result is still right and merely takes more
            // conversions.
            rowFolder_ = ePath;
            rowPath_ = fileRowPath(ePath);
        }
        PathRow row = fileRowWith(rowPath_, eName, fileRowExtension(eName, eExtension), eSize, eCreated, eModified,
                                  eRoot, eFileVersion);
        // The scanner's own folder and extension travel with the row for pluginStep(), which needs
        // them later on another thread; the stored path and extension may differ from them.
        row.walkFolder = ePath;
        row.walkExtension = eExtension;
        writer_->add(std::move(row));
        UpdateDisp(ePath, eName);
    } catch (const Error& e) {
        rowFailed(e);
    } catch (const std::exception& e) {
        rowFailed(internalError(e));
    }
}

std::function<void(PathRow&)> frmDriveScanner::pluginStep(const QString& mountPoint)
{
    // Runs on the preparation threads, each with its own copy: so it holds
    // copies of what it reads (the switches do not change during a scan) and
    // its own cache of the last folder's path on this system. The plug-ins
    // are called from those threads at once: their objects hold nothing but
    // constant lists, and each call reads its file with readers of its own.
    const AppSettings& settings = appSettings();
    // The lambda is mutable for the sake of folderOf and folder, its cache. It holds plugins_ by
    // address, so the frame's plug-ins must outlive the writer that runs it.
    return [plugins = &plugins_, mountPoint, notes = settings.FileInfoPlugin,
            keywords = settings.AutoKeywordPlugin, folderOf = QString(), folder = QString()](PathRow& row) mutable {
        if (row.isFolder)
            return;
        // The path is passed as a function, so it is worked out only if ask() calls for it.
        FileInfoPlugins::Texts texts = plugins->ask(
            row.walkExtension,
            [&] {
                if (row.walkFolder != folderOf) {
                    folderOf = row.walkFolder;
                    folder = nativeFilePath(mountPoint, row.walkFolder, QString());
                }
                if (folder.isEmpty())
                    return QString();
                const QString name = storedpath::toNative(row.filename);
                // Avoids a doubled slash at a root: folder / and name a.avi give /a.avi, while
                // /media/disc gives /media/disc/a.avi.
                return folder.endsWith(QLatin1Char('/')) ? folder + name : folder + QLatin1Char('/') + name;
            },
            notes, keywords);
        row.note = std::move(texts.note);
        row.keywords = std::move(texts.keywords);
    };
}

// Called by the scanner's signal and by the handlers for paths that are too deep. The count rises
// first, so the list starts at "1)", and it stands even if the reporting after it fails; such a
// failure is swallowed and the walk goes on.
void frmDriveScanner::DriveScanner_Error(const QString& ePath, const QString& ErrorDescription, qint32 ErrorCode)
{
    try {
        ++errorCount_;
        const QString text = errorText(ePath, ErrorDescription, ErrorCode);
        logs_.error(text);
        ShowErrorLog(true);
        LogError(QString::number(errorCount_) + QStringLiteral(") ") + text);
    } catch (...) {
    }
}

void frmDriveScanner::rowFailed(const Error& e)
{
    // The walk stops; the rows committed so far stay and the run ends as after
    // Cancel (a disk the run added that keeps no row is gone, and so are the
    // rows of a disk another program deleted meanwhile).
    rowsFailed_ = true;
    if (DriveScanner)
        DriveScanner->Cancel();
    if (writer_)
        writer_->stopPreparing();
    // Shown last: the box runs its own event loop, and scanner events delivered meanwhile must
    // already find rowsFailed_ set. Unlike runFailed(), this leaves writer_ and running_ alone, as
    // ScanDriveNow() still has to finish.
    dialogs::msgBox(e.boxText(), dialogs::Icon::Critical, dialogs::Buttons::OK, QString(), this);
}

// --- progress and errors ----------------------------------------------------------------

void frmDriveScanner::UpdateDisp(const QString& path, const QString& name)
{
    // Uses writer_ without a test; the handlers that call it have checked it just before.
    PicDisp->setProgress(path, name, writer_->folderCount(), writer_->fileCount(), writer_->byteTotal());
}

// Called for each error, but acts only on a change. Opening the log adds 6525 - 3630 = 2895 twips
// to the height, 193 pixels at 15 twips per pixel.
void frmDriveScanner::ShowErrorLog(bool show)
{
    if (show == errorLogShown_)
        return;
    errorLogShown_ = show;
    Label2->setVisible(show);
    Text1->setVisible(show);
    layoutControls();
    // Grown, it is placed again so that the log is on the screen too.
    if (isVisible())
        rules_->place();
}

void frmDriveScanner::LogError(const QString& line)
{
    Text1->appendPlainText(line);
    QLTModule::ScrollTextBox(Text1, 32000);
}
