#pragma once

// The cover template language (".ctp" files): one command per line, drawing
// lines, boxes, texts, texts in rectangles and pictures placed in millimetres,
// or steering which lines are used (comments "#", labels ":name;", the forward
// jump "jumpifblank:{expr|label}" and the conditional lines
// "if_field_exist:{expr|then|else}" and "if_file_exist:{file|then|else}").
// Texts and picture sources have their placeholders replaced while they are
// read (coverfields.h). No window here: the renderer draws what is read.

#include <QString>

#include <stop_token>
#include <vector>

namespace modCover {

// One drawable element; an element uses the fields of its Kind only.
struct CoverElement {
    enum : qint32 { Line = 0, Box = 1, Text = 2, TextRect = 3, Picture = 4 };
    qint32 Kind = 0;
    double LineX1 = 0, LineX2 = 0, LineY1 = 0, LineY2 = 0;
    qint32 LineWidth = 0;
    qint32 LineColor = 0; // red + 256 × green + 65536 × blue
    qint32 LineStyle = 0;
    double BoxX1 = 0, BoxX2 = 0, BoxY1 = 0, BoxY2 = 0;
    qint32 BoxWidth = 0, BoxColor = 0, BoxStyle = 0, BoxFillColor = 0;
    double TextX = 0, TextY = 0;
    qint32 TextColor = 0;
    double TextAngle = 0;
    QString TextText;
    QString TextFont;
    qint32 TextSize = 0;
    bool TextBold = false, TextItalic = false;
    double RectX1 = 0, RectY1 = 0, RectX2 = 0, RectY2 = 0;
    qint32 RectColor = 0;
    qint32 RectFlags = 0;
    QString RectText;
    QString RectFont;
    qint32 RectSize = 0;
    bool RectBold = false, RectItalic = false;
    double PictureX = 0, PictureY = 0, PictureWidth = 0, PictureHeight = 0;
    bool PictureFit = false;
    QString PictureSource;
    // True when a placeholder contributed to PictureSource: such a source names
    // a file of the covers folders only, never a full or drive path.
    bool PictureSourceFromData = false;
};

// The elements of the last read on this thread; a read starts it as one empty
// element.
inline thread_local std::vector<CoverElement> CoverElements(1);
// The index of the last element of the last successful read; -1 after a read
// that found none or failed, and while one is under way.
inline thread_local qint32 LastCoverElement = -1;

// Limits a template's values are checked against while it is read; a value
// outside them is a script error, so nothing is drawn from it.
inline constexpr double kMaxCoordinate = 5000;  // millimetres, either sign
inline constexpr double kMaxAngle = 3600;       // degrees, either sign
inline constexpr qint32 kMaxPenWidth = 1000;    // pixels at 96 dpi
inline constexpr qint32 kMaxFontSize = 1000;    // points
inline constexpr qint64 kMaxTemplateBytes = 4 * 1024 * 1024;
inline constexpr qsizetype kMaxTextLength = 1000000; // characters of a text after its placeholders

// Reads the template at path into CoverElements. Returns "" on success and
// raises maxX and maxY to how far the elements reach (never lowers them);
// otherwise returns the error message ("Script error:" ... or "SCRIPT
// ERROR!" ... "Label not defined!"). sizeOnly reads every text as empty. A
// stop requested ends the read at the next line as one that found nothing
// ("" and no elements): whoever asked wants nothing from it.
QString LoadTemplate(const QString& path, bool sizeOnly, double& maxX, double& maxY, std::stop_token stop = {});

// How far the template's elements reach: LoadTemplate in size-only mode, then
// CoverElements set back to one empty element. Pass both extents as 0.
QString GetTemplateSize(const QString& path, double& maxX, double& maxY, std::stop_token stop = {});

// The text format flags named in a text ("DT_CENTER|DT_WORDBREAK" ...), without
// regard to case and whatever separates them.
qint32 ParseDrawTextFlags(const QString& text);

// The flag values.
inline constexpr qint32 DT_TOP = 0, DT_LEFT = 0, DT_CENTER = 1, DT_RIGHT = 2, DT_VCENTER = 4, DT_BOTTOM = 8,
                        DT_WORDBREAK = 0x10, DT_SINGLELINE = 0x20, DT_EXPANDTABS = 0x40, DT_TABSTOP = 0x80,
                        DT_NOCLIP = 0x100, DT_EXTERNALLEADING = 0x200, DT_CALCRECT = 0x400, DT_NOPREFIX = 0x800,
                        DT_INTERNAL = 0x1000;

} // namespace modCover
