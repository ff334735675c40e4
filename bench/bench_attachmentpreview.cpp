// The attachment preview of a large JPEG (a camera's 6000 × 5000 by default):
// decoded at the size of the preview box (100 × 80), as the disk windows do,
// beside decoding it whole; and the same for a progressive JPEG, whose decoder
// keeps every coefficient of the picture whatever the size it decodes to; and
// a crafted progressive JPEG of the same size whose last scan repeats a
// thousand times (read up to the decoder's scan budget). For each: the time of one decode and the memory it
// takes at its peak above what was in use before (the peak resident size is
// reset before each, through /proc/self/clear_refs).
//   bench_attachmentpreview [width height]

#include "app/toolkit/picarray.h"
#include "bench/benchmeasure.h"
#include "tests/support/progressivejpeg.h"

#include <QBuffer>
#include <QElapsedTimer>
#include <QFile>
#include <QGuiApplication>
#include <QImage>
#include <QImageWriter>
#include <QRandomGenerator>

#include <algorithm>
#include <cstdio>
#include <cstdlib>

namespace {

using benchmeasure::resetPeak;
using benchmeasure::statusKb;

// A photograph-like picture: smooth gradients with fine noise, as a camera saves it.
QByteArray cameraJpeg(int width, int height, bool progressive)
{
    QImage image(width, height, QImage::Format_RGB32);
    QRandomGenerator random(42);
    for (int y = 0; y < height; ++y) {
        auto* line = reinterpret_cast<QRgb*>(image.scanLine(y));
        for (int x = 0; x < width; ++x) {
            const int noise = int(random.bounded(24u)) - 12;
            line[x] = qRgb(std::clamp(x * 255 / width + noise, 0, 255), std::clamp(y * 255 / height + noise, 0, 255),
                           std::clamp(128 + noise, 0, 255));
        }
    }
    QByteArray bytes;
    QBuffer buffer(&bytes);
    buffer.open(QIODevice::WriteOnly);
    QImageWriter writer(&buffer, "jpeg");
    writer.setQuality(90);
    writer.setProgressiveScanWrite(progressive);
    writer.write(image);
    return bytes;
}

void measure(const char* what, const QByteArray& jpeg, QSize fitInto)
{
    constexpr int kRuns = 5;
    double best = 1e30;
    long peak = 0;
    QSize size;
    for (int run = 0; run < kRuns; ++run) {
        resetPeak();
        const long before = statusKb("VmRSS");
        QElapsedTimer timer;
        timer.start();
        const QImage picture = PicArray().Array2Picture(jpeg, 40'000'000, fitInto);
        best = std::min(best, timer.nsecsElapsed() / 1e6);
        peak = std::max(peak, statusKb("VmHWM") - before);
        size = picture.size();
    }
    std::printf("%-28s %5d x %-5d %9.1f ms %9.1f MB\n", what, size.width(), size.height(), best, peak / 1024.0);
}

} // namespace

int main(int argc, char** argv)
{
    QGuiApplication app(argc, argv);
    const int width = argc > 2 ? std::atoi(argv[1]) : 6000;
    const int height = argc > 2 ? std::atoi(argv[2]) : 5000;
    for (const bool progressive : {false, true}) {
        const QByteArray jpeg = cameraJpeg(width, height, progressive);
        std::printf("%s JPEG of %d x %d pixels, %.1f MB (best of 5 runs; peak memory above the bytes already held)\n",
                    progressive ? "Progressive" : "Baseline", width, height, jpeg.size() / 1048576.0);
        measure("preview box (100 x 80)", jpeg, QSize(100, 80));
        measure("whole picture", jpeg, QSize());
    }
    QImage flat(width, height, QImage::Format_RGB32);
    flat.fill(QColor(30, 90, 200));
    const QByteArray plain = tarnell::test::progressiveJpeg(flat);
    const QByteArray crafted =
        tarnell::test::withRepeatedScan(plain, int(tarnell::test::jpegScanStarts(plain).size()) - 2, 1000);
    std::printf("Crafted progressive JPEG of %d x %d pixels, %.1f KB, its last scan repeated 1000 times\n", width, height,
                crafted.size() / 1024.0);
    measure("preview box (100 x 80)", crafted, QSize(100, 80));
    measure("whole picture", crafted, QSize());
    return 0;
}
