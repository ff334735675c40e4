/*
 * Turns the elements that LoadTemplate leaves in CoverElements into painter calls, placed in
 * device pixels worked out from millimetres. RenderCover installs the font substitutions, calls
 * DrawCover and shows a failure in a box; DrawCover loads the template, clears a picture surface
 * and passes each index to the function of its kind. The draw functions read the thread's cover
 * state, so they need a load on the same thread first. Each restores the painter it changed, so no
 * pen, clip or rotation reaches the next element.
 */
#include "app/covers/coverrender.h"

#include "app/catalogue/globals.h"
#include "app/covers/coverfields.h"
#include "app/covers/coverfolders.h"
#include "app/covers/covertemplate.h"
#include "app/toolkit/picarray.h"
#include "app/toolkit/qltmodule.h"
#include "platform/core/error.h"
#include "platform/core/inputfile.h"
#include "platform/dialogs/dialogs.h"
#include "platform/report/printfonts.h"

#include <QFont>
#include <QFontMetricsF>
#include <QPaintDevice>
#include <QPainter>
#include <QTextOption>

#include <algorithm>
#include <cmath>

namespace modCover {

namespace {

constexpr double kLogicalDpi = 96.0;

// Restores the painter however the drawing ends.
class PainterState {
public:
    explicit PainterState(QPainter& p) : p_(p) { p_.save(); }
    ~PainterState() { p_.restore(); }
    PainterState(const PainterState&) = delete;
    PainterState& operator=(const PainterState&) = delete;

private:
    QPainter& p_;
};

// At 96 dpi a millimetre is 3.78 pixels, so 10 mm lands on pixel 38; at 300 dpi it lands on 118,
// and a one pixel pen becomes 3.125 pixels wide. The horizontal resolution serves both directions.
struct Scale {
    double pxPerMm;  // device pixels per millimetre
    double penScale; // device pixels per 96-dpi pixel
    explicit Scale(const QPainter& p)
    {
        const double dpi = p.device() ? p.device()->logicalDpiX() : kLogicalDpi;
        pxPerMm = dpi / 25.4;
        penScale = dpi / kLogicalDpi;
    }
    // Millimetres to whole device pixels, as the surfaces have always placed things.
    double px(double mm) const { return std::nearbyint(mm * pxPerMm); }
};

// The lowest byte is red and the third blue: 255 is pure red, 16711680 (0xFF0000) pure blue.
QColor colourOf(qint32 c) { return QColor(c & 0xFF, (c >> 8) & 0xFF, (c >> 16) & 0xFF); }

// Pen styles: 0 solid, 1 dash, 2 dot, 3 dash-dot, 4 dash-dot-dot, 5 invisible,
// 6 inside frame (solid, kept inside a box). The broken styles are drawn solid
// when the pen is wider than one pixel.
QPen penFor(qint32 width, qint32 style, const QColor& colour, const Scale& s, Qt::PenJoinStyle join)
{
    if (style == 5)
        return QPen(Qt::NoPen);
    QPen pen(colour);
    pen.setWidthF(width * s.penScale);
    pen.setJoinStyle(join);
    pen.setCapStyle(join == Qt::MiterJoin ? Qt::SquareCap : Qt::RoundCap);
    // Pattern lengths count in pen widths, and flat caps keep the dashes from growing into the
    // gaps. The width tested is the template's, before scaling, so a one pixel pen stays dashed on
    // a printer too.
    if (width == 1 && style >= 1 && style <= 4) {
        static const QList<qreal> patterns[] = {
            {18, 6}, {3, 3}, {9, 6, 3, 6}, {9, 3, 3, 3, 3, 3},
        };
        pen.setCapStyle(Qt::FlatCap);
        pen.setDashPattern(patterns[style - 1]);
    }
    return pen;
}

QFont coverFont(const QString& name, qint32 size, bool bold, bool italic)
{
    QFont f(name.trimmed());
    // Points, not pixels, so the device's resolution sets the size: 12 points are 16 pixels at 96
    // dpi and 50 at 300.
    f.setPointSizeF(size);
    f.setBold(bold);
    f.setItalic(italic);
    return f;
}

const CoverElement& element(qint32 index) { return CoverElements.at(size_t(index)); }

// The picture of a picture element; null when there is none to draw.
QImage pictureOf(const CoverElement& e, std::stop_token stop)
{
    const auto drawable = [](const QString& name) {
        const QString ext = QLTModule::GetExtension(name, true).toLower();
        return ext == QLatin1String(".jpg") || ext == QLatin1String(".gif") || ext == QLatin1String(".bmp");
    };
    const PicArray pictures;
    if (e.PictureSource.toLower() == QLatin1String("%picture%") && CoverDataObject
        && !CoverDataObject->sFileName().isEmpty()) {
        if (!drawable(CoverDataObject->sFileName()))
            return {};
        return pictures.Array2Picture(CoverDataObject->GetSFile(), kMaxPicturePixels, QSize(), stop);
    }
    // A source the disk's data helped to make names a file of the covers folders only.
    const QString path = Covers::ResolveCoverFile(e.PictureSource, e.PictureSourceFromData);
    if (path.isEmpty() || !QLTModule::FileExists(path) || !drawable(path))
        return {};
    try {
        // The length is tested first, so the bytes of a file over the limit are not read. A file
        // that fails to read counts as no picture, and the rest of the cover is still drawn.
        tarnell::InputFile file(path);
        if (file.length() <= 0 || file.length() > kMaxPictureFileBytes)
            return {};
        return pictures.Array2Picture(file.read(1, file.length()), kMaxPicturePixels, QSize(), stop);
    } catch (const tarnell::Error&) {
        return {};
    }
}

} // namespace

QImage BlankCover(double widthMm, double heightMm)
{
    // A side in pixels, at least 1: 210 mm at 96 dpi is 793.7, rounded to 794, plus one.
    const auto side = [](double mm, int dpi) { return std::max(1, int(std::nearbyint(mm / 25.4 * dpi)) + 1); };
    int dpi = int(kLogicalDpi);
    // 2000 x 2000 mm takes 7560 x 7560 pixels at 96 dpi, over the limit; the square root of the
    // ratio leads to 52.01, so 52, where 4095 x 4095 fits. Clamping to dpi - 1 makes each round
    // lower the resolution, so the loop ends.
    while (dpi > 1 && qint64(side(widthMm, dpi)) * side(heightMm, dpi) > kMaxPreviewPixels) {
        // Straight to about the right resolution, then down one at a time.
        const double fits = dpi * std::sqrt(double(kMaxPreviewPixels) / (double(side(widthMm, dpi)) * side(heightMm, dpi)));
        dpi = std::clamp(int(fits), 1, dpi - 1);
    }
    QImage image(side(widthMm, dpi), side(heightMm, dpi), QImage::Format_RGB32);
    // The renderer's Scale gets its resolution back from these: 96 dpi is stored as 3780 dots per
    // metre, which rounds to 96 again.
    const int dotsPerMeter = int(std::lround(dpi / 0.0254));
    image.setDotsPerMeterX(dotsPerMeter);
    image.setDotsPerMeterY(dotsPerMeter);
    image.fill(Qt::white);
    return image;
}

void DrawLine(qint32 index, CoverSurface& surface)
{
    const CoverElement& e = element(index);
    QPainter& p = *surface.painter;
    const PainterState state(p);
    const Scale s(p);
    p.setRenderHint(QPainter::Antialiasing, false);
    p.setPen(penFor(e.LineWidth, e.LineStyle, colourOf(e.LineColor), s, Qt::RoundJoin));
    p.drawLine(QPointF(s.px(e.LineX1), s.px(e.LineY1)), QPointF(s.px(e.LineX2), s.px(e.LineY2)));
}

void DrawBox(qint32 index, CoverSurface& surface)
{
    const CoverElement& e = element(index);
    QPainter& p = *surface.painter;
    const PainterState state(p);
    const Scale s(p);
    p.setRenderHint(QPainter::Antialiasing, false);
    const QRectF box = QRectF(QPointF(s.px(e.BoxX1), s.px(e.BoxY1)), QPointF(s.px(e.BoxX2), s.px(e.BoxY2))).normalized();
    // Always filled, corner pixels included; the outline goes over the filling.
    p.fillRect(box.adjusted(0, 0, 1, 1), colourOf(e.BoxFillColor));
    const QPen pen = penFor(e.BoxWidth, e.BoxStyle, colourOf(e.BoxColor), s, Qt::MiterJoin);
    if (pen.style() == Qt::NoPen)
        return;
    QRectF outline = box;
    // Style 6 moves the outline inwards by half the pen, rounded down: a 5 pixel pen moves it by
    // 2. With the other styles the pen straddles the box's edge.
    if (e.BoxStyle == 6) {
        const double inset = std::floor(pen.widthF() / 2);
        outline.adjust(inset, inset, -inset, -inset);
    }
    p.setPen(pen);
    p.setBrush(Qt::NoBrush);
    p.drawRect(outline);
}

void DrawTextItem(qint32 index, CoverSurface& surface)
{
    const CoverElement& e = element(index);
    QPainter& p = *surface.painter;
    const PainterState state(p);
    const Scale s(p);
    const QFont font = coverFont(e.TextFont, e.TextSize, e.TextBold, e.TextItalic);
    p.setFont(font);
    p.setPen(colourOf(e.TextColor));
    // The anchor is the top-left corner of the text; angles count counter-clockwise.
    p.translate(s.px(e.TextX), s.px(e.TextY));
    // Qt turns clockwise for positive angles, hence the minus sign. Translating first makes the
    // anchor the centre of the turn.
    p.rotate(-e.TextAngle);
    const QFontMetricsF metrics(font, p.device());
    // drawText takes the baseline, so the text goes down by the ascent, measured at the painter's
    // resolution, to put its top on the anchor.
    p.drawText(QPointF(0, metrics.ascent()), e.TextText);
}

void DrawTextRect(qint32 index, CoverSurface& surface)
{
    const CoverElement& e = element(index);
    qint32 flags = e.RectFlags;
    if (flags & DT_CALCRECT)
        return; // measures without drawing
    int tabChars = 8;
    if (flags & DT_TABSTOP) {
        // The second byte is the tab length, not flags.
        tabChars = (flags >> 8) & 0xFF;
        // Flags whose bits lie in the byte used as tab length are cleared with it and no longer
        // count below. A length of 0 is raised to 1 where the tab stop is set.
        flags &= ~0xFF00;
    }
    QPainter& p = *surface.painter;
    const PainterState state(p);
    const Scale s(p);
    const QRectF rect(QPointF(s.px(e.RectX1), s.px(e.RectY1)), QPointF(s.px(e.RectX2), s.px(e.RectY2)));
    const QFont font = coverFont(e.RectFont, e.RectSize, e.RectBold, e.RectItalic);
    p.setFont(font);
    p.setPen(colourOf(e.RectColor));

    const bool singleLine = flags & DT_SINGLELINE;
    Qt::Alignment align = (flags & DT_CENTER) ? Qt::AlignHCenter : (flags & DT_RIGHT) ? Qt::AlignRight : Qt::AlignLeft;
    // Vertical placement applies to a single line only.
    if (singleLine && (flags & DT_VCENTER))
        align |= Qt::AlignVCenter;
    else if (singleLine && (flags & DT_BOTTOM))
        align |= Qt::AlignBottom;
    else
        align |= Qt::AlignTop;
    QTextOption option(align);
    option.setWrapMode(!singleLine && (flags & DT_WORDBREAK) ? QTextOption::WordWrap : QTextOption::NoWrap);
    const QFontMetricsF metrics(font, p.device());
    option.setTabStopDistance(std::max(1, tabChars) * metrics.averageCharWidth());

    // Every "&" is doubled so that none marks a shortcut: the text shows as
    // written, and with DT_NOPREFIX both ampersands show.
    QString text = e.RectText;
    if (flags & DT_NOPREFIX)
        text.replace(QLatin1Char('&'), QLatin1String("&&"));
    // CR LF goes first, or the pair would become two line breaks.
    text.replace(QLatin1String("\r\n"), QLatin1String("\n"));
    text.replace(QLatin1Char('\r'), QLatin1Char('\n'));
    if (singleLine)
        text.replace(QLatin1Char('\n'), QLatin1Char(' '));
    if (!(flags & DT_EXPANDTABS))
        text.replace(QLatin1Char('\t'), QLatin1Char(' '));

    QRectF area = rect.normalized();
    if (!(flags & DT_NOCLIP)) {
        // The rectangle as given is tested, not the normalized one: with clipping, corners in
        // reverse order draw nothing.
        if (rect.width() <= 0 || rect.height() <= 0)
            return;
        p.setClipRect(area, Qt::IntersectClip);
    } else {
        // Text may run out of the rectangle: lay it out in a larger one that
        // keeps the same anchor (wrapping still at the rectangle's width).
        const double room = 100000;
        if (option.wrapMode() == QTextOption::NoWrap) {
            // Centred text grows the area equally on both sides: 100 to 300 becomes -99900 to
            // 100300, still centred on 200. The other alignments keep the edge they hang from.
            if (align & Qt::AlignHCenter)
                area.adjust(-room, 0, room, 0);
            else if (align & Qt::AlignRight)
                area.adjust(-room, 0, 0, 0);
            else
                area.adjust(0, 0, room, 0);
        }
        if (align & Qt::AlignVCenter)
            area.adjust(0, -room, 0, room);
        else if (align & Qt::AlignBottom)
            area.adjust(0, -room, 0, 0);
        else
            area.adjust(0, 0, 0, room);
    }
    p.drawText(area, text, option);
}

void DrawPicture(qint32 index, CoverSurface& surface)
{
    const CoverElement& e = element(index);
    QPainter& p = *surface.painter;
    const std::stop_token& stop = surface.stop;
    // Decoded before the white box is painted, so a picture that cannot be drawn leaves what lies
    // beneath untouched.
    const QImage picture = pictureOf(e, stop);
    // Drawing a large picture takes a while and cannot be stopped half-way.
    if (picture.isNull() || stop.stop_requested())
        return;
    const PainterState state(p);
    const Scale s(p);
    qint32 outW = 0, outH = 0;
    double left = e.PictureX, top = e.PictureY;
    if (e.PictureFit) {
        // The picture's size in whole millimetres as the screen shows it.
        const auto mm = [](int pixels) { return qint32(std::nearbyint(pixels / kLogicalDpi * 25.4)); };
        // Sizes go in as whole millimetres: a picture 800 pixels wide is 211.67 mm and counts as
        // 212. The result is then centred: X 10, width 100 and outW 80 give a left edge of 20.
        Globals::FitToBox(mm(picture.width()), mm(picture.height()), qint32(std::nearbyint(e.PictureWidth)),
                          qint32(std::nearbyint(e.PictureHeight)), outW, outH);
        left = e.PictureX + e.PictureWidth / 2 - outW / 2.0;
        top = e.PictureY + e.PictureHeight / 2 - outH / 2.0;
    } else {
        outW = qint32(std::nearbyint(e.PictureWidth));
        outH = qint32(std::nearbyint(e.PictureHeight));
    }
    // The whole box is white before the picture goes in.
    const QRectF box(QPointF(s.px(e.PictureX), s.px(e.PictureY)),
                     QPointF(s.px(e.PictureX + e.PictureWidth), s.px(e.PictureY + e.PictureHeight)));
    p.fillRect(box.adjusted(0, 0, 1, 1), Qt::white);
    if (outW <= 0 || outH <= 0)
        return;
    p.setRenderHint(QPainter::SmoothPixmapTransform, true);
    const QRectF target(QPointF(s.px(left), s.px(top)), QPointF(s.px(left + outW), s.px(top + outH)));
    p.drawImage(target, picture);
}

bool RenderCover(const QString& path, CoverSurface& surface,
                 const std::shared_ptr<TarnellDataObjects::_kvrDataObject>& dataObject)
{
    tarnell::report::InstallFontSubstitutions();
    const QString message = DrawCover(path, *surface.painter, surface.printer, dataObject);
    if (!message.isEmpty()) {
        tarnell::dialogs::msgBox(message, tarnell::dialogs::Icon::Critical, tarnell::dialogs::Buttons::OK, QString(),
                                 surface.owner);
        return false;
    }
    return true;
}

QString DrawCover(const QString& path, QPainter& p, bool printer,
                  const std::shared_ptr<TarnellDataObjects::_kvrDataObject>& dataObject, std::stop_token stop)
{
    CoverDataObject = dataObject;
    double maxX = 0, maxY = 0;
    // Loaded before the painter is touched, so a template error leaves the surface as it was.
    const QString message = LoadTemplate(path, false, maxX, maxY, stop);
    if (!message.isEmpty())
        return message;
    const PainterState state(p);
    if (!printer && p.device()) {
        // Without the reset, a transform set by the caller would shift or scale both the clearing
        // and the elements, which are placed in device pixels. A printer keeps the caller's
        // transform.
        p.resetTransform();
        p.fillRect(QRect(0, 0, p.device()->width(), p.device()->height()), Qt::white);
    }
    CoverSurface surface{&p, printer, nullptr, stop};
    // LastCoverElement bounds the loop, not the container's size: a template without elements
    // leaves it at -1 while CoverElements still holds one default entry. A stop also ends in an
    // empty message, so the caller has to ask its own stop source.
    for (qint32 i = 0; i <= LastCoverElement && !stop.stop_requested(); ++i) {
        switch (CoverElements[size_t(i)].Kind) {
        case CoverElement::Line: DrawLine(i, surface); break;
        case CoverElement::Box: DrawBox(i, surface); break;
        case CoverElement::Text: DrawTextItem(i, surface); break;
        case CoverElement::TextRect: DrawTextRect(i, surface); break;
        case CoverElement::Picture: DrawPicture(i, surface); break;
        }
    }
    return {};
}

// Back to the state LoadTemplate starts from, with the disk released as well.
void ForgetCover()
{
    CoverDataObject.reset();
    CoverElements.assign(1, CoverElement());
    LastCoverElement = -1;
}

} // namespace modCover
