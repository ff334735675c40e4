#pragma once

// Draws a cover template for one disk onto a surface in millimetres: a 96-dpi
// picture for the preview, or a printer page. Positions are measured from the
// surface's top-left corner (a printer's printable area). Pen widths are
// pixels at 96 dpi on every surface, so a print looks like its preview.

#include "dataobjects/interfaces.h"

#include <QImage>
#include <QString>

#include <memory>
#include <stop_token>

class QPainter;
class QWidget;

namespace modCover {

struct CoverSurface {
    QPainter* painter = nullptr; // begun on the picture or the printer
    bool printer = false;        // a printer page is never cleared
    QWidget* owner = nullptr;    // of the message box of a template error
    std::stop_token stop {};     // a picture's decoding or drawing ends when it is asked
};

// Pictures larger than these are not drawn.
inline constexpr qint64 kMaxPictureFileBytes = 64 * 1024 * 1024;
inline constexpr qint64 kMaxPicturePixels = 40 * 1000 * 1000;

// Reads the template at path for the disk and draws its elements in the order
// of the file. A template that cannot be read shows its message (critical box,
// the application's title) and returns false without touching the surface. A
// picture surface is cleared to white first. The painter's state is the same
// afterwards.
bool RenderCover(const QString& path, CoverSurface& surface,
                 const std::shared_ptr<TarnellDataObjects::_kvrDataObject>& dataObject);

// The same on any thread (the cover module's state is each thread's own), with
// no box: the template's message is returned instead ("" when it was drawn).
// A window has its covers read and drawn off its thread, as a template or a
// picture may keep them busy for long: a stop requested ends the reading or
// the drawing after the line or element under way (a picture being decoded
// too), and what is on the painter then is of no use. The fonts' substitutions
// are installed on the window's thread first (RenderCover does it).
QString DrawCover(const QString& path, QPainter& painter, bool printer,
                  const std::shared_ptr<TarnellDataObjects::_kvrDataObject>& dataObject, std::stop_token stop = {});

// Lets go of what reading and drawing left in this thread's cover state (the
// disk with its picture's bytes, the elements): for threads that only lend
// themselves to the drawing.
void ForgetCover();

// One element of CoverElements each.
void DrawLine(qint32 index, CoverSurface& surface);
void DrawBox(qint32 index, CoverSurface& surface);
void DrawTextItem(qint32 index, CoverSurface& surface);
void DrawTextRect(qint32 index, CoverSurface& surface);
void DrawPicture(qint32 index, CoverSurface& surface);

// At most this many pixels in a preview picture (64 MB).
inline constexpr qint64 kMaxPreviewPixels = 16 * 1024 * 1024;

// A white picture for a cover of that size: 96 dpi, one pixel more each way; a
// cover that would take more than kMaxPreviewPixels so is drawn at the largest
// whole number of dots per inch that keeps within them (its dots per metre
// say which, and the renderer draws at that scale).
QImage BlankCover(double widthMm, double heightMm);

} // namespace modCover
