#include "app/controls/filecopier.h"

#include "app/controls/twips.h"
#include "app/toolkit/qltmodule.h"
#include "platform/volumes/volumes.h"

#include <QApplication>
#include <QCoreApplication>
#include <QElapsedTimer>
#include <QFile>
#include <QFileInfo>
#include <QPainter>

#include <cmath>
#include <cstdio>
#include <sys/stat.h>

using namespace tarnell::controls;

FileCopier::FileCopier(QWidget* parent) : QWidget(parent)
{
    setAttribute(Qt::WA_OpaquePaintEvent);
}

void FileCopier::UpdateDisplay(qint16 sValue, const QString& AddText)
{
    image_ = QImage(size().expandedTo(QSize(1, 1)), QImage::Format_RGB32);
    image_.fill(toQColor(backColor_, palette()));
    QPainter p(&image_);
    QString text = QString::number(sValue) + QStringLiteral(" %");
    if (!AddText.isEmpty())
        text += QLatin1Char(' ') + AddText;
    if (showText_) {
        // Plain pixels: the inverting fill below works on exact colours.
        QFont f = font();
        f.setStyleStrategy(QFont::NoAntialias);
        p.setFont(f);
        p.setPen(toQColor(foreColor_, palette()));
        const QFontMetrics fm(f);
        const int x = (width() - fm.horizontalAdvance(text)) / 2;
        const int y = (height() - fm.height()) / 2 + fm.ascent();
        p.drawText(x, y, text);
    }
    // The filled part merges its colour with the inverse of what is beneath, so
    // text of the fill's colour shows inverted where the bar covers it.
    p.setCompositionMode(QPainter::RasterOp_SourceOrNotDestination);
    const int filled = int(std::lround(width() / 100.0 * sValue));
    if (filled > 0)
        p.fillRect(QRect(0, 0, filled, height()), toQColor(fillColor_, palette()));
    p.end();
    repaint();
    QCoreApplication::processEvents();
}

void FileCopier::resizeEvent(QResizeEvent* e)
{
    QWidget::resizeEvent(e);
    // The bar keeps its drawing; new room shows the background.
    if (image_.isNull())
        return;
    QImage resized(size().expandedTo(QSize(1, 1)), QImage::Format_RGB32);
    resized.fill(toQColor(backColor_, palette()));
    QPainter p(&resized);
    p.drawImage(0, 0, image_);
    p.end();
    image_ = resized;
}

void FileCopier::paintEvent(QPaintEvent*)
{
    QPainter p(this);
    if (image_.isNull())
        p.fillRect(rect(), toQColor(backColor_, palette()));
    else
        p.drawImage(0, 0, image_);
}

namespace {

// The file system a path lies on (its folder for a file that does not exist yet).
dev_t deviceOf(const QString& path)
{
    struct stat st {};
    QString p = QFileInfo(path).absoluteFilePath();
    while (::stat(QFile::encodeName(p).constData(), &st) != 0) {
        const QString up = QFileInfo(p).absolutePath();
        if (up == p)
            return 0;
        p = up;
    }
    return st.st_dev;
}

} // namespace

// Steps shared by copy and move: the source, the free space where the target
// goes (not needed by a move within one file system, which copies nothing),
// and an existing target, which stays untouched until its replacement is
// complete.
qint32 FileCopier::precheck(const QString& SRC, const QString& Dst, bool OvrWrite, bool needsSpace)
{
    cancel_ = false;
    if (!QLTModule::FileExists(SRC))
        return NoSource;
    if (needsSpace) {
        // The free space of the file system the target goes to.
        const double free = QLTModule::GetDiskFreeSpace(QFileInfo(Dst).absolutePath());
        if (free < double(QFileInfo(SRC).size()))
            return NoSpace;
    }
    if (!QLTModule::FileExists(SRC))
        return NoSource;
    if (QLTModule::FileExists(Dst) && !OvrWrite)
        return TargetExists;
    return -1;
}

// Puts the file in the target's place: over an existing target in one step
// when replacing is asked for, otherwise only where no file of that name is.
bool FileCopier::putInPlace(const QString& from, const QString& Dst, bool OvrWrite)
{
    if (!OvrWrite)
        return QFile::rename(from, Dst);
    return ::rename(QFile::encodeName(from).constData(), QFile::encodeName(Dst).constData()) == 0;
}

qint32 FileCopier::copyThroughTemporary(const QString& SRC, const QString& Dst, qint32 chunk, bool OvrWrite)
{
    QString tmp;
    for (int n = 1; n <= 10000 && tmp.isEmpty(); ++n) {
        const QString candidate = Dst + QString::number(n) + QStringLiteral(".tmp");
        if (!QFileInfo::exists(candidate))
            tmp = candidate;
    }
    const auto fail = [&](QFile* out) {
        if (out)
            out->close();
        UpdateDisplay(0, QString());
        if (!tmp.isEmpty())
            QFile::remove(tmp);
        return qint32(Failed);
    };
    if (tmp.isEmpty())
        return fail(nullptr);

    QFile in(SRC);
    QFile out(tmp);
    if (!in.open(QIODevice::ReadOnly) || !out.open(QIODevice::WriteOnly | QIODevice::NewOnly))
        return fail(&out);
    const qint64 total = in.size();
    if (total > 0 && chunk < 1)
        return fail(&out);

    QElapsedTimer clock;
    clock.start();
    qint64 speed = 0;
    while (in.pos() < total && !in.atEnd()) {
        const QByteArray data = in.read(std::min<qint64>(chunk, total - in.pos()));
        if (data.isEmpty() || out.write(data) != data.size() || !out.flush())
            return fail(&out);
        const qint64 done = out.size();
        const qint64 left = total - done;
        if (left > 0 && total > 0) {
            UpdateDisplay(qint16(100 - (100 * left) / total), QString());
            const double elapsed = clock.elapsed() / 1000.0;
            const double timeLeft = double(left) / double(done) * elapsed;
            const qint64 seconds = nearest(elapsed);
            if (done > 0 && seconds > 0)
                speed = nearest(double(done) / double(seconds));
            Q_EMIT CopyProgress(QLTModule::FormatDuration(timeLeft, false, 1), QLTModule::FormatDuration(elapsed, false, 1),
                                QLTModule::FormatBytes(double(speed)), double(total), QLTModule::FormatBytes(double(total)),
                                double(total - in.pos()), QLTModule::FormatBytes(double(total - in.pos())),
                                double(in.pos()), QLTModule::FormatBytes(double(in.pos())));
        }
        if (cancel_) {
            out.close();
            QFile::remove(tmp);
            UpdateDisplay(0, QString());
            return Cancelled;
        }
    }
    in.close();
    out.close();
    // A rename that fails leaves the copy unfinished: that is a failure, and
    // whatever stood at the target before is still there.
    if (!putInPlace(tmp, Dst, OvrWrite))
        return fail(nullptr);
    UpdateDisplay(0, QString());
    return Done;
}

qint32 FileCopier::xCopyFile(const QString& SRC, const QString& Dst, qint32 BufferSizeInBytes, bool OvrWrite)
{
    const qint32 pre = precheck(SRC, Dst, OvrWrite, true);
    if (pre >= 0)
        return pre;
    return copyThroughTemporary(SRC, Dst, BufferSizeInBytes, OvrWrite);
}

qint32 FileCopier::xMoveFile(const QString& SRC, const QString& Dst, qint32 BufferSizeInBytes, bool OvrWrite)
{
    // Within one drive (and one file system, which a rename needs) nothing is copied.
    const bool within = QLTModule::FileExists(SRC)
        && tarnell::volumes::letterOf(QFileInfo(SRC).absoluteFilePath())
            == tarnell::volumes::letterOf(QFileInfo(Dst).absoluteFilePath())
        && deviceOf(SRC) == deviceOf(Dst);
    const qint32 pre = precheck(SRC, Dst, OvrWrite, !within);
    if (pre >= 0)
        return pre;
    if (!within) {
        const qint32 copied = copyThroughTemporary(SRC, Dst, BufferSizeInBytes, OvrWrite);
        if (copied != Done)
            return copied;
        // The source goes only now that the target is in place.
        return QFile::remove(SRC) ? qint32(Done) : qint32(Failed);
    }
    QCoreApplication::processEvents();
    if (cancel_)
        return Cancelled;
    if (!putInPlace(SRC, Dst, OvrWrite)) {
        UpdateDisplay(0, QString());
        return Failed;
    }
    UpdateDisplay(100, QString());
    UpdateDisplay(0, QString());
    return Done;
}

void FileCopier::readProperties(const PropertyBag& bag)
{
    borderStyle_ = qint16(bag.read(QStringLiteral("BorderStyle"), 0).toInt());
    backColor_ = bag.read(QStringLiteral("BackColor"), 0xFFFFFFu).toUInt();
    foreColor_ = bag.read(QStringLiteral("ForeColor"), kHighlight).toUInt();
    showText_ = bag.read(QStringLiteral("ShowText"), true).toBool();
    fillColor_ = bag.read(QStringLiteral("FillColor"), 0u).toUInt();
    if (bag.contains(QStringLiteral("Font")))
        setFont(bag.read(QStringLiteral("Font"), font()).value<QFont>());
}

void FileCopier::writeProperties(PropertyBag& bag) const
{
    bag.write(QStringLiteral("BorderStyle"), int(borderStyle_), 0);
    bag.write(QStringLiteral("BackColor"), backColor_, 0xFFFFFFu);
    bag.write(QStringLiteral("ForeColor"), foreColor_, kHighlight);
    bag.write(QStringLiteral("ShowText"), showText_, true);
    bag.write(QStringLiteral("FillColor"), fillColor_, 0u);
    // The host's font is the default.
    bag.write(QStringLiteral("Font"), font(), parentWidget() ? parentWidget()->font() : QApplication::font());
}
