/*
 * Scrolls text as credits across a widget, upward or to the left. DrawText turns text_ into the
 * picture picText_ and sets the start position; each Timer1 tick copies that picture onto surface_
 * one pixel further on, and paintEvent puts surface_ on the screen. When the picture has passed,
 * ScrollDone counts the pass, renders again and emits ScrollFinished. Tmr slows the scroll to a
 * halt for a pause and restores its speed afterwards. readProperties fills the fields without
 * rendering, so StartScroll or a setter that renders has to follow it.
 */
#include "app/about/qlxscroller.h"

#include "app/about/appversion.h"
#include "app/about/scrollertext.h"
#include "app/controls/mousecodes.h"
#include "app/controls/twips.h"
#include "platform/core/error.h"
#include "platform/core/fileio.h"
#include "platform/core/textcodec.h"
#include "platform/dialogs/dialogs.h"

#include <QApplication>
#include <QCoreApplication>
#include <QFileInfo>
#include <QFontMetrics>
#include <QKeyEvent>
#include <QMouseEvent>
#include <QPainter>

#include <algorithm>
#include <cstdint>
#include <new>

using tarnell::Error;
using tarnell::controls::nearest;
using tarnell::controls::OleColor;
using tarnell::controls::PropertyBag;

namespace {

const QString kLocationPrefix = QStringLiteral("(User Control) zltTextScroll::");

// A text file larger than this is no credits text.
constexpr qint64 kMaxTextFileBytes = 16 * 1024 * 1024;
// The largest picture the render makes.
constexpr qint64 kMaxPictureBytes = qint64(256) * 1024 * 1024;

// Error is tested first so that its own number is kept; other exceptions become 7 for lack of
// memory, or 51 with their text.
Error asError(const std::exception& e)
{
    if (const auto* err = dynamic_cast<const Error*>(&e))
        return *err;
    if (dynamic_cast<const std::bad_alloc*>(&e))
        return Error(7, QStringLiteral("Out of memory"));
    return Error(51, QString::fromLocal8Bit(e.what()));
}

// The range check for values kept in 16 bits: 32767 passes, while 32768 raises error 6 instead of
// wrapping to -32768.
qint16 toInt16(qint64 v)
{
    if (v < -32768 || v > 32767)
        throw Error(6, QStringLiteral("Overflow"));
    return qint16(v);
}

// A value that is no number raises error 13, rather than passing on the 0 that a failed toLongLong
// returns.
qint64 toNumber(const QVariant& v)
{
    bool ok = false;
    const qint64 n = v.toLongLong(&ok);
    if (!ok)
        throw Error(13, QStringLiteral("Type mismatch"));
    return n;
}

// The key codes key events have always carried for the keys that have one.
int keyCode(const QKeyEvent* e)
{
    const int k = e->key();
    switch (k) {
    case Qt::Key_Backspace: return 8;
    case Qt::Key_Tab: return 9;
    case Qt::Key_Return:
    case Qt::Key_Enter: return 13;
    case Qt::Key_Escape: return 27;
    case Qt::Key_Space: return 32;
    case Qt::Key_Left: return 37;
    case Qt::Key_Up: return 38;
    case Qt::Key_Right: return 39;
    case Qt::Key_Down: return 40;
    case Qt::Key_Delete: return 46;
    default: break;
    }
    // Qt numbers digits and capital letters by their ASCII codes, and a letter key gives the
    // capital with or without Shift.
    if ((k >= Qt::Key_0 && k <= Qt::Key_9) || (k >= Qt::Key_A && k <= Qt::Key_Z))
        return k;
    // F1 to F24 are consecutive in Qt, so F5 becomes 112 + 4 = 116.
    if (k >= Qt::Key_F1 && k <= Qt::Key_F24)
        return 112 + (k - Qt::Key_F1);
    return k & 0xFFFF;
}

} // namespace

QString QLXScroller::placeholderText()
{
    return QStringLiteral("Credits scroller|Set Text to the lines to scroll,|with a bar between two lines");
}

QLXScroller::QLXScroller(QWidget* parent) : QWidget(parent), font_(parent ? parent->font() : QApplication::font())
{
    setAttribute(Qt::WA_OpaquePaintEvent);
    setFocusPolicy(Qt::ClickFocus);
    Timer1.setTimerType(Qt::PreciseTimer);
    Timer1.setInterval(20);
    Tmr.setTimerType(Qt::PreciseTimer);
    Tmr.setInterval(5);
    connect(&Timer1, &QTimer::timeout, this, &QLXScroller::Timer1_Timer);
    connect(&Tmr, &QTimer::timeout, this, &QLXScroller::Tmr_Timer);
    // Set directly, so nothing is rendered yet: picText_ is a blank picture until DrawText first
    // runs.
    text_ = placeholderText();
    // The sizes below are in twips. At 15 twips a pixel, 4860 by 3360 becomes 324 by 224.
    const auto px = [this](double twips, bool x) {
        return int(nearest(twips / (x ? tarnell::controls::twipsPerPixelX(this) : tarnell::controls::twipsPerPixelY(this))));
    };
    picText_ = QImage(px(1215, true), px(495, false), QImage::Format_RGB32);
    picText_.fill(color(backColor_));
    resize(px(4860, true), px(3360, false));
}

QColor QLXScroller::color(OleColor c) const { return tarnell::controls::toQColor(c, palette()); }

// Border style 1 takes one pixel on each side, so a width of 324 leaves 322.
int QLXScroller::innerWidth() const { return qMax(0, width() - (borderStyle_ == 1 ? 2 : 0)); }
int QLXScroller::innerHeight() const { return qMax(0, height() - (borderStyle_ == 1 ? 2 : 0)); }

// Runs work and shows what it throws under the given location. Nothing is rethrown, so the caller
// goes on, and a nested call reports its own error without the outer one noticing. Changes made
// before the throw stay: a setter whose render fails keeps its new value.
template <class F>
void QLXScroller::guarded(const char* location, F&& work)
{
    try {
        work();
    } catch (const std::exception& e) {
        ShowError(kLocationPrefix + QLatin1String(location), asError(e));
    }
}

// A major version of 0 is left blank and the minor one is padded to two digits: 0, 5 and revision
// 12 read as "v.05 (Build 12)". The message carries the error's number but not its description.
void QLXScroller::ShowError(const QString& location, const Error& error)
{
    const AppVersion v = appVersion();
    const QString major = v.Major == 0 ? QString() : QString::number(v.Major);
    const QString minor = QStringLiteral("%1").arg(v.Minor, 2, 10, QLatin1Char('0'));
    const QString program = QFileInfo(QCoreApplication::applicationFilePath()).completeBaseName();
    const QString text = QStringLiteral("Error ") + QString::number(error.number()) + QStringLiteral(" in ") + location +
                         QStringLiteral("\r\nwhile running ") + program + QStringLiteral(".exe v") + major +
                         QLatin1Char('.') + minor + QStringLiteral(" (Build ") + QString::number(v.Revision) +
                         QStringLiteral(")\r\n\r\nError = '") + QString::number(error.number()) + QLatin1Char('\'');
    tarnell::dialogs::msgBox(text, tarnell::dialogs::Icon::Critical, tarnell::dialogs::Buttons::OK,
                             QStringLiteral("Error"), this);
}

// --- properties ------------------------------------------------------------------------------------

void QLXScroller::setBackColor(OleColor c)
{
    guarded("Property Let BackColor", [&] {
        backColor_ = c;
        // Ref clears the surface to the new colour and DrawText puts it into the picture; both are
        // needed for one even background.
        Ref();
        DrawText();
    });
}

void QLXScroller::setFontProperty(const QFont& f)
{
    guarded("Property Set Font", [&] {
        font_ = f;
        DrawText();
    });
}

void QLXScroller::setBackStyleProperty(int style)
{
    guarded("Property Let BackStyle", [&] {
        if (style != 0 && style != 1)
            throw Error(380, QStringLiteral("Invalid property value"));
        backStyle_ = qint16(style);
        // With style 0 the surface has transparent pixels, so Qt has to paint the background
        // beneath it and the widget may no longer claim to be opaque.
        setAttribute(Qt::WA_OpaquePaintEvent, style == 1);
        Ref();
    });
}

void QLXScroller::setBorderStyleProperty(int style)
{
    guarded("Property Let BorderStyle", [&] {
        if (style != 0 && style != 1)
            throw Error(380, QStringLiteral("Invalid property value"));
        borderStyle_ = qint16(style);
        // The border changes the inner size, so the surface is fitted now; the picture keeps its
        // old measures until the next DrawText.
        ensureSurface();
        update();
    });
}

void QLXScroller::setText(const QString& text)
{
    guarded("Property Let Text", [&] {
        text_ = text;
        DrawText();
    });
}

void QLXScroller::setFontColor(OleColor c)
{
    guarded("Property Let FontColor", [&] {
        fontColor_ = c;
        DrawText();
    });
}

void QLXScroller::setShadowColor(OleColor c)
{
    guarded("Property Let ShadowColor", [&] {
        shadowColor_ = c;
        DrawText();
    });
}

void QLXScroller::setShadowSize(int size)
{
    guarded("Property Let ShadowSize", [&] {
        // toInt16 throws before the assignment, so a size outside 16 bits leaves the old one and
        // skips the render.
        shadowSize_ = toInt16(size);
        DrawText();
    });
}

void QLXScroller::setShadowDirection(qint32 d)
{
    guarded("Property Let ShadowDirection", [&] {
        shadowDirection_ = d;
        DrawText();
    });
}

void QLXScroller::setScrollDirection(qint32 d)
{
    guarded("Property Let ScrollDirection", [&] {
        scrollDirection_ = d;
        DrawText();
    });
}

void QLXScroller::setScrollSpeed(qint32 ms)
{
    guarded("Property Let ScrollSpeed", [&] {
        if (ms < 0)
            throw Error(380, QStringLiteral("Invalid property value"));
        // The timer never gets less than 1 ms, while storedInterval_ keeps the value as given; a
        // stored 0 is raised to 1 again whenever it is restored.
        setScrollInterval(ms);
        storedInterval_ = toInt16(ms);
    });
}

void QLXScroller::setTextAlign(qint32 a)
{
    guarded("Property Let TextAlign", [&] {
        textAlign_ = a;
        DrawText();
    });
}

void QLXScroller::setWordWrap(bool on)
{
    guarded("Property Let WordWrap", [&] {
        wordWrap_ = on;
        DrawText();
    });
}

// --- methods ---------------------------------------------------------------------------------------

void QLXScroller::StartScroll()
{
    guarded("Function StartScroll", [&] {
        // Renders first, which also puts the text back at its starting edge. DrawText restarts
        // Timer1 only if it was running, hence the start that follows.
        DrawText();
        Timer1.start();
    });
}

void QLXScroller::StopScroll()
{
    guarded("Function StopScroll", [&] {
        // Stopped before DrawText, which would otherwise find the timer active and start it again.
        Timer1.stop();
        DrawText();
        passCount_ = 0;
    });
}

// Returns false without a message for an empty path, a missing file or a name that begins with a
// dot. A file over the size limit shows an error and also returns false.
bool QLXScroller::LoadFromFile(const QString& path)
{
    const QFileInfo info(path);
    if (path.isEmpty() || !info.isFile() || info.fileName().startsWith(QLatin1Char('.')))
        return false;
    bool loaded = false;
    guarded("Function LoadFromFile", [&] {
        if (info.size() > kMaxTextFileBytes)
            throw Error(7, QStringLiteral("Out of memory"));
        const QString text = tarnell::text::decode(tarnell::fileio::readAll(path));
        // Set as soon as the file is read and decoded. setText reports its own errors, so a failed
        // render still returns true.
        loaded = true;
        setText(ScrollerText::joinFileLines(text));
    });
    return loaded;
}

void QLXScroller::setScrollInterval(qint64 ms)
{
    // A 0 ms timer would tick without rest and hold the whole program.
    Timer1.setInterval(int(std::clamp<qint64>(ms, 1, INT32_MAX)));
}

// Toggles the pause and leaves the change of speed to Tmr_Timer. Going into a pause, Timer1 runs
// on while it is slowed; coming out, it has to be started here, since Tmr_Timer has stopped it.
void QLXScroller::pause()
{
    paused_ = !paused_;
    Tmr.start();
    if (!paused_)
        Timer1.start();
}

// Erases what was scrolled onto the surface. The picture and its position stay, so the next tick
// draws it again.
void QLXScroller::Ref()
{
    ensureSurface();
    surface_.fill(backStyle_ == 1 ? color(backColor_) : QColor(Qt::transparent));
    update();
}

// --- timers ----------------------------------------------------------------------------------------

void QLXScroller::Timer1_Timer()
{
    try {
        // Runs before anything is drawn; an exception from the hook reaches the catch below and
        // stops the scroll.
        if (tickHook_)
            tickHook_();
        ensureSurface();
        if (scrollDirection_ == 0 || scrollDirection_ == 1) {
            QPainter p(&surface_);
            // Source mode copies pixels instead of blending them, so the picture fully replaces
            // the last frame beneath it.
            p.setCompositionMode(QPainter::CompositionMode_Source);
            p.drawImage(QPoint(int(nearest(picLeft_)), int(nearest(posY_))), picText_);
            p.end();
            update();
            posY_ -= 1;
            // True once the picture's lower edge would rise above the surface's. With 200 px
            // inside and a picture of 500, posY_ runs from 200 to -300 and the pass ends at -301,
            // so the last frame still covers the bottom row.
            if (innerHeight() - picText_.height() > posY_)
                ScrollDone();
        } else if (scrollDirection_ == 2) {
            // Direction 2 moves left by the same rule, with the right edge in place of the lower
            // one. Other directions draw nothing.
            QPainter p(&surface_);
            p.setCompositionMode(QPainter::CompositionMode_Source);
            p.drawImage(QPoint(int(nearest(posX_)), int(nearest(picTop_))), picText_);
            p.end();
            update();
            posX_ -= 1;
            if (innerWidth() - picText_.width() > posX_)
                ScrollDone();
        }
    } catch (const std::exception& e) {
        // Stopped before it is told, so a failing tick is told once, not once per tick.
        Timer1.stop();
        ShowError(kLocationPrefix + QStringLiteral("Sub Timer1_Timer"), asError(e));
    }
}

// While pausing, adds 15 ms to the scroll interval per tick. From 10 it goes to 25, 40, 55 and 70;
// the fifth tick finds 70, which is not below 60, and stops both timers. After a pause a single
// tick restores storedInterval_.
void QLXScroller::Tmr_Timer()
{
    try {
        if (paused_) {
            if (currentInterval_ >= 60) {
                Timer1.stop();
                Tmr.stop();
            } else {
                currentInterval_ = toInt16(qint64(currentInterval_) + 15);
            }
        } else {
            currentInterval_ = storedInterval_;
            Tmr.stop();
        }
        // Setting the interval of a stopped QTimer does not start it, so the halt above holds.
        setScrollInterval(currentInterval_);
    } catch (const std::exception& e) {
        Tmr.stop();
        ShowError(kLocationPrefix + QStringLiteral("Sub Tmr_Timer"), asError(e));
    }
}

void QLXScroller::ScrollDone()
{
    guarded("Sub ScrollDone", [&] {
        // A repeat count of 0 or less scrolls without end.
        if (scrollRepeatCount_ > 0) {
            passCount_ += 1;
            if (passCount_ >= scrollRepeatCount_) {
                // Has to come before DrawText below, which restarts only a timer it finds running;
                // this is what ends the last pass.
                Timer1.stop();
                passCount_ = 0;
            }
        }
        DrawText();
        // Sent after each pass, not just the last one, and after the new render.
        Q_EMIT ScrollFinished();
    });
}

// --- rendering -------------------------------------------------------------------------------------

void QLXScroller::DrawText()
{
    // Remembered because the timer is held during the render. A call in mid-scroll sends the text
    // back to its start and lets it run on; empty text leaves the old picture and positions as
    // they were.
    const bool wasScrolling = Timer1.isActive();
    Timer1.stop();
    if (!text_.isEmpty()) {
        LoadTextArray();
        const QFontMetrics fm(font_, &picText_);
        const qint64 lineHeight = fm.height(); // the height of "W"
        const qint64 W = innerWidth();
        const qint64 H = innerHeight();
        const qint64 shadow = shadowSize_;
        // Vertical scrolling starts from the present width, so the picture grows for longer lines
        // but does not shrink for shorter ones. A line of 300 px with shadow 1 needs 300 + 2 + 20
        // = 322.
        qint64 width = picText_.width();
        qint64 height = picText_.height();
        if (scrollDirection_ == 0 || scrollDirection_ == 1) {
            // The inner height is added as blank space after the text, so the scroll goes on until
            // the last line is near the top. With 10 lines of 16 px, shadow 1 and H 200 this is 17
            // * 9 + 220 = 373.
            height = (lineHeight + shadow) * (lines_.size() - 1) + H + 20;
            for (const QString& line : std::as_const(lines_)) {
                const qint64 needed = fm.horizontalAdvance(line) + 2 * shadow + 20;
                if (needed > width)
                    width = needed;
            }
        } else if (scrollDirection_ == 2) {
            // Room for a single line: the width is measured from the first one, plus the inner
            // width as blank space while it runs out on the left.
            height = lineHeight + shadow + 1;
            width = fm.horizontalAdvance(lines_.value(0)) + shadow + W + 20;
        }
        const QColor back = color(backColor_);
        guarded("Function DrawText", [&] {
            if (width <= 0 || height <= 0)
                throw Error(380, QStringLiteral("Invalid property value"));
            // Each side is tested first, so the product stays far inside 64 bits. At 4 bytes a
            // pixel, 1000 by 60000 needs 240,000,000 bytes and passes, while 1000 by 70000 needs
            // 280,000,000 and is refused.
            if (width > (1 << 20) || height > (1 << 20) || width * height * 4 > kMaxPictureBytes)
                throw Error(480, QStringLiteral("Can't create AutoRedraw image"));
            // Built aside and moved in only on success, so picText_ is still a usable picture
            // after an error.
            QImage sized(int(width), int(height), QImage::Format_RGB32);
            if (sized.isNull())
                throw Error(480, QStringLiteral("Can't create AutoRedraw image"));
            picText_ = std::move(sized);
        });
        picText_.fill(back); // a picture that could not be sized keeps its size, cleared
        pen_ = QPointF(0, 0);
        for (const QString& line : std::as_const(lines_))
            PrintText(line);
        // Both positions start just outside the surface, below it and to its right, so the text
        // scrolls into view.
        posY_ = float(H);
        posX_ = float(W);
        const double P = picText_.width();
        if (scrollDirection_ == 0 || scrollDirection_ == 1) {
            // Shifts the picture so that its left, middle or right part shows. The 8 added for
            // centring is taken off again in PrintText: with W 322, a picture of 400, a text of
            // 100 and shadow 1, -31 + 141 puts the line at 110.
            if (textAlign_ == 0 || textAlign_ == 3)
                picLeft_ = 1;
            else if (textAlign_ == 1)
                picLeft_ = double(W) / 2 - P / 2 + 8;
            else if (textAlign_ == 2)
                picLeft_ = double(W) - P;
        } else if (scrollDirection_ == 2) {
            picTop_ = double(H) / 2 - double(picText_.height()) / 2;
        }
    }
    if (wasScrolling)
        Timer1.start();
}

// Wrapping is for vertical scrolling; in direction 2 the lines stay as lineList returns them.
void QLXScroller::LoadTextArray()
{
    guarded("Sub LoadTextArray", [&] {
        lines_ = ScrollerText::lineList(text_, scrollDirection_);
        if ((scrollDirection_ == 0 || scrollDirection_ == 1) && wordWrap_ && !text_.isEmpty())
            DoWordWrap();
    });
}

void QLXScroller::DoWordWrap()
{
    guarded("Sub DoWordWrap", [&] {
        const int limit = toInt16(innerWidth());
        const QFontMetrics fm(font_, &picText_);
        bool overflowed = false;
        // Measured with the font that printLine draws with, so the wrap limit and the printed
        // widths agree.
        lines_ = ScrollerText::wordWrap(
            lines_, limit, shadowSize_, [&fm](const QString& s) { return fm.horizontalAdvance(s); }, &overflowed);
        // Raised only after lines_ has taken the result, so the error is shown and the render goes
        // on with those lines.
        if (overflowed)
            throw Error(6, QStringLiteral("Overflow"));
    });
}

// pen_ marks the top of the line, but drawText places the baseline, so the ascent is added.
// Afterwards the pen stands at the left edge of the next line, which lets DrawText print line
// after line.
void QLXScroller::printLine(const QString& line)
{
    const QFontMetrics fm(font_, &picText_);
    QPainter p(&picText_);
    p.setFont(font_);
    p.setPen(penColor_);
    p.drawText(QPointF(pen_.x(), pen_.y() + fm.ascent()), line);
    pen_ = QPointF(0, pen_.y() + fm.height());
}

void QLXScroller::PrintText(const QString& line)
{
    guarded("Sub PrintText", [&] {
        const QFontMetrics fm(font_, &picText_);
        const qint64 P = picText_.width();
        const qint64 T = fm.horizontalAdvance(line);
        const qint64 S = shadowSize_;
        // Only x is set here; y is where the line before left the pen. Other alignment values keep
        // x at 0.
        if (textAlign_ == 0 || textAlign_ == 3)
            pen_.setX(double(S + 1));
        else if (textAlign_ == 1)
            pen_.setX(double(nearest(double(P)) / 2 - nearest(double(T)) / 2 - S - 8));
        else if (textAlign_ == 2)
            pen_.setX(double(P - T - 2 * S));
        penColor_ = color(shadowColor_);
        QPointF at = pen_;
        // Prints the shadow copies first so that the text lies on top. With size 2 and direction 4
        // the copies are at (0,0) and (-1,-1) and the text at (-2,-2), so the shadow shows to the
        // lower right. A size of 0 or less prints the text alone.
        for (qint64 i = 0; i < S; ++i) {
            printLine(line);
            switch (shadowDirection_) {
            case 0:
            case 4: at += QPointF(-1, -1); break;
            case 1: at += QPointF(1, 1); break;
            case 2: at += QPointF(-1, 1); break;
            case 3: at += QPointF(1, -1); break;
            default: break;
            }
            // printLine has moved the pen to the next line, so it is brought back for the next
            // copy or for the text itself.
            pen_ = at;
        }
        penColor_ = color(fontColor_);
        printLine(line);
    });
}

// --- settings --------------------------------------------------------------------------------------

void QLXScroller::readProperties(const PropertyBag& bag)
{
    // Each property has its own guard, so a bad value shows an error and the others are still
    // read. Values go straight into the fields, because the setters would render again and again.
    const auto read = [&](const char* name, const QVariant& defaultValue, const auto& apply) {
        guarded("Sub UserControl_ReadProperties", [&] { apply(bag.read(QLatin1String(name), defaultValue)); });
    };
    const QFont ambientFont = parentWidget() ? parentWidget()->font() : QApplication::font();
    read("BackColor", qint64(tarnell::controls::kButtonFace), [&](const QVariant& v) { backColor_ = OleColor(toNumber(v)); });
    read("Enabled", true, [&](const QVariant& v) { setEnabled(v.toBool()); });
    read("Font", ambientFont, [&](const QVariant& v) {
        if (!v.canConvert<QFont>())
            throw Error(13, QStringLiteral("Type mismatch"));
        font_ = v.value<QFont>();
    });
    read("BackStyle", 1, [&](const QVariant& v) {
        backStyle_ = toInt16(toNumber(v));
        setAttribute(Qt::WA_OpaquePaintEvent, backStyle_ == 1);
    });
    read("BorderStyle", 1, [&](const QVariant& v) { borderStyle_ = toInt16(toNumber(v)); });
    read("Text", placeholderText(), [&](const QVariant& v) { text_ = v.toString(); });
    read("FontColor", 255, [&](const QVariant& v) { fontColor_ = OleColor(toNumber(v)); });
    read("ShadowColor", 65535, [&](const QVariant& v) { shadowColor_ = OleColor(toNumber(v)); });
    read("ShadowSize", 1, [&](const QVariant& v) { shadowSize_ = toInt16(toNumber(v)); });
    read("ShadowDirection", 4, [&](const QVariant& v) { shadowDirection_ = qint32(toNumber(v)); });
    read("ScrollDirection", 1, [&](const QVariant& v) { scrollDirection_ = qint32(toNumber(v)); });
    read("ScrollSpeed", 10, [&](const QVariant& v) {
        const qint64 ms = toNumber(v);
        if (ms < 0 || ms > INT32_MAX)
            throw Error(380, QStringLiteral("Invalid property value"));
        setScrollInterval(ms);
    });
    read("ScrollRepeatCount", 0.0f, [&](const QVariant& v) {
        bool ok = false;
        // A failed toFloat gives 0, and the field takes it before the error is raised, so a bad
        // count means scrolling without end.
        scrollRepeatCount_ = v.toFloat(&ok);
        if (!ok)
            throw Error(13, QStringLiteral("Type mismatch"));
    });
    read("TextAlign", 1, [&](const QVariant& v) { textAlign_ = qint32(toNumber(v)); });
    read("WordWrap", false, [&](const QVariant& v) { wordWrap_ = v.toBool(); });
    guarded("Sub UserControl_ReadProperties", [&] {
        // Taken from the timer and not from the bag, so a stored 0 arrives as 1 and a refused
        // speed leaves the interval already in force.
        currentInterval_ = toInt16(Timer1.interval());
        storedInterval_ = currentInterval_;
    });
    // The border style just read may have changed the inner size.
    ensureSurface();
}

// The names have to match those in readProperties; a value saved under another name would be read
// back as its default.
void QLXScroller::writeProperties(PropertyBag& bag) const
{
    // Every value is written (no default), so every name is always present.
    const auto put = [&](const char* name, const QVariant& value) { bag.write(QLatin1String(name), value, QVariant()); };
    put("BackColor", qint64(backColor_));
    put("Enabled", isEnabled());
    put("Font", font_);
    put("BackStyle", backStyle_);
    put("BorderStyle", borderStyle_);
    put("Text", text_);
    put("FontColor", qint64(fontColor_));
    put("ShadowColor", qint64(shadowColor_));
    put("ShadowSize", shadowSize_);
    put("ShadowDirection", shadowDirection_);
    put("ScrollDirection", scrollDirection_);
    put("ScrollSpeed", Timer1.interval());
    put("ScrollRepeatCount", scrollRepeatCount_);
    put("TextAlign", textAlign_);
    put("WordWrap", wordWrap_);
}

// --- surface and events ----------------------------------------------------------------------------

void QLXScroller::paintEvent(QPaintEvent*)
{
    ensureSurface();
    QPainter p(this);
    const int b = borderStyle_ == 1 ? 1 : 0;
    if (b) {
        p.setPen(palette().color(QPalette::WindowText));
        // drawRect puts its right and bottom lines one pixel beyond the given size, so 1 is taken
        // off to keep them inside the widget.
        p.drawRect(rect().adjusted(0, 0, -1, -1));
    }
    p.drawImage(b, b, surface_);
}

void QLXScroller::resizeEvent(QResizeEvent*) { ensureSurface(); }

// Returns at once when the size is right, so ticks and paints can call it freely. Otherwise the
// old contents are copied to the upper left of the new image, and a resize in mid-scroll does not
// blank the text.
void QLXScroller::ensureSurface()
{
    // At least 1 by 1, so that the image is not null and can be painted on even in a widget with
    // no inner area.
    const QSize inner(qMax(1, innerWidth()), qMax(1, innerHeight()));
    if (surface_.size() == inner)
        return;
    QImage next(inner, QImage::Format_ARGB32_Premultiplied);
    next.fill(backStyle_ == 1 ? color(backColor_) : QColor(Qt::transparent));
    if (!surface_.isNull()) {
        QPainter p(&next);
        p.drawImage(0, 0, surface_);
    }
    surface_ = std::move(next);
}

void QLXScroller::mousePressEvent(QMouseEvent* e)
{
    e->accept();
    int button = tarnell::controls::eventButtonCode(e);
    int shift = tarnell::controls::shiftCode(e->modifiers());
    float x = float(e->position().x());
    float y = float(e->position().y());
    guarded("Sub UserControl_MouseDown", [&] {
        // Button 1 sends Click on the press, ahead of MouseDown. During a pause the interval is
        // left alone, because Tmr_Timer controls it then.
        if (button == 1)
            Q_EMIT Click();
        else if (!paused_)
            Timer1.setInterval(5); // fast while the button is held
        Q_EMIT MouseDown(button, shift, x, y);
    });
}

void QLXScroller::mouseMoveEvent(QMouseEvent* e)
{
    e->accept();
    int button = tarnell::controls::eventButtonCode(e);
    int shift = tarnell::controls::shiftCode(e->modifiers());
    float x = float(e->position().x());
    float y = float(e->position().y());
    guarded("Sub UserControl_MouseMove", [&] { Q_EMIT MouseMove(button, shift, x, y); });
}

void QLXScroller::mouseReleaseEvent(QMouseEvent* e)
{
    e->accept();
    int button = tarnell::controls::eventButtonCode(e);
    int shift = tarnell::controls::shiftCode(e->modifiers());
    float x = float(e->position().x());
    float y = float(e->position().y());
    guarded("Sub UserControl_MouseUp", [&] {
        // Ends the fast scroll begun in mousePressEvent. That changed the timer but not
        // storedInterval_, which still holds the chosen speed.
        if (button == 2 && !paused_)
            setScrollInterval(storedInterval_);
        Q_EMIT MouseUp(button, shift, x, y);
    });
}

void QLXScroller::mouseDoubleClickEvent(QMouseEvent* e)
{
    e->accept();
    guarded("Sub UserControl_DblClick", [&] { Q_EMIT DblClick(); });
}

void QLXScroller::keyPressEvent(QKeyEvent* e)
{
    int code = keyCode(e);
    int shift = tarnell::controls::shiftCode(e->modifiers());
    guarded("Sub UserControl_KeyDown", [&] { Q_EMIT KeyDown(code, shift); });
    // KeyPress follows KeyDown for keys that produce text and carries the first character's code.
    // An arrow key has no text and sends KeyDown alone.
    if (!e->text().isEmpty()) {
        int ascii = e->text().at(0).unicode();
        guarded("Sub UserControl_KeyPress", [&] { Q_EMIT KeyPress(ascii); });
    }
    e->ignore(); // the window's own keys (Esc) still reach it
}

void QLXScroller::keyReleaseEvent(QKeyEvent* e)
{
    int code = keyCode(e);
    int shift = tarnell::controls::shiftCode(e->modifiers());
    guarded("Sub UserControl_KeyUp", [&] { Q_EMIT KeyUp(code, shift); });
    e->ignore();
}
