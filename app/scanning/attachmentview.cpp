/*
 * Shows one disk's attachment in a small box and runs the commands of its popup menu. setDisk
 * names the disk, then ShowAttachment or ShowStored fills AttachmentName and chooses the look: a
 * picture goes through showPicture, a background decode and showDecoded to paintEvent, while
 * anything else ends in ClearPicture with icon and name. Insert and Remove first set
 * AttachmentName and AttachmentSourcePath, then call SaveFileToDB, which reads both; if that
 * fails, ShowStored brings back what the catalogue holds. Whatever replaces the attachment calls
 * stopDrawing first, so that a late decode cannot paint over it.
 */
#include "app/scanning/attachmentview.h"

#include "app/catalogue/globals.h"
#include "app/controls/plainlabel.h"
#include "app/toolkit/picarray.h"
#include "app/toolkit/qltmodule.h"
#include "platform/core/background.h"
#include "platform/core/error.h"
#include "platform/core/fileio.h"
#include "platform/core/inputfile.h"
#include "platform/db/database.h"
#include "platform/dialogs/dialogs.h"

#include <QAction>
#include <QApplication>
#include <QFileInfo>
#include <QLabel>
#include <QMenu>
#include <QMouseEvent>
#include <QPainter>
#include <QStyle>

#include <new>

using namespace tarnell;
namespace attachment = tarnell::scanning::attachment;

namespace {

// At 15 twips to the pixel, 1500 / 15 = 100 and 1200 / 15 = 80.
constexpr QSize kBox(100, 80);     // 1500 by 1200 twips
constexpr QRgb kNoPictureGrey = 0x808080;

// Throws when no catalogue is open, so call it inside the try block that handles the database
// errors; both then reach the same catch.
db::Connection& catalogue()
{
    if (!Globals::CatalogConnection || !Globals::CatalogConnection->isOpen())
        throw Error(91, QStringLiteral("Object variable or With block variable not set"));
    return *Globals::CatalogConnection;
}

} // namespace

AttachmentView::AttachmentView(Commands commands, QWidget* parent) : QWidget(parent)
{
    setFixedSize(kBox);
    FileIcon = new QLabel(this);
    FileIcon->setGeometry((kBox.width() - 32) / 2, 10, 32, 32);
    FileIcon->hide();
    lbNoPic = controls::plainLabel(QStringLiteral("NO PICTURE"), this);
    lbNoPic->setEnabled(false); // greyed
    lbNoPic->setAttribute(Qt::WA_TranslucentBackground);
    // Only the height of 50 lasts: ClearPicture centres the label sideways and keeps its y.
    lbNoPic->move(0, 50);
    lbNoPic->adjustSize();

    mnuPic = new QMenu(this);
    mnuOpen = mnuPic->addAction(QStringLiteral("Open"));
    mnuPic->addSeparator();
    // With OpenAndSave these actions are never made and their pointers stay null, so each use of
    // them has to test first.
    if (commands == Commands::All) {
        mnuPicChange = mnuPic->addAction(QStringLiteral("Insert File..."));
        mnuPic->addSeparator();
    }
    mnuPicSaveAs = mnuPic->addAction(QStringLiteral("Save File As..."));
    if (commands == Commands::All) {
        mnuPic->addSeparator();
        mnuPicClear = mnuPic->addAction(QStringLiteral("Remove File..."));
    }
    connect(mnuOpen, &QAction::triggered, this, [this] { mnuOpen_Click(); });
    connect(mnuPicSaveAs, &QAction::triggered, this, [this] { mnuPicSaveAs_Click(); });
    if (mnuPicChange)
        connect(mnuPicChange, &QAction::triggered, this, [this] { mnuPicChange_Click(); });
    if (mnuPicClear)
        connect(mnuPicClear, &QAction::triggered, this, [this] { mnuPicClear_Click(); });
    // Starts with no disk and nothing writable, showing "Empty", until the window calls setDisk.
    setDisk(0, false);
    ClearPicture();
}

// Defined here and not in the header, because destroying decoding_ needs the full Background type,
// which the header only declares.
AttachmentView::~AttachmentView() = default;

// Changes the target of the commands but not what is shown; ShowAttachment or ShowStored has to
// follow.
void AttachmentView::setDisk(qint32 serial, bool writable)
{
    serial_ = serial;
    writable_ = writable;
    for (QAction* a : {mnuPicChange, mnuPicClear}) {
        if (a)
            a->setEnabled(writable);
    }
}

// --- showing -----------------------------------------------------------------------------------

void AttachmentView::ShowAttachment(const attachment::Stored& stored)
{
    // Everything of the former attachment goes before the new one is looked at, so each early
    // return below leaves a consistent box.
    stopDrawing();
    setToolTip(QString());
    AttachmentName.clear();
    AttachmentSourcePath.clear();
    picBuf = QImage();
    if (!stored.diskFound || !stored.named) {
        ClearPicture();
        return;
    }
    AttachmentName = stored.name;
    setToolTip(controls::plainToolTip(AttachmentName));
    if (attachment::kindOf(AttachmentName) != attachment::Kind::Picture) {
        ClearPicture();
        return;
    }
    // The value may be as large as kMaxBytes, so running out of memory is handled like a read
    // error: the box falls back to icon and name.
    try {
        showPicture(attachment::readBytes(catalogue(), stored.row, attachment::kMaxBytes));
    } catch (const Error&) {
        ClearPicture(); // the name stays; its bytes could not be read
    } catch (const std::bad_alloc&) {
        ClearPicture();
    }
}

void AttachmentView::ShowStored()
{
    // If reading fails, stored keeps its defaults with diskFound false, and the box shows "Empty".
    attachment::Stored stored;
    try {
        stored = attachment::read(catalogue(), serial_);
    } catch (const Error&) {
    }
    ShowAttachment(stored);
}

void AttachmentView::showPicture(const QByteArray& bytes)
{
    stopDrawing();
    // Decoded at the size the box shows it, never whole: a large picture costs
    // little. Off the window's thread, as the file may come from anyone (a
    // crafted one keeps its decoder busy up to its limits): the window goes
    // on, the icon and name shown meanwhile.
    const QSize box = (QSizeF(size()) * devicePixelRatioF()).toSize();
    // Puts up the icon look before decoding starts; showDecoded replaces it when a picture
    // arrives.
    ClearPicture();
    // The work gets its own copies of bytes and box and touches no widget. box is in device
    // pixels: on a screen with ratio 2 the picture is decoded for 200 by 160, so it stays sharp.
    decoding_ = std::make_unique<Background<QImage>>(
        [bytes, box](std::stop_token stop) {
            return PicArray().Array2Picture(bytes, attachment::kMaxPreviewPixels, box, stop);
        },
        [this](const QImage& picture) { showDecoded(picture); });
}

void AttachmentView::showDecoded(const QImage& picture)
{
    picBuf = picture;
    if (picBuf.isNull()) {
        // Bytes that are no picture we can draw (a damaged file, an enhanced
        // metafile): the file's icon and name tell what is attached.
        ClearPicture();
        return;
    }
    // The labels are child widgets and would otherwise be painted over the picture.
    lbNoPic->hide();
    FileIcon->hide();
    UpdatePicture();
}

void AttachmentView::stopDrawing()
{
    // Harmless when nothing is being decoded: resetting an empty pointer does nothing.
    decoding_.reset();
}

bool AttachmentView::isDrawing() const
{
    // decoding_ stays set after the work is done, so the pointer alone does not tell.
    return decoding_ && !decoding_->finished();
}

// size() is in logical pixels, so drawn_ fits the widget even when picBuf holds more device
// pixels: 200 by 160 at ratio 2 is drawn into 100 by 80.
void AttachmentView::UpdatePicture()
{
    // picBuf is no larger than the box; its proportions are the picture's.
    drawn_ = attachment::previewRect(picBuf.size(), size());
    update();
}

// Drops the picture only, not the attachment. The look follows AttachmentName, so callers set or
// empty the name before they call this.
void AttachmentView::ClearPicture()
{
    picBuf = QImage();
    drawn_ = QRect();
    lbNoPic->show();
    if (AttachmentName.isEmpty()) {
        FileIcon->hide();
        lbNoPic->setText(QStringLiteral("Empty"));
    } else {
        QIcon icon = attachment::iconFor(AttachmentName);
        if (icon.isNull()) // the window's own picture when the desktop has none
            icon = style()->standardIcon(QStyle::SP_FileIcon);
        FileIcon->setPixmap(QLTModule::IconToPicture(icon, 32));
        FileIcon->show();
        lbNoPic->setText(QLTModule::CompactPath(AttachmentName, width() - 2, lbNoPic->fontMetrics()));
    }
    // The label must take the width of its new text before it is centred: a text 60 wide in the
    // box of 100 starts at 50 - 30 = 20.
    lbNoPic->adjustSize();
    lbNoPic->move(width() / 2 - lbNoPic->width() / 2, lbNoPic->y());
    update();
}

void AttachmentView::paintEvent(QPaintEvent*)
{
    QPainter p(this);
    // Only the grey ground is painted here; icon and text are child widgets that draw themselves
    // on top.
    if (picBuf.isNull()) {
        p.fillRect(rect(), QColor(kNoPictureGrey));
        return;
    }
    p.fillRect(rect(), palette().color(QPalette::Button));
    p.setRenderHint(QPainter::SmoothPixmapTransform);
    p.drawImage(drawn_, picBuf);
}

void AttachmentView::mousePressEvent(QMouseEvent* e)
{
    if (e->button() == Qt::RightButton) {
        mnuPic->popup(e->globalPosition().toPoint());
        return;
    }
    QWidget::mousePressEvent(e);
}

void AttachmentView::mouseDoubleClickEvent(QMouseEvent* e)
{
    if (e->button() == Qt::LeftButton)
        mnuOpen_Click();
}

// --- commands ------------------------------------------------------------------------------------

void AttachmentView::showError(const QString& text)
{
    dialogs::msgBox(text, dialogs::Icon::Critical, dialogs::Buttons::OK, QString(), this);
}

// AttachmentSourcePath decides what happens: with a path the file is stored, without one the
// stored attachment is removed. ShowAttachment empties the path, so a call right after it clears
// the disk's attachment.
bool AttachmentView::SaveFileToDB()
{
    if (!writable_)
        return false;
    try {
        db::Connection& c = catalogue();
        const bool found = AttachmentSourcePath.isEmpty()
            ? attachment::clear(c, serial_)
            : attachment::store(c, serial_, AttachmentName, AttachmentSourcePath);
        if (!found) {
            showError(QStringLiteral("ERROR!, PLEASE REPORT TO QLX!"));
            return false;
        }
        return true;
    } catch (const Error& e) {
        showError(e.description() + QLatin1Char('\n') + QString::number(e.number()));
    } catch (const std::bad_alloc&) {
        // Has the same form as the message above, description then number, with 7 as the number.
        showError(QStringLiteral("Out of memory\n7"));
    }
    return false;
}

// Returns false without a message when the disk or its bytes are missing; only a thrown Error is
// shown.
bool AttachmentView::SaveFileToDisk(const QString& path)
{
    try {
        return attachment::saveTo(catalogue(), serial_, path);
    } catch (const Error& e) {
        showError(e.description() + QLatin1Char('\n') + QString::number(e.number()));
    }
    return false;
}

void AttachmentView::mnuPicChange_Click()
{
    // The disabled menu entry is not enough, as this method is public and can be called directly.
    if (!writable_)
        return;
    int filterIndex = 1;
    const QString path = QLTModule::ShowFileDialog(
        QStringLiteral("All files (*.*)|*.*|Supported pictures|*.jpg;*.gif;*.bmp;*.wmf|JPG (*.jpg)|*.jpg|"
                       "GIF (*.gif)|*.gif|BMP (*.bmp)|*.bmp|WMF (*.wmf)|*.wmf"),
        this, QString(), QStringLiteral("Insert File:"), 0, false, filterIndex, QString());
    if (path.isEmpty())
        return;
    // From here on the box stands for the new file, so a decode of the old picture must not finish
    // into it.
    stopDrawing();
    // Both fields must be set before SaveFileToDB, which takes the name and the source from them.
    AttachmentName = QFileInfo(path).fileName();
    AttachmentSourcePath = path;
    setToolTip(controls::plainToolTip(AttachmentName));
    if (!SaveFileToDB()) {
        // The catalogue keeps what it had; so does the box.
        ShowStored();
        return;
    }
    if (attachment::kindOf(AttachmentName) != attachment::Kind::Picture) {
        ClearPicture();
        return;
    }
    // The picture from the chosen file, as stored a moment ago.
    QByteArray bytes;
    // The file is already stored at this point, so a failure costs only the preview: bytes stays
    // empty and no message appears. The length is tested again because the file may have grown
    // since.
    try {
        if (InputFile(path).length() <= attachment::kMaxBytes)
            bytes = fileio::readAll(path);
    } catch (const Error&) {
    } catch (const std::bad_alloc&) {
    }
    showPicture(bytes);
}

void AttachmentView::mnuPicClear_Click()
{
    if (!writable_)
        return;
    if (AttachmentName.isEmpty()) {
        dialogs::msgBox(QStringLiteral("There is no file attached to this record."), dialogs::Icon::Exclamation,
                        dialogs::Buttons::OK, QString(), this);
        return;
    }
    const dialogs::Answer a = dialogs::msgBox(
        QStringLiteral("This operation CANNOT be canceled!\n\nRemove file \"") + AttachmentName + QStringLiteral("\" ?"),
        dialogs::Icon::Exclamation, dialogs::Buttons::OKCancel, QString(), this);
    // Any answer but OK, not just Cancel, keeps the file.
    if (a != dialogs::Answer::OK)
        return;
    stopDrawing();
    // The empty source path is what makes SaveFileToDB clear the columns. If that fails,
    // ShowStored reads the name back.
    AttachmentName.clear();
    AttachmentSourcePath.clear();
    if (!SaveFileToDB()) {
        ShowStored();
        return;
    }
    ClearPicture();
    setToolTip(QString());
}

void AttachmentView::mnuPicSaveAs_Click()
{
    if (AttachmentName.isEmpty()) {
        dialogs::msgBox(QStringLiteral("There is no file attached to this record."), dialogs::Icon::Exclamation,
                        dialogs::Buttons::OK, QString(), this);
        return;
    }
    int filterIndex = 1;
    // The suggested name goes through plainName, since a stored name may contain folders.
    const QString path = QLTModule::ShowFileDialog(attachment::saveFilter(AttachmentName), this, QString(),
                                                   QStringLiteral("Save File As:"), 2, true, filterIndex,
                                                   attachment::plainName(AttachmentName));
    if (!path.isEmpty())
        SaveFileToDisk(path);
}

void AttachmentView::mnuOpen_Click()
{
    if (AttachmentName.isEmpty())
        return;
    // The desktop opens a copy in the private folder; nothing here brings changes made to it back
    // into the catalogue.
    QString copy;
    try {
        copy = attachment::makeCopy(catalogue(), serial_, AttachmentName);
    } catch (const Error& e) {
        showError(e.description() + QLatin1Char('\n') + QString::number(e.number()));
        return;
    }
    if (copy.isEmpty() || !QLTModule::FileExists(copy))
        return;
    // Read from the very copy about to be opened. If reading fails, head stays empty and mayRun
    // judges by the name alone.
    QByteArray head;
    try {
        InputFile in(copy);
        head = in.read(1, std::min<qint64>(in.length(), 4096));
    } catch (const Error&) {
    }
    if (attachment::mayRun(AttachmentName, head)) {
        const dialogs::Answer a = dialogs::msgBox(
            QStringLiteral("Warning! The file is executeable!\nExecute file \"") + AttachmentName + QStringLiteral("\" ?"),
            dialogs::Icon::Critical, dialogs::Buttons::OKCancel, QStringLiteral("Executeable file!!!"), this);
        if (a != dialogs::Answer::OK)
            return;
    }
    QLTModule::ShellExecuteVerb(copy, QString(), this, QString(), QString());
}
