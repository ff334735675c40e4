/*
 * Draws the moving disc and the progress text of a scan. Both widgets follow the same path: a
 * timer tick or a setter changes the stored state and calls update, and paintEvent later draws
 * from that state alone. Qt merges pending updates, so states that come faster than the window
 * paints are skipped and the latest one is shown. The wording of the text comes from
 * progressLines; only fonts and positions are settled here.
 */
#include "app/scanning/scanwidgets.h"

#include "app/scanning/scanrules.h"
#include "app/toolkit/qltmodule.h"

#include <QPainter>
#include <QPainterPath>

// --- ScanAnimation ------------------------------------------------------------------

namespace {

// Twelve frames of 80 ms make one turn in just under a second (960 ms).
constexpr int kFrames = 12;
constexpr int kFrameMs = 80;

} // namespace

ScanAnimation::ScanAnimation(QWidget* parent) : QWidget(parent)
{
    setAttribute(Qt::WA_TranslucentBackground);
    timer_.setInterval(kFrameMs);
    connect(&timer_, &QTimer::timeout, this, [this] {
        frame_ = (frame_ + 1) % kFrames;
        update();
    });
}

void ScanAnimation::Play() { timer_.start(); }

// The frame number is kept, so Play goes on from where the disc stopped.
void ScanAnimation::Stop() { timer_.stop(); }

void ScanAnimation::paintEvent(QPaintEvent*)
{
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    const int side = std::min(width(), height()) - 4;
    // Leaves 2 pixels free on each side; a widget 12 pixels or less in its shorter direction gets
    // no disc.
    if (side <= 8)
        return;
    const QRectF disc((width() - side) / 2.0, (height() - side) / 2.0, side, side);
    p.setPen(QPen(QColor(0x40, 0x40, 0x40), 1));
    p.setBrush(QColor(0xd8, 0xd8, 0xe0));
    p.drawEllipse(disc);
    // The turning sector: a light that sweeps round the disc.
    QPainterPath sweep;
    sweep.moveTo(disc.center());
    // Qt counts angles anticlockwise from three o'clock, so 90 is the top and falling values turn
    // clockwise. Each frame moves the 60-degree sector on by 30: frame 0 starts at the top, frame
    // 3 at 0 degrees, on the right.
    sweep.arcTo(disc, 90.0 - frame_ * (360.0 / kFrames), -60.0);
    sweep.closeSubpath();
    p.setPen(Qt::NoPen);
    p.setBrush(QColor(0x70, 0x90, 0xd0));
    p.drawPath(sweep);
    const double hole = side / 4.0;
    p.setBrush(palette().color(QPalette::Shadow));
    p.setPen(QPen(QColor(0x40, 0x40, 0x40), 1));
    p.drawEllipse(QRectF(disc.center().x() - hole / 2, disc.center().y() - hole / 2, hole, hole));
}

// --- ProgressDisplay ----------------------------------------------------------------

ProgressDisplay::ProgressDisplay(QWidget* parent) : QWidget(parent)
{
    setAutoFillBackground(true);
    QPalette pal = palette();
    // The automatic fill uses the Window colour, so the button colour is put in its place; the
    // text is drawn in the matching ButtonText.
    pal.setColor(QPalette::Window, pal.color(QPalette::Button));
    setPalette(pal);
}

void ProgressDisplay::setProgress(const QString& folderPath, const QString& name, qint64 folders, qint64 files,
                                  double bytes)
{
    path_ = folderPath;
    name_ = name;
    setCounts(folders, files, bytes);
}

void ProgressDisplay::setCounts(qint64 folders, qint64 files, double bytes)
{
    folders_ = folders;
    files_ = files;
    bytes_ = bytes;
    update();
}

void ProgressDisplay::paintEvent(QPaintEvent*)
{
    QPainter p(this);
    QFont bold = font();
    bold.setBold(true);
    const QFontMetrics normalMetrics(font());
    const QFontMetrics boldMetrics(bold);
    const int lineHeight = std::max(normalMetrics.height(), boldMetrics.height());
    // The path is shortened to the present width at each paint, so path_ keeps the full text and a
    // resized widget shows as much as fits.
    const auto all = tarnell::scanning::progressLines(QLTModule::CompactPath(path_, width() - 20, normalMetrics),
                                                      name_, folders_, files_, bytes_);
    p.setPen(palette().color(QPalette::ButtonText));
    // drawText takes the baseline, not the top edge, so the first line starts one ascent down.
    int y = boldMetrics.ascent();
    for (const auto& l : all) {
        int x = 0;
        if (!l.bold.isEmpty()) {
            p.setFont(bold);
            p.drawText(x, y, l.bold);
            // The normal part begins where the bold one ends, measured in the bold font; a line
            // without a bold part starts at the left edge.
            x += boldMetrics.horizontalAdvance(l.bold);
        }
        if (!l.normal.isEmpty()) {
            p.setFont(font());
            p.drawText(x, y, l.normal);
        }
        y += lineHeight;
    }
}
