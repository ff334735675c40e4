/*
 * Shows the progress of long catalogue work in one shared window and builds the texts for it.
 * ShowProgress hands percentage and text to the bar, which renders them into an image at once;
 * paintEvent merely copies that image to the screen when Qt asks. ShowProgress also runs pending
 * events, so a repaint can happen while the caller is still busy in its loop. Because of that,
 * code called from those events may even unload the window.
 */
#include "app/catalogue/frmprogress.h"

#include "app/controls/twips.h"
#include "app/toolkit/qltmodule.h"
#include "app/windows/windowrules.h"

#include <QApplication>
#include <QCoreApplication>
#include <QLabel>
#include <QLocale>
#include <QPainter>
#include <QPointer>

#include <algorithm>

using tarnell::controls::nearest;
using tarnell::controls::twipsPerPixelX;
using tarnell::controls::twipsPerPixelY;

namespace {

// Goes null when the window is destroyed, which is what loaded and the check in ShowProgress rely
// on.
QPointer<frmProgress> instance;

QRect twipsRect(const QWidget* w, double left, double top, double width, double height)
{
    // Each value is rounded by itself: at 15 twips per pixel, 6540 by 2250 becomes 436 by 150.
    const double tx = twipsPerPixelX(w);
    const double ty = twipsPerPixelY(w);
    return QRect(int(nearest(left / tx)), int(nearest(top / ty)), int(nearest(width / tx)), int(nearest(height / ty)));
}

} // namespace

// --- the bar ------------------------------------------------------------------------

ProgressPicture::ProgressPicture(QWidget* parent) : QWidget(parent)
{
    // Qt then does not clear the background first, so the image has to cover the whole widget;
    // resizeEvent renders it anew for that reason.
    setAttribute(Qt::WA_OpaquePaintEvent);
}

void ProgressPicture::draw(float percent, const QString& text)
{
    percent_ = percent;
    text_ = tarnell::catalogue::progressBarText(percent, text);
    render();
    update();
}

void ProgressPicture::render()
{
    // At least one pixel each way, because an empty QImage is null and cannot be painted on.
    if (image_.size() != size())
        image_ = QImage(size().expandedTo(QSize(1, 1)), QImage::Format_RGB32);
    image_.fill(Qt::white);
    if (text_.isEmpty())
        return;
    QPainter p(&image_);
    p.setFont(font());
    p.setPen(Qt::black);
    // Centred by the text's own size, as the program has always placed it.
    const QFontMetrics fm(font());
    // drawText takes the baseline, hence the added ascent. In a 425-pixel image a text 101 wide
    // starts at 212 - 50 = 162.
    const int w = fm.horizontalAdvance(text_);
    p.drawText(QPoint(image_.width() / 2 - w / 2, image_.height() / 2 - fm.height() / 2 + fm.ascent()), text_);
    // The bar: pen OR (NOT screen): dark blue on white, white on black.
    const double share = std::clamp(double(percent_), 0.0, 100.0) / 100.0;
    // The text must already be drawn, since the bar is combined with what lies beneath. White
    // inverts to 000000 and gives 000080; black inverts to FFFFFF and stays white whatever the
    // pen. At 40 percent a 425-pixel image is covered up to 170.
    p.setCompositionMode(QPainter::RasterOp_SourceOrNotDestination);
    p.fillRect(QRectF(0, 0, image_.width() * share, image_.height()), fillColor());
}

void ProgressPicture::paintEvent(QPaintEvent*)
{
    QPainter p(this);
    p.drawImage(0, 0, image_);
}

void ProgressPicture::resizeEvent(QResizeEvent* event)
{
    QWidget::resizeEvent(event);
    render();
}

// --- the window ---------------------------------------------------------------------

frmProgress::frmProgress(QWidget* owner)
    : QWidget(owner, Qt::Tool | Qt::CustomizeWindowHint | Qt::WindowTitleHint | Qt::MSWindowsFixedSizeDialogHint)
{
    setAttribute(Qt::WA_DeleteOnClose);
    setWindowTitle(QStringLiteral("PROGRESS...."));
    LB1 = new QLabel(this);
    LB1->setTextFormat(Qt::PlainText);
    LB1->setWordWrap(true);
    LB1->setAlignment(Qt::AlignLeft | Qt::AlignTop);
    LB2 = new QLabel(this);
    LB2->setTextFormat(Qt::PlainText);
    PicProgress = new ProgressPicture(this);
    setFixedSize(twipsRect(this, 0, 0, 6540, 2250).size());
    LB1->setGeometry(twipsRect(this, 75, 120, 6375, 1125));
    LB2->setGeometry(twipsRect(this, 75, 1470, 6375, 255));
    PicProgress->setGeometry(twipsRect(this, 75, 1920, 6375, 270));
    new tarnell::windows::WindowRules(this, {.counted = false, .help = false});
}

frmProgress* frmProgress::load(QWidget* owner)
{
    // The owner counts only when the window is made; a later call gets the existing one with its
    // first owner.
    if (!instance)
        instance = new frmProgress(owner);
    return instance;
}

frmProgress* frmProgress::loaded() { return instance; }

void frmProgress::unload() { delete instance.data(); }

void frmProgress::ShowProgress(float percent, const QString& text)
{
    PicProgress->draw(percent, text);
    QCoreApplication::processEvents();
    // The events just run may have deleted this window, so no member may be touched before this
    // check.
    if (instance == this)
        QLTModule::ActivateWindow(this);
}

namespace tarnell::catalogue {

QString progressBarText(float percent, const QString& text)
{
    return text + QStringLiteral(" (") + QLocale().toString(double(percent), 'f', 2) + QStringLiteral("% done)");
}

namespace {

QString progressNumber(qint64 n)
{
    // 7 becomes "007", while 1234 is grouped by the locale. Negative numbers go to the locale too
    // and are not padded.
    return n >= 0 && n < 1000 ? QString::number(n).rightJustified(3, QLatin1Char('0')) : QLocale().toString(n);
}

} // namespace

QString fillProgressText(qint64 row, qint64 total)
{
    return QStringLiteral("Updating File ") + progressNumber(row) + QStringLiteral(" of ") + progressNumber(total);
}

QString rebuildProgressText(qint64 rows, qint64 total)
{
    return QStringLiteral("Copying row ") + progressNumber(rows) + QStringLiteral(" of ") + progressNumber(total);
}

QString exportProgressText(qint64 rows, qint64 total)
{
    return QStringLiteral("Writing row ") + progressNumber(rows) + QStringLiteral(" of ") + progressNumber(total);
}

QString copyProgressText(qint64 bytes, qint64 total)
{
    return QStringLiteral("Copying ") + QLTModule::FormatBytes(double(bytes)) + QStringLiteral(" of ")
        + QLTModule::FormatBytes(double(total));
}

} // namespace tarnell::catalogue
