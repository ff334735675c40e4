#pragma once

#include <QDialog>
#include <QLabel>
#include <QPixmap>
#include <QTimer>

#include <functional>
#include <memory>
#include <optional>

class QPushButton;
class QLXScroller;
class MPLAY;
class line3d;

namespace tarnell::windows {
class WindowRules;
}

// Fades a window in. Where the platform cannot change a window's opacity (or
// the fade cannot start) the window simply shows; the fade never blocks.
class Animater {
public:
    // The flags of the animation requests the program has always passed.
    static constexpr qint32 AW_HOR_POSITIVE = 0x1;
    static constexpr qint32 AW_HOR_NEGATIVE = 0x2;
    static constexpr qint32 AW_VER_POSITIVE = 0x4;
    static constexpr qint32 AW_VER_NEGATIVE = 0x8;
    static constexpr qint32 AW_CENTER = 0x10;
    static constexpr qint32 AW_HIDE = 0x10000;
    static constexpr qint32 AW_ACTIVATE = 0x20000;
    static constexpr qint32 AW_SLIDE = 0x40000;
    static constexpr qint32 AW_BLEND = 0x80000;

    ~Animater();
    // Starts the animation of window over dwTime ms (only a blend, a fade-in, is
    // done here); true when it started. The caller shows the window.
    bool Animate(QWidget* window, qint32 dwTime, qint32 dwFlags);
    // One line per flag with its name and one with what it does.
    static QString FlagDescription();

    // Whether this platform fades windows; tests choose.
    static bool opacitySupported();
    static void setOpacitySupportedForTests(std::optional<bool> supported);

    bool isRunning() const;

private:
    class QPropertyAnimation* animation_ = nullptr;
};

// A picture box: a background colour, an optional picture, and clicks that stay
// its own (they never count as clicks on the window behind it).
class PictureBox : public QWidget {
    Q_OBJECT
public:
    explicit PictureBox(QWidget* parent = nullptr);
    void setBackColor(const QColor& c);
    QColor backColor() const { return back_; }
    void setPicture(const QPixmap& p);

protected:
    void paintEvent(QPaintEvent* e) override;
    void mousePressEvent(QMouseEvent* e) override;

private:
    QColor back_ = Qt::gray;
    QPixmap picture_;
};

// A label that runs an action when clicked.
class LinkLabel : public QLabel {
    Q_OBJECT
public:
    using QLabel::QLabel;
    std::function<void()> onClick;

protected:
    void mousePressEvent(QMouseEvent* e) override;
};

// One window, two uses. At start-up the splash: the start-up picture, centred on
// the screen, fading in where the platform can; clicks and Esc are ignored while
// the main window loads; the main window removes it (Rm) once it is shown. Later
// the modal About box (MainState::AboutMode): a header with the product name and
// version rises into view, one pixel per 10 ms tick, then the music plays and
// the credits scroll. However it is closed, the music stops and the open-dialog
// count is given back. It never shows a message box.
class frmSplash : public QDialog {
    Q_OBJECT
public:
    // Loads the window in the use MainState::AboutMode names. The splash shows
    // itself; the About box is then shown modally by the caller (exec()).
    explicit frmSplash(QWidget* mainWindow = nullptr);
    ~frmSplash() override;

    // Unloads the window.
    void Rm();

    // The home page behind the link: the setting "HomePageURL" of section
    // "General"; empty (and the link not shown) unless it is set.
    static QString webAddress();
    // The line under the version, on what the program was built with.
    static QString buildText();
    // The version line: "Version 8.0 Build 99".
    static QString versionText(int major, int minor, int revision);
    // The start-up picture (400 x 300) and the logo (154 x 75), drawn here.
    static QPixmap startupPicture();
    static QPixmap logoPicture();

    bool isAboutBox() const { return aboutMode_; }
    // The header slide: one tick of the 10 ms timer.
    void HiResTimer1_Timer();
    QTimer& hiResTimer() { return HiResTimer1; }
    // Tests make a header tick fail by throwing from here.
    void setTickHook(std::function<void()> hook) { tickHook_ = std::move(hook); }

    PictureBox* header() const { return Picture1; }
    PictureBox* slidingPanel() const { return Picture3; }
    PictureBox* band() const { return Picture4; }
    QLXScroller* scroller() const { return QLXScroller1; }
    MPLAY* player() const { return MPLAY1; }
    QPushButton* closeButton() const { return Command1; }
    QLabel* versionLabel() const { return Label1; }
    QLabel* buildLabel() const { return Label3; }
    LinkLabel* webLink() const { return Label5; }
    const Animater* animater() const { return animater_.get(); }

protected:
    void paintEvent(QPaintEvent* e) override;
    void mousePressEvent(QMouseEvent* e) override;

private:
    void buildControls();
    void Form_Load();
    void Form_Unload();
    int twipsX(double twips) const;
    int twipsY(double twips) const;

    bool aboutMode_;
    tarnell::windows::WindowRules* rules_ = nullptr;
    QPixmap picture_;
    PictureBox* Picture1 = nullptr;
    PictureBox* Picture3 = nullptr;
    PictureBox* Picture4 = nullptr;
    PictureBox* Picture5 = nullptr;
    QLabel* Label1 = nullptr;
    QLabel* Label2 = nullptr;
    QLabel* Label3 = nullptr;
    QLabel* Label4 = nullptr;
    LinkLabel* Label5 = nullptr;
    line3d* line3d1 = nullptr;
    line3d* line3d2 = nullptr;
    line3d* line3d3 = nullptr;
    MPLAY* MPLAY1 = nullptr;
    QLXScroller* QLXScroller1 = nullptr;
    QPushButton* Command1 = nullptr;
    QTimer HiResTimer1;
    std::unique_ptr<Animater> animater_;
    std::function<void()> tickHook_;
};
