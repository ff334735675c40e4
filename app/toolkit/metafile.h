#pragma once

#include <QByteArray>
#include <QImage>
#include <QSize>
#include <QString>

#include <stop_token>

// Windows metafiles (".wmf"), drawn with libwmf into an image. Attachments come
// from other people's catalogues and libwmf is not made for hostile files, so
// the program draws them in a short-lived child process: the program itself
// started with kChildArgument, under limits of memory and processor time, and
// stopped when it runs too long. A metafile that crashes or hangs the drawing
// gives no picture; the program goes on.
//
// The child's command line (internal; nothing else may rely on it):
//   tarnell --draw-metafile <cpu seconds> <memory MiB> <max pixels> <width> <height>
// It reads the metafile's bytes on its standard input, and writes the drawing
// as PNG bytes on its standard output: exit status 0 with a picture, 1 without.
// Width and height are the box to fit the drawing into (0 0: none).
namespace metafile {

inline constexpr char kChildArgument[] = "--draw-metafile";

// True when the bytes begin like a Windows metafile: the placeable header's
// key, or a plain metafile header (memory or disk type, nine words, version 1
// or 3).
bool isWindowsMetafile(const QByteArray& bytes);

// The metafile drawn by the drawing child at its own size at 96 dots per inch
// (transparent where it draws nothing), or at the size that fills fitInto when
// it is larger (PicArray::fitted); scaled down to at most maxPixels pixels (0:
// no such limit) and never beyond 4096 by 4096. A null image when it cannot be
// drawn, or the child fails, crashes or runs past its limits. This thread only
// waits meanwhile: a window has it done off its thread (tarnell::Background),
// and a stop requested stops the child within 50 ms (no picture).
QImage draw(const QByteArray& bytes, qint64 maxPixels, QSize fitInto = QSize(), std::stop_token stop = {});

// The same drawing in this process: only for the drawing child itself and for
// the fuzz target, which looks for faults of ours around libwmf.
QImage render(const QByteArray& bytes, qint64 maxPixels, QSize fitInto = QSize());

// The drawing child's entry (main() hands over when argv[1] is kChildArgument).
int childMain(int argc, char** argv);

// How far a drawing child may go.
struct DrawingLimits {
    qint64 cpuSeconds = 5;
    qint64 memoryMiB = 1024; // address space, libraries included
    qint64 wallMs = 10000;
};
void SetDrawingLimits(const DrawingLimits& limits);

// The program started as the drawing child: "tarnell" in the folder of the
// running executable (the program itself; beside them, for the tests) unless
// another is set. Empty: back to that one.
void SetDrawingProgram(const QString& path);

} // namespace metafile
