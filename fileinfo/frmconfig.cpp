#include "fileinfo/frmconfig.h"

#include <QApplication>
#include <QFontMetrics>
#include <QGuiApplication>
#include <QLabel>
#include <QPushButton>
#include <QScreen>

#include <algorithm>
#include <cmath>

namespace fileinfo {

namespace {

// Twips (1/1440 inch) to pixels at the screen's logical resolution.
int px(int twips, double dpi)
{
    return int(std::lround(twips * dpi / 1440.0));
}

// The window the description belongs to: the host's window in use (the options
// dialog), so that it stays off the task bar and opens over it.
QWidget* hostWindow()
{
    if (QWidget* modal = QApplication::activeModalWidget())
        return modal;
    return QApplication::activeWindow();
}

} // namespace

frmConfig::frmConfig(const QString& caption, const QString& version, QWidget* parent)
    : QDialog(parent ? parent : hostWindow(),
              Qt::Dialog | Qt::MSWindowsFixedSizeDialogHint | Qt::WindowTitleHint | Qt::WindowSystemMenuHint
                  | Qt::WindowCloseButtonHint | Qt::CustomizeWindowHint)
{
    const QScreen* screen = QGuiApplication::primaryScreen();
    const double dx = screen ? screen->logicalDotsPerInchX() : 96.0;
    const double dy = screen ? screen->logicalDotsPerInchY() : 96.0;

    setObjectName(QStringLiteral("frmConfig"));
    setWindowTitle(caption);

    Label1 = new QLabel(this);
    Label1->setObjectName(QStringLiteral("Label1"));
    Label1->setTextFormat(Qt::PlainText);
    Label1->setText(QStringLiteral("Plugin version:") + version);
    Label1->move(px(150, dx), px(150, dy));
    Label1->adjustSize();

    Label2 = new QLabel(this);
    Label2->setObjectName(QStringLiteral("Label2"));
    Label2->setTextFormat(Qt::PlainText);
    Label2->setWordWrap(true);
    Label2->setAlignment(Qt::AlignLeft | Qt::AlignTop);
    Label2->setText(QStringLiteral(
        "This version of the plugin has no further settings. Its source code is provided, and you may "
        "change it and use it freely. If you improve it, send your version to Quendle, who will "
        "distribute it as an optional plugin with the next version of Tarnell."));

    Command1 = new QPushButton(QStringLiteral("&Close"), this);
    Command1->setObjectName(QStringLiteral("Command1"));
    Command1->setDefault(true);
    connect(Command1, &QPushButton::clicked, this, &QDialog::accept);

    // The designed places, grown where the desktop's font needs more room: the
    // paragraph wider (up to twice) and then as tall as its lines, the button
    // below it, the window around both.
    const int margin = px(150, dx);
    const int label2Top = std::max(px(555, dy), Label1->geometry().bottom() + 1 + px(105, dy));
    int label2Width = px(3915, dx);
    while (Label2->heightForWidth(label2Width) > px(1680, dy) && label2Width < 2 * px(3915, dx))
        label2Width += px(150, dx);
    const int label2Height = std::max(px(1680, dy), Label2->heightForWidth(label2Width));
    Label2->setGeometry(margin, label2Top, label2Width, label2Height);

    // The button keeps its designed size while its caption fits.
    const QFontMetrics metrics = Command1->fontMetrics();
    const QSize button(
        std::max(px(900, dx), metrics.horizontalAdvance(QStringLiteral("Close")) + 2 * metrics.averageCharWidth()),
        std::max(px(420, dy), metrics.height() * 3 / 2 + 4));
    const int buttonLeft = std::max(px(4410, dx), margin + label2Width + margin);
    const int buttonTop = std::max(px(2505, dy), label2Top + label2Height + px(270, dy));
    Command1->setGeometry(buttonLeft, buttonTop, button.width(), button.height());
    const int width = std::max({px(5565, dx), Label1->geometry().right() + 1 + margin,
                                buttonLeft + button.width() + px(255, dx)});
    setFixedSize(width, std::max(px(3075, dy), buttonTop + button.height() + px(150, dy)));

    // Without an owner, centred on the screen; with one, Qt centres it there.
    if (!parentWidget() && screen)
        move(screen->availableGeometry().center() - rect().center());
}

} // namespace fileinfo
