/*
 * Runs the splash and the About box, one dialog whose use is fixed from MainState::AboutMode when
 * it is built. The constructor creates the controls for both uses, registers Form_Unload, then
 * lets Form_Load show what the use needs: the splash shows itself, perhaps with a fade, while the
 * About box starts the timer that slides the header up. The last tick hands over to the music and
 * the scrolling credits. Clicks on the window, Esc and the button end in close(), and Form_Unload
 * stops the timer, the music and the fade.
 */
#include "app/about/frmsplash.h"

#include "app/about/appversion.h"
#include "app/about/mplay.h"
#include "app/about/qlxscroller.h"
#include "app/about/scrollertext.h"
#include "app/controls/line3d.h"
#include "app/controls/twips.h"
#include "app/shared/shared.h"
#include "app/toolkit/qltmodule.h"
#include "app/windows/windowrules.h"
#include "platform/settings/settingsstore.h"

#include <QApplication>
#include <QGuiApplication>
#include <QLinearGradient>
#include <QMouseEvent>
#include <QPainter>
#include <QPainterPath>
#include <QPropertyAnimation>
#include <QPushButton>
#include <QRadialGradient>
#include <QtDebug>

using tarnell::controls::nearest;

namespace {

// A function-local static shared by the two opacity functions of Animater; while it is empty the
// platform name decides.
std::optional<bool>& opacityOverride()
{
    static std::optional<bool> value;
    return value;
}

// Fonts: the desktop's family, at the sizes and weights the window was drawn with.
QFont windowFont(double points, bool bold, bool underline = false)
{
    QFont f = QApplication::font();
    f.setPointSizeF(points);
    f.setBold(bold);
    f.setUnderline(underline);
    return f;
}

QLabel* transparentLabel(QWidget* parent, const QString& text, const QColor& colour, const QFont& font)
{
    auto* l = new QLabel(text, parent);
    l->setTextFormat(Qt::PlainText);
    l->setAttribute(Qt::WA_TranslucentBackground);
    l->setAttribute(Qt::WA_TransparentForMouseEvents); // a click goes to the panel under it
    QPalette pal = l->palette();
    pal.setColor(QPalette::WindowText, colour);
    l->setPalette(pal);
    l->setFont(font);
    l->adjustSize();
    return l;
}

// The credits the scroller shows when "about.txt" cannot be read.
QString designCredits()
{
    return QStringLiteral("Tarnell||a disk catalogue||Thanks for using it!");
}

} // namespace

// --- Animater ---------------------------------------------------------------------------------------

Animater::~Animater()
{
    if (animation_)
        animation_->stop();
    delete animation_;
}

bool Animater::opacitySupported()
{
    if (opacityOverride())
        return *opacityOverride();
    const QString platform = QGuiApplication::platformName();
    return platform == QLatin1String("xcb") || platform == QLatin1String("windows") ||
           platform == QLatin1String("cocoa");
}

void Animater::setOpacitySupportedForTests(std::optional<bool> supported) { opacityOverride() = supported; }

bool Animater::isRunning() const { return animation_ && animation_->state() == QAbstractAnimation::Running; }

bool Animater::Animate(QWidget* window, qint32 dwTime, qint32 dwFlags)
{
    // Refuses before touching the window, so after false it still has its own opacity and can
    // simply be shown.
    if (!window || !(dwFlags & AW_BLEND) || dwTime <= 0 || !opacitySupported())
        return false;
    delete animation_;
    animation_ = new QPropertyAnimation(window, "windowOpacity");
    animation_->setDuration(dwTime);
    animation_->setStartValue(0.0);
    animation_->setEndValue(1.0);
    // Fully transparent at once, so a window shown after this call does not flash up at full
    // strength.
    window->setWindowOpacity(0.0);
    animation_->start(); // runs on the window's timer; nothing waits for it
    return true;
}

QString Animater::FlagDescription()
{
    static const char* const lines[][2] = {
        {"AW_SLIDE", "Uses slide animation; ignored when used with AW_CENTER."},
        {"AW_ACTIVATE", "Activates the window; do not use it with AW_HIDE."},
        {"AW_BLEND", "Uses a fade effect; usable only when the window is a top-level window."},
        {"AW_HIDE", "Hides the window; by default the window is shown."},
        {"AW_CENTER", "Makes the window appear to collapse inward with AW_HIDE, or expand outward without it."},
        {"AW_HOR_POSITIVE", "Animates the window from left to right; ignored with AW_CENTER or AW_BLEND."},
        {"AW_HOR_NEGATIVE", "Animates the window from right to left; ignored with AW_CENTER or AW_BLEND."},
        {"AW_VER_POSITIVE", "Animates the window from top to bottom; ignored with AW_CENTER or AW_BLEND."},
        {"AW_VER_NEGATIVE", "Animates the window from bottom to top; ignored with AW_CENTER or AW_BLEND."},
    };
    QString text = QStringLiteral("dwFlags description:\r\n");
    for (const auto& l : lines)
        text += QLatin1String(l[0]) + QStringLiteral("\r\n") + QLatin1String(l[1]) + QStringLiteral("\r\n");
    return text;
}

// --- small controls -----------------------------------------------------------------------------------

PictureBox::PictureBox(QWidget* parent) : QWidget(parent) { setAttribute(Qt::WA_OpaquePaintEvent); }

void PictureBox::setBackColor(const QColor& c)
{
    back_ = c;
    update();
}

void PictureBox::setPicture(const QPixmap& p)
{
    picture_ = p;
    update();
}

void PictureBox::paintEvent(QPaintEvent*)
{
    QPainter p(this);
    // The widget is marked as painting itself opaquely, so Qt does not clear it first; the fill
    // must cover the whole area before the picture, which may be smaller, goes on top.
    p.fillRect(rect(), back_);
    if (!picture_.isNull())
        p.drawPixmap(0, 0, picture_);
}

// An accepted press stops here; an ignored one would travel up to frmSplash, whose own handler
// closes the window.
void PictureBox::mousePressEvent(QMouseEvent* e) { e->accept(); }

void LinkLabel::mousePressEvent(QMouseEvent* e)
{
    e->accept();
    if (onClick)
        onClick();
}

// --- the window ---------------------------------------------------------------------------------------

QString frmSplash::webAddress()
{
    // Trimming makes a setting of blanks alone count as not set, which hides the link.
    return tarnell::SettingsStore::forApp(QStringLiteral("Tarnell"))
        .value(QStringLiteral("General"), QStringLiteral("HomePageURL"))
        .trimmed();
}

QString frmSplash::buildText() { return QStringLiteral("Built with Qt ") + QLatin1String(QT_VERSION_STR); }

QString frmSplash::versionText(int major, int minor, int revision)
{
    return QStringLiteral("Version %1.%2 Build %3").arg(major).arg(minor).arg(revision);
}

QPixmap frmSplash::startupPicture()
{
    QPixmap pix(400, 300);
    QPainter p(&pix);
    p.setRenderHint(QPainter::Antialiasing);
    QLinearGradient sky(0, 0, 0, 300);
    sky.setColorAt(0, QColor(0x10, 0x24, 0x48));
    sky.setColorAt(1, QColor(0x2c, 0x5f, 0x9e));
    p.fillRect(pix.rect(), sky);
    // A disc, the thing the program keeps track of.
    const QPointF centre(300, 150);
    QRadialGradient disc(centre, 95);
    disc.setColorAt(0, QColor(0xe8, 0xee, 0xf6));
    disc.setColorAt(0.6, QColor(0x9f, 0xb8, 0xd8));
    disc.setColorAt(1, QColor(0x5d, 0x7f, 0xb0));
    p.setPen(QPen(QColor(0xdd, 0xe6, 0xf2), 2));
    p.setBrush(disc);
    p.drawEllipse(centre, 95, 95);
    p.setBrush(QColor(0x2c, 0x5f, 0x9e));
    p.drawEllipse(centre, 18, 18);
    p.setPen(Qt::white);
    p.setFont(windowFont(30, true));
    p.drawText(QRect(24, 92, 260, 60), Qt::AlignLeft | Qt::AlignVCenter, QStringLiteral("Tarnell"));
    p.setFont(windowFont(11, false));
    p.drawText(QRect(26, 150, 260, 30), Qt::AlignLeft | Qt::AlignVCenter, QStringLiteral("Disk catalogue"));
    p.setFont(windowFont(8, false));
    p.drawText(QRect(26, 250, 300, 30), Qt::AlignLeft | Qt::AlignVCenter, QStringLiteral("Loading..."));
    return pix;
}

QPixmap frmSplash::logoPicture()
{
    QPixmap pix(154, 75);
    QPainter p(&pix);
    p.setRenderHint(QPainter::Antialiasing);
    p.fillRect(pix.rect(), QColor(0x40, 0x40, 0x40));
    // Centres at x 40, 74 and 108 with a radius of 26 make each disc overlap the one before; the
    // added colour makes each lighter than the last.
    for (int i = 0; i < 3; ++i) {
        const QPointF c(40 + i * 34, 37);
        p.setPen(QPen(QColor(0xdd, 0xe6, 0xf2), 1.5));
        p.setBrush(QColor(0x5d + i * 30, 0x7f + i * 20, 0xb0));
        p.drawEllipse(c, 26, 26);
        p.setBrush(QColor(0x40, 0x40, 0x40));
        p.drawEllipse(c, 6, 6);
    }
    return pix;
}

// Sizes are given in twips and rounded to whole pixels; at 15 twips a pixel, 6015 gives 401.
int frmSplash::twipsX(double twips) const { return int(nearest(twips / tarnell::controls::twipsPerPixelX(this))); }
int frmSplash::twipsY(double twips) const { return int(nearest(twips / tarnell::controls::twipsPerPixelY(this))); }

frmSplash::frmSplash(QWidget* mainWindow)
    : QDialog(mainWindow, (MainState::AboutMode ? Qt::Dialog : Qt::SplashScreen) | Qt::FramelessWindowHint),
      aboutMode_(MainState::AboutMode)
{
    setObjectName(QStringLiteral("frmSplash"));
    if (!aboutMode_)
        setAttribute(Qt::WA_DeleteOnClose); // the splash goes when it is removed
    buildControls();
    // Only the About box is an open dialog; the splash is centred on the
    // screen, the About box on the main window. Esc anywhere in it removes it,
    // once the main window has loaded. No help here.
    rules_ = new tarnell::windows::WindowRules(
        this, {.counted = aboutMode_,
               .help = false,
               .esc = tarnell::windows::Esc::Closes,
               .keyPreview = true,
               .place = aboutMode_ ? tarnell::windows::Place::OnOwner : tarnell::windows::Place::OnScreen,
               .cancel = [this] {
                   if (!MainState::MainLoading)
                       Rm();
               }});
    // Registered before Form_Load, which sets AboutShowing and may start the timer that
    // Form_Unload has to undo.
    rules_->onUnload([this] { Form_Unload(); });
    Form_Load();
}

// Unloading belongs in the destructor body: the timer member and the child controls still exist
// here and are destroyed after it.
frmSplash::~frmSplash() { rules_->unload(); }

// The panels, scroller and button start hidden, and Form_Load reveals them for the About box only.
// Picture3 lies inside Picture1 and is clipped to it, which is what makes the header slide into
// view. Positions of children count from their parent's corner, so moving Picture3 carries its
// labels and the logo along.
void frmSplash::buildControls()
{
    setFont(windowFont(15.75, true));
    picture_ = startupPicture();
    resize(twipsX(6015), twipsY(4590));

    Picture1 = new PictureBox(this);
    Picture1->setBackColor(QColor(0x80, 0x80, 0x80));
    Picture1->setGeometry(twipsX(15), 0, twipsX(6015), twipsY(1290));
    Picture1->hide();
    Picture3 = new PictureBox(Picture1);
    Picture3->setBackColor(QColor(0x40, 0x40, 0x40));
    Picture3->setGeometry(0, 0, twipsX(6000), twipsY(1290));
    Picture3->hide();
    Picture5 = new PictureBox(Picture3);
    Picture5->setPicture(logoPicture());
    Picture5->setGeometry(twipsX(3615), twipsY(75), 154, 75);
    Picture5->hide();
    Label4 = transparentLabel(Picture3, QStringLiteral("Tarnell"), Qt::white, windowFont(21.75, true));
    Label4->move(twipsX(60), twipsY(-15));
    Label1 = transparentLabel(Picture3, QString(), Qt::white, windowFont(8.25, false));
    Label1->move(twipsX(60), twipsY(435));
    Label2 = transparentLabel(Picture3, QStringLiteral("Made by the Tarnell developers."), Qt::white,
                              windowFont(8.25, false));
    Label2->move(twipsX(60), twipsY(630));
    Label3 = transparentLabel(Picture3, buildText(), QColor(0xFF, 0xFF, 0), windowFont(8.25, false));
    Label3->move(twipsX(60), twipsY(1035));

    Picture4 = new PictureBox(this);
    Picture4->setBackColor(palette().color(QPalette::Shadow));
    Picture4->setGeometry(0, twipsY(1290), twipsX(6015), twipsY(600));
    Picture4->hide();
    line3d1 = new line3d(Picture4);
    line3d1->setGeometry(0, twipsY(15), twipsX(6030), twipsY(30));
    line3d2 = new line3d(Picture4);
    line3d2->setGeometry(0, twipsY(570), twipsX(6030), twipsY(30));
    // The link only where a home page is set: the program knows no address of its own.
    const QString homePage = webAddress();
    Label5 = new LinkLabel(QStringLiteral("Please visit: ") + homePage, Picture4);
    Label5->setVisible(!homePage.isEmpty());
    Label5->setTextFormat(Qt::PlainText);
    Label5->setAttribute(Qt::WA_TranslucentBackground);
    QPalette linkPal = Label5->palette();
    linkPal.setColor(QPalette::WindowText, Qt::white);
    Label5->setPalette(linkPal);
    Label5->setFont(windowFont(8.25, false, true));
    Label5->setCursor(Qt::PointingHandCursor);
    Label5->adjustSize();
    Label5->move(twipsX(150), twipsY(195));
    // homePage is copied into the action, so a click opens the address the label shows even if the
    // setting has changed since.
    Label5->onClick = [this, homePage] { QLTModule::ShellOpen(homePage, QString(), this, QString()); };
    MPLAY1 = new MPLAY(Picture4);
    MPLAY1->hide();
    // Each tick moves the header one pixel, so the timer's accuracy sets how even the slide looks;
    // Qt's default timer type allows some drift.
    HiResTimer1.setTimerType(Qt::PreciseTimer);
    HiResTimer1.setInterval(10);
    connect(&HiResTimer1, &QTimer::timeout, this, &frmSplash::HiResTimer1_Timer);

    QLXScroller1 = new QLXScroller(this);
    QLXScroller1->setGeometry(0, twipsY(1890), twipsX(6015), twipsY(2610));
    // The settings go in together, as a property bag the scroller reads; later Form_Load replaces
    // the text and the last tick the speed.
    tarnell::controls::PropertyBag design;
    design.write(QStringLiteral("BackColor"), qint64(0), QVariant());
    design.write(QStringLiteral("BackStyle"), 1, QVariant());
    design.write(QStringLiteral("BorderStyle"), 0, QVariant());
    design.write(QStringLiteral("Font"), windowFont(14.25, true), QVariant());
    design.write(QStringLiteral("Text"), designCredits(), QVariant());
    design.write(QStringLiteral("FontColor"), 255, QVariant());
    design.write(QStringLiteral("ShadowColor"), 16777215, QVariant());
    design.write(QStringLiteral("ShadowSize"), 1, QVariant());
    design.write(QStringLiteral("ShadowDirection"), 1, QVariant());
    design.write(QStringLiteral("ScrollDirection"), 1, QVariant());
    design.write(QStringLiteral("ScrollSpeed"), 20, QVariant());
    design.write(QStringLiteral("ScrollRepeatCount"), 0.0f, QVariant());
    design.write(QStringLiteral("TextAlign"), 1, QVariant());
    design.write(QStringLiteral("WordWrap"), false, QVariant());
    QLXScroller1->readProperties(design);
    QLXScroller1->hide();

    line3d3 = new line3d(this);
    line3d3->setGeometry(0, twipsY(4500), twipsX(6015), twipsY(30));

    Command1 = new QPushButton(QStringLiteral("&CLOSE"), this);
    Command1->setFont(windowFont(8.25, false));
    // Buttons in a QDialog are auto default, and Enter in the dialog would otherwise press this
    // one.
    Command1->setAutoDefault(false);
    Command1->setGeometry(twipsX(4980), twipsY(4815), twipsX(870), twipsY(345));
    Command1->hide();
    connect(Command1, &QPushButton::clicked, this, [this] { close(); });
}

void frmSplash::Form_Load()
{
    // Every step goes on when the one before it failed.
    const auto step = [](const char* what, const std::function<void()>& work) {
        // Only standard exceptions are caught. What a step did before it threw stays done, and the
        // rest of that step is skipped.
        try {
            work();
        } catch (const std::exception& e) {
            qWarning("frmSplash: %s: %s", what, e.what());
        }
    };
    MainState::AboutShowing = true;
    if (aboutMode_) {
        // buildControls sizes the window for the splash at 4590 twips; the button ends at 4815 +
        // 345 = 5160, so the About box needs the extra height.
        step("height", [&] { resize(width(), twipsY(5400)); });
        step("header", [&] {
            // Just below Picture1's visible area, so the panel starts out of sight and comes up as
            // y falls to 0.
            Picture3->move(0, Picture1->height());
            Picture3->setBackColor(Picture1->backColor());
        });
        step("band", [&] {
            Picture4->show();
            // Has no effect on screen until its parent Picture3 is shown by the first tick.
            Picture5->show();
            // Centres the link: a band 400 wide and a label 100 wide give x = 200 - 50 = 150.
            Label5->move(Picture4->contentsRect().width() / 2 - Label5->width() / 2, Label5->y());
        });
        step("credits", [&] {
            // If reading or joining throws, the text stays at designCredits.
            const QString text = QLTModule::ReadTextFile(QLTModule::AppPath() + QStringLiteral("about.txt"));
            QLXScroller1->setText(ScrollerText::joinFileLines(text));
        });
        step("show", [&] {
            Picture1->show();
            Command1->show();
            QLXScroller1->show();
        });
        step("version", [&] {
            const AppVersion v = appVersion();
            Label1->setText(versionText(v.Major, v.Minor, v.Revision));
            // The label was sized while empty, so without this the version would be cut off.
            Label1->adjustSize();
        });
        QCoreApplication::processEvents();
        // Ticks arrive only while events are processed, so the slide runs once the caller's exec()
        // is under way.
        HiResTimer1.start();
    } else {
        QCoreApplication::processEvents();
        step("show", [&] {
            if (!MainState::DebugMode && MainState::SplashFade) {
                // Held in a member because the fade goes on after this function returns, and
                // deleting the Animater would end it. The result of Animate is not needed: on
                // false the window keeps its opacity and show() below works the same.
                animater_ = std::make_unique<Animater>();
                animater_->Animate(this, 1000, Animater::AW_BLEND);
            }
        });
        show();
    }
}

void frmSplash::Form_Unload()
{
    MainState::AboutShowing = false;
    // Comes before StopFile: a later tick could otherwise start the music again.
    HiResTimer1.stop();
    MPLAY1->StopFile();
    animater_.reset();
}

// For the splash close() also deletes the window, since WA_DeleteOnClose is set; the About box
// object lives on after closing.
void frmSplash::Rm() { close(); }

void frmSplash::HiResTimer1_Timer()
{
    try {
        // Runs first, so an exception from the hook reaches the handler before the header has
        // moved.
        if (tickHook_)
            tickHook_();
        if (Picture3->isHidden())
            Picture3->show();
        // A panel 86 pixels down takes 86 ticks to reach 0; the tick after that takes the other
        // branch, once, as the timer is stopped there.
        if (Picture3->y() > 0) {
            Picture3->move(0, qMax(0, Picture3->y() - 1));
        } else {
            if (Picture3->y() != 0)
                Picture3->move(0, 0);
            // Stopped before the music and the scroller start, so a further tick cannot start them
            // twice.
            HiResTimer1.stop();
            MPLAY1->PlayFile(QLTModule::AppPath() + QStringLiteral("about.mod"));
            QLXScroller1->setScrollSpeed(30);
            QLXScroller1->StartScroll();
        }
    } catch (const std::exception& e) {
        // Stopped first, so a failing tick is noted once; this window shows no boxes.
        HiResTimer1.stop();
        qWarning("frmSplash: the header tick failed: %s", e.what());
    }
}

void frmSplash::paintEvent(QPaintEvent*)
{
    QPainter p(this);
    p.fillRect(rect(), palette().color(QPalette::Window));
    p.drawPixmap(0, 0, picture_);
}

void frmSplash::mousePressEvent(QMouseEvent* e)
{
    e->accept();
    // While the main window loads the press is swallowed; afterwards a click on the bare window
    // closes it in either use.
    if (!MainState::MainLoading)
        Rm();
}
